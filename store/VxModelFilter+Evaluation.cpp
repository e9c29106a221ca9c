// How a filter tree answers: ids from row-id indexes, tests of cached models, and SQL
// rendered from the members that no index answers.
#include <memory>
#include <vector>

#include "sql/VxValueSelector.h"
#include "store/VxEntity.h"
#include "store/VxLockedRidList.h"
#include "store/VxModel.h"
#include "store/VxModelFilter.h"
#include "store/VxModelPredicate.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

namespace {

// A list of the caller's own: `ids` itself unless it is `limit` (the caller's list, which
// an answer never hands back to be changed).
Ref<VxRidList> ownList(const Ref<VxRidList>& ids, const Ref<VxRidList>& limit) {
  if (ids && ids.get() == limit.get()) return ids->copy();
  return ids;
}

// YES when the entity's row-id lists hold model ids (or it keeps none).
bool ridIndexesHoldModelIds(VxEntity* entity) {
  const auto& ridIndexEntity = entity ? entity->ridIndexEntity() : nullptr;
  return !ridIndexEntity || ridIndexEntity->returnsIdsForColumn(VxModelId);
}

// The ids of the rows matching `where`, by SQL.
Ref<VxRidList> idsFromSql(VxEntity* entity, const std::string& where, const Value& args) {
  auto ids = platform::makeRef<VxRidList>();
  entity->insertIntoRidListIdsForColumnWhereArgs(ids.get(), VxModelId, where, args);
  return ids;
}

// YES when every id of `ids` is cached; never for nil.
bool allCached(VxEntity* entity, const VxRidList* ids) {
  return ids && ids->isSubsetOf(entity->allCachedModelIdList().get());
}

// Leaves in `ids`, a list of the caller's own, only the ids of the entity's rows: with every
// model loaded the cached ids, otherwise the cached ids and those of the rest that the table
// has (a cached model was loaded from its row).
void keepIdsWithRows(VxEntity* entity, VxRidList* ids) {
  if (!entity || !ids || ids->isEmpty()) return;
  VxRidList* cached = entity->allCachedModelIdList().get();
  if (entity->allModelsLoaded()) {
    ids->andRids(cached);
    return;
  }
  Ref<VxRidList> uncached = ids->copy();
  uncached->diffRids(cached);
  if (uncached->isEmpty()) return;
  ids->diffRids(uncached.get());
  entity->insertIntoRidListIdsForColumnWhereArgs(ids, VxModelId, "modelId in (#?)", Value::array({Value(uncached)}));
}

// Members of a filter prepared for testing many models in one call: each predicate's
// binding is taken once and its value getter resolved once per class of model (the getter
// a class declares does not change), nested filters alike. passes() answers what
// modelPassesPredicatesWithArguments answers for the same members and arguments.
class MemberTests {
 public:
  MemberTests(const VxModelFilter::Members& members, bool any, const Value& args) : _any(any), _args(args) {
    _tests.reserve(members.size());
    for (const auto& m : members) {
      Test t;
      if (const auto* nested = dynamic_cast<const VxModelFilter*>(m.get())) {
        t.nested =
            std::make_unique<MemberTests>(nested->predicates(), nested->conjunction() == VxModelFilter::kOr, args);
      } else if (const auto* p = dynamic_cast<const VxModelPredicate*>(m.get())) {
        t.predicate = p;
        t.selector = p->valueSelector().get();
        t.readsSelf = t.selector && t.selector->answersSelf();
        t.binding = p->bindingForArguments(args);
      } else {
        t.other = m.get();
      }
      _tests.push_back(std::move(t));
    }
  }

  bool passes(const VxModel* model) {
    for (Test& t : _tests) {
      if (passes(t, model) == _any) return _any;
    }
    return !_any;
  }

 private:
  struct Test {
    const VxModelPredicate* predicate = nullptr;
    VxValueSelector* selector = nullptr;  // the predicate's; null: no value, nothing passes
    bool readsSelf = false;               // the selector answers the model itself
    Value binding;
    const platform::Class* resolvedFor = nullptr;     // the class `getter` was resolved for
    const platform::Class::Getter* getter = nullptr;  // null: the value is nil
    std::unique_ptr<MemberTests> nested;
    const VxModelFilterMember* other = nullptr;  // a member of another kind, asked itself
  };

  bool passes(Test& t, const VxModel* model) {
    if (t.nested) return t.nested->passes(model);
    if (!t.predicate) return t.other->modelPassesFilterWithArguments(model, _args);
    if (!model || !t.selector) return false;
    if (t.readsSelf) return t.predicate->modelPassesFilterWithArguments(model, _args);
    const platform::Class* cls = model->getClass();
    if (cls != t.resolvedFor) {
      t.resolvedFor = cls;
      t.getter = t.selector->getterForTarget(model);
    }
    return t.predicate->valuePassesWithBinding(t.getter ? VxValueSelector::valueFromGetter(*t.getter, *model) : Value(),
                                               t.binding);
  }

  const bool _any;
  const Value _args;
  std::vector<Test> _tests;
};

// A set of the models, made at its size at once. (Models are gathered as their tests run,
// while each model is at hand; the set only hashes the pointers.)
VxModelSet setOf(std::vector<Ref<VxModel>> models) {
  VxModelSet set(models.size());
  for (Ref<VxModel>& m : models) set.insert(std::move(m));
  return set;
}

// Calls `visit` with every cached model of the entity whose id is in `ids` (every cached
// model when `ids` is null), each marked recently used as the cache's lookups mark it. The
// whole cache is walked under the cache's read lock.
template <class Visit>
void forEachCachedModel(VxEntity* entity, const VxRidList* ids, Visit&& visit) {
  if (ids) {
    ids->forEachId([&](uint64_t id) {
      if (Ref<VxModel> model = entity->cachedModelForId(id)) visit(model);
      return true;
    });
    return;
  }
  platform::ReaderLock lock(entity->cachedModelsLock());
  for (const Ref<VxModel>& model : entity->cachedModels()) {
    model->setWasRecentlyUsed(true);
    visit(model);
  }
}

}  // namespace

// --- Ids

Ref<VxRidList> VxModelFilter::idListForArgs(const Value& args) const {
  return idListForArgsLimitedToIds(args, nullptr);
}

Ref<VxRidList> VxModelFilter::ridIndexIdsForArgsLimitedToIds(const Value& args, const Ref<VxRidList>& limit) const {
  bool mayNameIdsWithoutRows = false;
  return ridIndexIds(args, limit, &mayNameIdsWithoutRows);
}

Ref<VxRidList> VxModelFilter::ridIndexIds(const Value& args, const Ref<VxRidList>& limit,
                                          bool* mayNameIdsWithoutRows) const {
  *mayNameIdsWithoutRows = false;
  if (_ridIndexPredicates.empty()) return nullptr;
  if (_conjunction == kAnd) {
    // Each member's answer is the limit of the next: what it may name goes along.
    Ref<VxRidList> ids = limit;
    LimitIds known = limit ? LimitIds::kAny : LimitIds::kNone;
    for (const Member& m : _ridIndexPredicates) {
      Ref<VxRidList> answer = m->idListForArgsLimitedToIds(args, ids);
      if (!answer) continue;  // a member without an answer does not narrow
      known = m->idListMayNameIdsWithoutRows(known) ? LimitIds::kAny : LimitIds::kRowsOnly;
      ids = answer;
      if (ids->isEmpty()) break;
    }
    *mayNameIdsWithoutRows = ids && known == LimitIds::kAny;
    return ownList(ids, limit);
  }
  if (_conjunction == kOr) {
    Ref<VxRidList> ids;
    for (const Member& m : _ridIndexPredicates) {
      Ref<VxRidList> answer = m->idListForArgsLimitedToIds(args, limit);
      if (!answer) continue;
      if (m->idListMayNameIdsWithoutRows(limit ? LimitIds::kAny : LimitIds::kNone)) *mayNameIdsWithoutRows = true;
      if (!ids)
        ids = ownList(answer, limit);
      else
        ids->orRids(answer.get());
    }
    return ids;
  }
  return nullptr;
}

bool VxModelFilter::idListMayNameIdsWithoutRows(LimitIds limit) const {
  return limit == LimitIds::kAny && _predicates.empty();
}

Ref<VxRidList> VxModelFilter::idListForArgsLimitedToIds(const Value& args, const Ref<VxRidList>& limit) const {
  return answerForArgs(args, limit, nullptr, nullptr);
}

Ref<VxRidList> VxModelFilter::answerForArgs(const Value& args, const Ref<VxRidList>& limit, ModelSet* models,
                                            bool* gathered) const {
  if (_predicates.empty()) return limit;
  VxEntity* entity = _entity;
  // Lists of row-id indexes that hold another column's ids name no rows of this table: then
  // every member is tested on the rows, as the members no index answers are.
  const bool useIndexes = ridIndexesHoldModelIds(entity) && !_ridIndexPredicates.empty();
  const Members& others = useIndexes ? _nonRidIndexPredicates : _predicates;
  auto othersSql = [&] { return useIndexes ? nonRidIndexSql() : sql(); };
  auto othersArgs = [&] { return useIndexes ? nonRidIndexSqlArgsFromArgs(args) : args; };

  bool mayNameIdsWithoutRows = false;
  if (_conjunction == kAnd) {
    Ref<VxRidList> ids = useIndexes ? ridIndexIds(args, limit, &mayNameIdsWithoutRows) : limit;
    if (others.empty()) {
      // The row-id members decide alone: what they took from the limit or a binding needs
      // its rows. (The paths below test models or ask SQL, which know only rows.)
      ids = ownList(ids, limit);
      if (mayNameIdsWithoutRows) keepIdsWithRows(entity, ids.get());
      return ids;
    }
    if (ids && ids->isEmpty()) return ownList(ids, limit);
    if (!entity) return nullptr;  // the other members need the entity's rows
    if (!entity->allModelsLoaded() && !allCached(entity, ids.get())) {
      Ref<VxRidList> sqlIds = idsFromSql(entity, othersSql(), othersArgs());
      if (!ids) return sqlIds;
      Ref<VxRidList> answer = ids->copy();
      answer->andRids(sqlIds.get());
      return answer;
    }
    // Every model needed is cached: test them, in one pass that also gathers the passing
    // models when asked. An id without a cached model has no row (all models are loaded,
    // or the ids are all cached), so it does not pass either.
    auto answer = platform::makeRef<VxRidList>();
    std::vector<Ref<VxModel>> passing;
    MemberTests tests(others, false, args);
    forEachCachedModel(entity, ids.get(), [&](const Ref<VxModel>& model) {
      if (!tests.passes(model.get())) return;
      answer->setRid(model->modelId());
      if (models) passing.push_back(model);
    });
    if (models) *models = setOf(std::move(passing));
    if (gathered) *gathered = true;
    return answer;
  }

  if (_conjunction == kOr) {
    // Only the indexed members' ids to start from (of rows only): the limit itself passes
    // nothing.
    Ref<VxRidList> ids = useIndexes ? ridIndexIds(args, limit, &mayNameIdsWithoutRows) : nullptr;
    if (mayNameIdsWithoutRows) keepIdsWithRows(entity, ids.get());
    if (others.empty()) return ids;
    if (limit && ids && ids->count() >= limit->count()) return ids;
    if (!entity) return nullptr;
    if (!ids) ids = platform::makeRef<VxRidList>();
    if (!entity->allModelsLoaded() && !allCached(entity, limit.get())) {
      Ref<VxRidList> sqlIds = idsFromSql(entity, othersSql(), othersArgs());
      ids->orRids(sqlIds.get());
      if (limit) ids->andRids(limit.get());
      return ids;
    }
    // The candidates: the limit (or every cached model) less the indexed members' ids.
    Ref<VxRidList> candidates;
    if (limit) {
      candidates = limit->copy();
      candidates->diffRids(ids.get());
    }
    MemberTests tests(others, true, args);
    forEachCachedModel(entity, candidates.get(), [&](const Ref<VxModel>& model) {
      const uint64_t id = model->modelId();
      if (!ids->isSet(id) && tests.passes(model.get())) ids->setRid(id);
    });
    return ids;
  }
  return nullptr;
}

// --- Models

VxModelFilter::ModelSet VxModelFilter::modelsForArgs(const Value& args) const {
  return modelsForArgsLimitedToIds(args, nullptr);
}

VxModelFilter::ModelSet VxModelFilter::modelsForArgsLimitedToIds(const Value& args, const Ref<VxRidList>& limit) const {
  ModelSet models;
  bool gathered = false;
  Ref<VxRidList> ids = answerForArgs(args, limit, &models, &gathered);
  if (gathered) return models;
  if (!ids || !_entity) return {};
  return _entity->modelsForIdList(ids.get()).value_or(ModelSet());
}

VxModelFilter::ModelSet VxModelFilter::filterModelsFromEntityWithArgs(VxEntity* entity, const Value& args) const {
  if (!entity) return {};
  bool ridPath = ridIndexesHoldModelIds(entity) && !(_conjunction == kOr && !_nonRidIndexPredicates.empty());
  Ref<VxRidList> ids = ridPath ? ridIndexIdsForArgsLimitedToIds(args, nullptr) : nullptr;
  if (ids) {
    ModelSet models = entity->cachedModelsForIdListNotFound(ids.get(), nullptr).value_or(ModelSet());
    if (_nonRidIndexPredicates.empty()) return models;
    ModelSet answer;
    MemberTests tests(_nonRidIndexPredicates, false, args);
    for (const auto& model : models) {
      if (tests.passes(model.get())) answer.insert(model);
    }
    return answer;
  }
  ModelSet answer;
  MemberTests tests(_predicates, _conjunction == kOr, args);
  platform::ReaderLock lock(entity->cachedModelsLock());
  for (const auto& model : entity->cachedModels()) {
    if (tests.passes(model.get())) answer.insert(model);
  }
  return answer;
}

// The given models that pass, each handed to `add` in the collection's order.
template <class Add>
void VxModelFilter::forEachOfModelsPassing(const VxModelCollection& models, const Value& args, Add&& add) const {
  if (models.empty()) return;
  if (_conjunction == kOr) {
    MemberTests tests(_predicates, true, args);
    models.forEach([&](VxModel* model) {
      if (tests.passes(model)) add(model);
      return true;
    });
    return;
  }
  // And: the indexed members narrow the given models by their ids, the rest are tested.
  // The given models themselves stay, in the given order.
  const Members* toTest = &_nonRidIndexPredicates;
  Ref<VxRidList> passing;
  if (!_ridIndexPredicates.empty()) {
    if (ridIndexesHoldModelIds(_entity)) {
      Ref<VxRidList> given = VxModel::modelIdListForModels(models);
      passing = ridIndexIdsForArgsLimitedToIds(args, given);
      if (!passing)
        toTest = &_predicates;
      else if (given && passing->count() >= given->count())
        passing = nullptr;
    } else {
      toTest = &_predicates;
    }
  }
  MemberTests tests(*toTest, false, args);
  models.forEach([&](VxModel* model) {
    if (model && (!passing || passing->isSet(model->modelId())) && tests.passes(model)) add(model);
    return true;
  });
}

VxModelFilter::ModelArray VxModelFilter::arrayOfModelsPassingFilterWithArgs(const VxModelCollection& models,
                                                                            const Value& args) const {
  ModelArray answer;
  forEachOfModelsPassing(models, args, [&](VxModel* model) { answer.emplace_back(model); });
  return answer;
}

VxModelFilter::ModelSet VxModelFilter::setOfModelsPassingFilterWithArgs(const VxModelCollection& models,
                                                                        const Value& args) const {
  std::vector<Ref<VxModel>> passing;
  forEachOfModelsPassing(models, args, [&](VxModel* model) { passing.emplace_back(model); });
  return setOf(std::move(passing));
}

Ref<VxModel> VxModelFilter::anyOfModelsPassingFilterWithArgs(const VxModelCollection& models, const Value& args) const {
  Ref<VxModel> found;
  MemberTests tests(_predicates, _conjunction == kOr, args);
  models.forEach([&](VxModel* model) {
    if (!tests.passes(model)) return true;
    found = model;
    return false;
  });
  return found;
}

// --- In-memory tests

bool VxModelFilter::modelPassesFilterWithArguments(const VxModel* model, const Value& args) const {
  return modelPassesPredicatesWithArguments(model, _predicates, args);
}

bool VxModelFilter::modelPassesPredicatesWithArguments(const VxModel* model, const Members& members,
                                                       const Value& args) const {
  if (members.empty()) return true;
  bool any = _conjunction == kOr;
  for (const Member& m : members) {
    if (m->modelPassesFilterWithArguments(model, args) == any) return any;
  }
  return !any;
}

// --- SQL

std::string VxModelFilter::sql() const { return sqlForPredicates(_predicates); }

std::string VxModelFilter::nonRidIndexSql() const { return sqlForPredicates(_nonRidIndexPredicates); }

std::string VxModelFilter::sqlForPredicates(const Members& members) const {
  std::string s;
  const char* connective = _conjunction == kOr ? " or " : " and ";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i) s += connective;
    const Member& m = members[i];
    bool nested = dynamic_cast<const VxModelFilter*>(m.get()) != nullptr;
    if (nested) s += '(';
    s.append(m->sql());
    if (nested) s += ')';
  }
  return s;
}

Value VxModelFilter::nonRidIndexSqlArgsFromArgs(const Value& args) const {
  if (_ridIndexPredicates.empty()) return args;
  platform::ValueArray out;
  for (const Member& m : _nonRidIndexPredicates) m->appendArgumentsToArgs(args, out);
  return Value::array(std::move(out));
}

void VxModelFilter::appendArgumentsToArgs(const Value& args, platform::ValueArray& out) const {
  for (const Member& m : _predicates) m->appendArgumentsToArgs(args, out);
}

}  // namespace JVMB_QUILLA
