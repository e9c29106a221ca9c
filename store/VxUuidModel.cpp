// The uuid model: the uuid field, its initializers, description and the class-side
// lookups by uuid, which ask the entity's model cache first.
#include "store/VxUuidModel.h"

#include <cstdio>

#include "store/VxAddress.h"
#include "store/VxDatabase.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;
using Class = platform::Class;

QUILLAN_DEFINE_CLASS(
    VxUuidModel, VxModel, [] { return Ref<platform::Object>(platform::makeRef<VxUuidModel>()); }, nullptr)

VxUuidModel::VxUuidModel() = default;
VxUuidModel::~VxUuidModel() = default;

Value VxUuidModel::infoDictionary() const { return Value(); }
Value VxUuidModel::infoDictionaryPath() const { return Value(); }

std::string VxUuidModel::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  const Value& id = modelIdAsNumber();
  std::string text = "<" + getClass()->name() + ": " + address +
                     " > modelId = " + (id.isNil() ? std::string("(null)") : id.stringValue()) + ", uuid = '" +
                     (_uuid.isNil() ? std::string("(null)") : _uuid.stringValue()) + "'";
  // The database test comes first here.
  if (database() == VxDatabase::noDatabase()) return text + " (DATABASE CLOSED)";
  // The tests run in order and the first match returns, so a deleted model shows DELETED without
  // the persisted state being looked at.
  if (isDeleted()) return text + " (DELETED)";
  if (!isPersisted()) return text + " (NOT PERSISTED)";
  return text;
}

bool VxUuidModel::initWithUuidInDatabase(const Value& uuid, VxDatabase* database) {
  Ref<VxDatabase> db(database);
  // noDatabase() is a marker object, distinct from null: it refuses the init, while null falls
  // through to the default database of the class.
  if (db == VxDatabase::noDatabase()) return false;
  _uuid = uuid;
  if (!db) db = VxDatabase::defaultDatabaseForModelClass(getClass());
  if (!db) return false;
  Ref<VxEntity> entity = db->entityForClass(getClass());
  if (!entity) return false;  // no entity to take a fresh id from
  setDatabaseEntity(entity);
  // The id is drawn from the entity, so each successful init uses up a fresh one. All checks that
  // can fail come before it, so a failed init takes no id.
  setModelId(entity->nextModelId());
  setNotifyOfChanges(true);
  return true;
}

bool VxUuidModel::initWithAddressUuidInDatabase(VxAddress* address, const Value& uuid, VxDatabase* database) {
  Ref<VxDatabase> db(database);
  if (!address || db == VxDatabase::noDatabase()) return false;
  // With no database given, the one named by the address is tried first, and the class default
  // only when the address has no text uuid or the lookup finds nothing.
  if (!db && address->databaseUuid().isText()) db = VxDatabase::databaseForUuid(address->databaseUuid().text());
  if (!db) db = VxDatabase::defaultDatabaseForModelClass(getClass());
  if (!db) return false;
  setDatabaseEntity(db->entityForClass(getClass()));
  // An address without a model id does not fail the init; the model keeps the id it had.
  if (!address->modelIdAsNumber().isNil()) setModelId(address->modelId());
  _uuid = uuid;
  return true;  // the notify flag stays as the base init left it
}

// ----- class side -----------------------------------------------------------------------

namespace {

bool isEmptyCollection(const Value& v) { return v.isNil() || v.count() == 0; }

// Wraps the collection as one argument because the SQL has a single "#?". Uuids a and b become
// [[a, b]]; passed as [a, b] they would be two arguments for one placeholder.
Value listArgument(const Value& list) { return Value::array({list}); }

}  // namespace

Ref<VxModel> VxUuidModel::modelForUuidFromDatabase(const Class* cls, const Value& uuid, VxDatabase* database) {
  if (!uuid.isText()) return nullptr;
  Ref<VxEntity> entity = entityForClassInDatabase(cls, database);
  return entity ? entity->modelForUuid(uuid.text()) : nullptr;
}

// Answers nullopt for an empty collection or when no entity is found. Otherwise the cache lookup
// splits the uuids into models found and uuids missing, and the missing ones decide what is
// loaded.
std::optional<VxModelSet> VxUuidModel::modelsForUuidsFromDatabase(const Class* cls, const Value& uuids,
                                                                  VxDatabase* database) {
  if (isEmptyCollection(uuids)) return std::nullopt;
  Ref<VxEntity> entity = entityForClassInDatabase(cls, database);
  if (!entity) return std::nullopt;
  platform::ValueSet missing;
  missing.reserve(uuids.count());
  std::optional<VxModelSet> cached = entity->cachedModelsForUuidsUuidsNotFound(uuids, &missing);
  if (missing.empty()) return cached;
  // With 3 uuids and 1 cached, only the other 2 are requested and merged in. If that load answers
  // nullopt, the cached part is still returned, so the result can hold fewer models than uuids.
  if (cached && !cached->empty()) {
    if (std::optional<VxModelSet> loaded = entity->modelsForUuids(Value::set(std::move(missing)))) {
      cached->insert(loaded->begin(), loaded->end());
    }
    return cached;
  }
  // Nothing was cached, so the original collection is passed on whole.
  return entity->modelsForUuids(uuids);
}

std::optional<VxModelArray> VxUuidModel::orderedModelsForUuidsFromDatabase(const Class* cls, const Value& uuids,
                                                                           VxDatabase* database) {
  Ref<VxEntity> entity = entityForClassInDatabase(cls, database);
  if (!entity) return std::nullopt;
  // This call finds or loads the models; its set has no useful order, so it serves only to decide
  // whether anything was found. The order comes from walking uuids again and reading each model
  // from the cache.
  std::optional<VxModelSet> loaded = modelsForUuidsFromDatabase(cls, uuids, database);
  if (!loaded || loaded->empty()) return std::nullopt;
  VxModelArray ordered;
  auto append = [&](const Value& uuid) {
    if (!uuid.isText()) return;
    // A uuid with no cached model is skipped without leaving a gap, and a repeated one repeats its
    // model: [b, a, b] gives B, A, B, or B, B when a is unknown.
    if (Ref<VxModel> m = entity->cachedModelForUuid(uuid.text())) ordered.push_back(std::move(m));
  };
  if (const auto* array = uuids.arrayIf()) {
    for (const auto& u : *array) append(u);
  } else if (const auto* set = uuids.setIf()) {
    // A set is walked in its own iteration order, so only an array gives the caller control of the
    // order.
    for (const auto& u : *set) append(u);
  }
  return ordered;
}

Value VxUuidModel::modelIdForUuidFromDatabase(const Class* cls, const Value& uuid, VxDatabase* database) {
  // Goes through the whole model, so a uuid that is not text, or one that is not found, ends as a
  // nil id.
  Ref<VxModel> m = modelForUuidFromDatabase(cls, uuid, database);
  return m ? m->modelIdAsNumber() : Value();
}

Value VxUuidModel::modelIdsForUuidsFromDatabase(const Class* cls, const Value& uuids, VxDatabase* database) {
  if (isEmptyCollection(uuids) || Ref<VxDatabase>(database) == VxDatabase::noDatabase()) return Value::set();
  // Always SQL, without looking at the cache.
  return modelIdsFromDatabaseWhereArgs(cls, database, "uuid in (#?)", listArgument(uuids));
}

Ref<VxRidList> VxUuidModel::modelIdListForUuidsFromDatabase(const Class* cls, const Value& uuids,
                                                            VxDatabase* database) {
  if (isEmptyCollection(uuids)) return platform::makeRef<VxRidList>();
  Ref<VxEntity> entity = entityForClassInDatabase(cls, database);
  if (!entity) return platform::makeRef<VxRidList>();
  platform::ValueSet missing;
  std::optional<VxModelSet> cached = entity->cachedModelsForUuidsUuidsNotFound(uuids, &missing);
  // Both tests are needed: missing is also empty when the lookup answers no set at all, and that
  // case must go on to SQL.
  if (missing.empty() && cached) {
    auto ids = platform::makeRef<VxRidList>();
    // setRid keeps ids sorted and unique, so models with ids 9 and 3 come out as 3, 9 whatever the
    // order of the set.
    for (const auto& m : *cached) ids->setRid(m->modelId());
    return ids;
  }
  // One uuid missing sends the whole collection to SQL.
  Ref<VxRidList> ids = modelIdListFromDatabaseWhereArgs(cls, database, "uuid in (#?)", listArgument(uuids));
  // A null answer from the query becomes an empty list, so callers need no null check.
  return ids ? ids : platform::makeRef<VxRidList>();
}

Value VxUuidModel::uuidsForModelIdsFromDatabase(const Class* cls, const Value& ids, VxDatabase* database) {
  Ref<VxRidList> idList = ids.objectAs<VxRidList>();
  // The ids may be a VxRidList held as an object or a plain collection, and each kind has its own
  // emptiness test.
  if (idList ? idList->isEmpty() : isEmptyCollection(ids)) return Value::set();
  Ref<VxEntity> entity = entityForClassInDatabase(cls, database);
  if (!entity) return Value::set();
  Ref<VxRidList> missing = platform::makeRef<VxRidList>();
  // The lookup gets the address of the Ref, so it may fill the list or replace it; hence the null
  // test before missing is used.
  std::optional<VxModelSet> cached = entity->cachedModelsForIdsNotFound(ids, &missing);
  Value uuids = cached ? uuidsForModels(*cached) : Value();
  if (missing && !missing->isEmpty()) {
    // Only the ids the cache lacks are queried: for 3, 9 and 1030 with 9 cached, the list binds as
    // 3, 1030. The results join the cached uuids in one set, so duplicates collapse.
    Value more = modelUuidsFromDatabaseWhereArgs(cls, database, "rowId in (#?)", listArgument(Value(missing)));
    if (const auto* set = more.setIf()) {
      for (const auto& u : *set) uuids.mutableSet().insert(u);
    }
  }
  // Still nil when the cache gave no set and the query added nothing; callers get an empty set
  // instead.
  return uuids.isNil() ? Value::set() : uuids;
}

Value VxUuidModel::uuidsForModels(const VxModelCollection& models) {
  Value uuids = Value::set();
  models.forEach([&](VxModel* m) {
    // A model without a uuid is left out (a set cannot hold nil).
    if (m) {
      // uuid() answers by value, so moving u into the set leaves the model's own uuid untouched.
      if (Value u = m->uuid(); !u.isNil()) uuids.mutableSet().insert(std::move(u));
    }
    // Answering true keeps the walk going, also after a null model.
    return true;
  });
  return uuids;
}

}  // namespace JVMB_QUILLA
