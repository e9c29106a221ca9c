#pragma once
// VxModelFilter: one node of an in-memory filter tree, the parsed form of a where text
// that an entity answers without SQL ("isInTrash=0 and albumSubclass in (2,3)"). Its
// members (field tests and nested filters, in clause order) are joined by one connective:
// all must pass (and, conjunction 0) or one must pass (or, conjunction 1). The members a
// row-id index can answer are kept apart from the others, so an evaluation combines index
// lists first and tests models (or runs the rest as SQL) only for what is left.
//
// Thread safety: a filter is built once, when its where text is registered, and not
// changed afterwards; then any thread may evaluate it. It does not retain its entity,
// which outlives it. Evaluation reads the entity's cache through the cache's own locks.
//
//   platform::Ref<VxModelFilter> f =
//       VxModelFilter::createFilterForEntityWhere(entity, "projectUuid=? and isInTrash=0");
//   if (f) ids = f->idListForArgs(platform::Value::array({uuid}));   // else: use SQL

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Class.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "store/VxModelCollections.h"
#include "store/VxModelFilterMember.h"

namespace JVMB_QUILLA {

class VxEntity;
class VxModel;
class VxRidList;

class VxModelFilter : public VxModelFilterMember {
  QUILLAN_CLASS

 public:
  using Member = platform::Ref<VxModelFilterMember>;
  using Members = std::vector<Member>;
  // Collections of models. An empty answer stands for nil: no answer is ever an empty
  // collection that differs from nil.
  using ModelSet = VxModelSet;
  using ModelArray = VxModelArray;

  static constexpr int32_t kAnd = 0;
  static constexpr int32_t kOr = 1;

  // The filter of `where` for `entity`, or null when the filter language refuses the
  // text (the caller then keeps using SQL).
  [[nodiscard]] static platform::Ref<VxModelFilter> createFilterForEntityWhere(VxEntity* entity,
                                                                               const std::string& where);

  // An empty filter; `conjunction` is kAnd or kOr.
  VxModelFilter(VxEntity* entity, int32_t conjunction);
  // The same with `members` added in order (addPredicate()).
  VxModelFilter(VxEntity* entity, int32_t conjunction, const Members& members);
  ~VxModelFilter() override;

  // Same entity and conjunction, and a copy of each member added in order.
  platform::Ref<VxModelFilter> copy() const;

  // Members. A null member is ignored; the member is appended to predicates() and, by
  // its canUseRidIndex(), to ridIndexPredicates() or nonRidIndexPredicates().
  void addPredicate(const Member& member);
  void addPredicates(const Members& members);
  const Members& predicates() const { return _predicates; }
  const Members& ridIndexPredicates() const { return _ridIndexPredicates; }
  const Members& nonRidIndexPredicates() const { return _nonRidIndexPredicates; }

  // Accessors. The entity is not retained.
  int32_t conjunction() const { return _conjunction; }
  void setConjunction(int32_t conjunction) { _conjunction = conjunction; }
  VxEntity* entity() const { return _entity; }
  void setEntity(VxEntity* entity) { _entity = entity; }

  // No members.
  bool isEmpty() const { return _predicates.empty(); }
  // No member that a row-id index cannot answer (an empty filter can).
  bool canUseRidIndex() const override;

  // Descriptions. descriptionWithIndent() lists the members with their connectives;
  // description() adds the two member groups.
  std::string descriptionWithIndent(int64_t level) const override;
  std::string description() const override;
  // Four blanks per level; nothing below 1.
  static std::string indentForLevel(int64_t level);

  // --- Evaluation. `args` is the clause's argument array (a Value array; nil is empty).

  // The ids of the entity's rows that pass, within `limit` when it is not null. `limit`
  // is never changed; the answer is a list of its own except that a filter without
  // members answers `limit` itself. Null only when nothing could be answered.
  platform::Ref<VxRidList> idListForArgs(const platform::Value& args) const;
  // A filter with members answers only ids of the entity's rows: an id of the limit or of a
  // "modelId" binding that no row has is left out.
  platform::Ref<VxRidList> idListForArgsLimitedToIds(const platform::Value& args,
                                                     const platform::Ref<VxRidList>& limit) const override;
  // The ids that pass the row-id members, within `limit`; null without row-id members.
  // These may name ids that no row has (see idListMayNameIdsWithoutRows); the id answers
  // above drop them.
  platform::Ref<VxRidList> ridIndexIdsForArgsLimitedToIds(const platform::Value& args,
                                                          const platform::Ref<VxRidList>& limit) const;
  // Only a filter without members, which answers the limit itself, may name such ids.
  bool idListMayNameIdsWithoutRows(LimitIds limit) const override;

  // The passing models (loaded through the entity's cache).
  ModelSet modelsForArgs(const platform::Value& args) const;
  ModelSet modelsForArgsLimitedToIds(const platform::Value& args, const platform::Ref<VxRidList>& limit) const;
  // The passing models among `entity`'s cached models (empty: none).
  ModelSet filterModelsFromEntityWithArgs(VxEntity* entity, const platform::Value& args) const;

  // The passing models of a given collection (a set or an array): the given models
  // themselves, the array form in the collection's order (empty: none pass, or the
  // collection is empty).
  ModelSet setOfModelsPassingFilterWithArgs(const VxModelCollection& models, const platform::Value& args) const;
  ModelArray arrayOfModelsPassingFilterWithArgs(const VxModelCollection& models, const platform::Value& args) const;
  // The first model of the collection (in its enumeration order) that passes, or null.
  platform::Ref<VxModel> anyOfModelsPassingFilterWithArgs(const VxModelCollection& models,
                                                          const platform::Value& args) const;

  // The in-memory test of one model against all members.
  bool modelPassesFilterWithArguments(const VxModel* model, const platform::Value& args) const override;
  // Or-filter: YES at the first member that passes; and-filter: NO at the first that
  // fails; an empty list passes in both.
  bool modelPassesPredicatesWithArguments(const VxModel* model, const Members& members,
                                          const platform::Value& args) const;

  // SQL of all members, of the members without row-id index, of the given members
  // (a nested filter in parentheses, joined by " and " or " or ").
  std::string sql() const override;
  std::string nonRidIndexSql() const;
  std::string sqlForPredicates(const Members& members) const;
  // The arguments of nonRidIndexSql(): `args` itself without row-id members, else those
  // that the other members read, in order.
  platform::Value nonRidIndexSqlArgsFromArgs(const platform::Value& args) const;
  // The arguments every member reads, in order.
  void appendArgumentsToArgs(const platform::Value& args, platform::ValueArray& out) const override;

  platform::Ref<VxModelFilterMember> copyMember() const override { return copy(); }

 private:
  // idListForArgsLimitedToIds. Where the answer comes from testing cached models, the
  // passing models are also put into *models when given, and *gathered is set.
  platform::Ref<VxRidList> answerForArgs(const platform::Value& args, const platform::Ref<VxRidList>& limit,
                                         ModelSet* models, bool* gathered) const;
  // The given models that pass, each handed to `add` (a callable taking VxModel*) in the
  // collection's order.
  template <class Add>
  void forEachOfModelsPassing(const VxModelCollection& models, const platform::Value& args, Add&& add) const;
  // ridIndexIdsForArgsLimitedToIds, telling in *mayNameIdsWithoutRows whether the answer
  // may name ids that no row has.
  platform::Ref<VxRidList> ridIndexIds(const platform::Value& args, const platform::Ref<VxRidList>& limit,
                                       bool* mayNameIdsWithoutRows) const;

  VxEntity* _entity;  // not retained
  int32_t _conjunction;
  Members _predicates;
  Members _ridIndexPredicates;
  Members _nonRidIndexPredicates;
};

}  // namespace JVMB_QUILLA
