#pragma once
// VxIterator: a walk over the rows of one entity that match a where text, in batches.
//
// The iterator asks the entity once for the ids of the matching rows, then fetches them in
// batches of at least batchSize ids (whole blocks of 1024 ids, in ascending order) and hands
// them out one by one: as models, or, with return columns, as arrays or dictionaries of
// column values. Rows added after the id query are not walked; rows deleted since yield
// nothing.
//
// Threading: none; an iterator belongs to one thread at a time. No lock is held between
// calls of next().
//
//   auto it = VxIterator::createWithEntityWhere(entity, "isInTrash=?", 0);
//   for (auto v = it->next(); v; v = it->next()) use(v.objectAs<Version>());

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"
#include "store/VxEntity.h"

namespace JVMB_QUILLA {

class VxKCanceler;
class VxRidList;

inline constexpr uint64_t kDefaultModelIterBatchSize = 2500;

class VxIterator : public platform::Object {
  QUILLAN_CLASS
 public:
  using Value = platform::Value;
  template <class T>
  using Ref = platform::Ref<T>;
  static constexpr uint64_t kNoBatch = 9223372036854775807ULL;  // 2^63 - 1

  // initWithEntity:canceler:returning:where:args: (designated); runs the id query at once.
  // Without columns, an entity that makes no models returns its auto-load columns.
  // Every constructor form answers nil for a nil entity.
  [[nodiscard]] static Ref<VxIterator> createWithEntityCancelerReturningWhereArgs(VxEntity* entity,
                                                                                  Ref<VxKCanceler> canceler,
                                                                                  std::vector<std::string> columns,
                                                                                  const std::string& where,
                                                                                  const Value& args);
  [[nodiscard]] static Ref<VxIterator> createWithEntityWhereArgs(VxEntity* entity, const std::string& where,
                                                                 const Value& args);
  [[nodiscard]] static Ref<VxIterator> createWithEntityReturningWhereArgs(VxEntity* entity,
                                                                          std::vector<std::string> columns,
                                                                          const std::string& where, const Value& args);
  [[nodiscard]] static Ref<VxIterator> createWithEntityCancelerWhereArgs(VxEntity* entity, Ref<VxKCanceler> canceler,
                                                                         const std::string& where, const Value& args);
  template <class... A>
  [[nodiscard]] static Ref<VxIterator> createWithEntityWhere(VxEntity* entity, const std::string& where,
                                                             const A&... v) {
    return createWithEntityWhereArgs(entity, where, vxGatherArgs(where, {Value(v)...}));
  }
  template <class... A>
  [[nodiscard]] static Ref<VxIterator> createWithEntityCancelerWhere(VxEntity* entity, Ref<VxKCanceler> canceler,
                                                                     const std::string& where, const A&... v) {
    return createWithEntityCancelerWhereArgs(entity, std::move(canceler), where, vxGatherArgs(where, {Value(v)...}));
  }
  // initWithEntity:modelIds: walks the given list (held, not copied).
  [[nodiscard]] static Ref<VxIterator> createWithEntityModelIds(VxEntity* entity, Ref<VxRidList> modelIds);

  ~VxIterator() override;

  // The next model, array or dictionary; nil at the end or once the canceler is canceled.
  Value next();
  // Reruns the id query for the kept where text and arguments, then reset().
  void requery();
  // Drops the batch and starts again from the first block of the id list.
  void reset();
  uint64_t count() const;

  void setBatchSize(uint64_t size) { _batchSize = size; }
  uint64_t batchSize() const { return _batchSize; }
  void setCanceler(Ref<VxKCanceler> canceler);
  const Ref<VxKCanceler>& canceler() const { return _canceler; }
  const std::string& where() const { return _where; }
  const Value& queryArgs() const { return _queryArgs; }
  void setReturnColumns(std::vector<std::string> columns) { _returnColumns = std::move(columns); }
  const std::vector<std::string>& returnColumns() const { return _returnColumns; }
  void setReturnDictionary(bool yes) { _returnDictionary = yes; }
  bool returnDictionary() const { return _returnDictionary; }
  const Ref<VxRidList>& modelIds() const { return _resultIdList; }
  std::string description() const override;

 private:
  VxIterator(Ref<VxEntity> entity, Ref<VxKCanceler> canceler, std::vector<std::string> columns, std::string where,
             Value args);
  // The objects of the rows of one batch of ids: models (in no particular order), or the
  // return columns as arrays or dictionaries.
  platform::ValueArray fetchBatch(VxRidList* ids);

  std::string _where;
  Value _queryArgs;
  Ref<VxEntity> _entity;
  Ref<VxKCanceler> _canceler;
  std::vector<std::string> _returnColumns;  // empty: answer models
  bool _returnDictionary = false;
  Ref<VxRidList> _resultIdList;
  uint64_t _ridArrayIndex = 0;
  uint64_t _batchSize = kDefaultModelIterBatchSize;
  uint64_t _batchIndex = kNoBatch;
  platform::ValueArray _batch;
};

}  // namespace JVMB_QUILLA
