#pragma once
// WZCustomSortEntry: one row of the custom-sort-order table: one position in a manual
// order, giving an object (by uuid) its order number within a container and for a purpose.
// The order that holds the entry sets a back reference on it.
//
// Fields follow the records' rule (WZModel.h). The back reference is not retained: its
// owner clears it before it goes.
//
//   uint64_t position = entry->orderNumber();

#include <atomic>
#include <cstdint>
#include <string>

#include "library/model/WZModel.h"

namespace QZN {

class WZCustomSortOrder;

class WZCustomSortEntry : public WZModel {
  QUILLAN_CLASS
 public:
  WZCustomSortEntry();
  ~WZCustomSortEntry() override;

  // A new entry in `database` (nil: the library database class's default), persisted
  // (this table writes no row) and noted as a metadata change of the database; nil when
  // the container or the object uuid is nil. The purpose may be nil.
  [[nodiscard]] static Ref<WZCustomSortEntry> createWithContainerUuidPurposeObjectUuidOrderNumberInDatabase(
      const Value& containerUuid, const Value& purpose, const Value& objectUuid, uint64_t orderNumber,
      WZDatabase* database);

  // The distinct container uuids of the entries of any of the object uuids (an array or
  // set); nil for none given, without a query.
  static Value containerUuidsForCustomSortsContainingUuidsInFromDatabase(const Value& objectUuids,
                                                                         WZDatabase* database);

  // "WZCustomSortEntry order: <n> for object uuid: <uuid>".
  std::string description() const override;

  // Column setters (the row loader's).
  void cacheContainerUuid(Value v) { wzLockedStore(_spinlock, m_containerUuid, std::move(v)); }
  void cachePurpose(Value v) { wzLockedStore(_spinlock, m_purpose, std::move(v)); }
  void cacheObjectUuid(Value v) { wzLockedStore(_spinlock, m_objectUuid, std::move(v)); }
  void cacheOrderNumber(uint64_t n) { wzLockedStore(_spinlock, m_orderNumber, n); }

  // Readers.
  Value containerUuid() const { return wzLockedCopy(_spinlock, m_containerUuid); }
  Value purpose() const { return wzLockedCopy(_spinlock, m_purpose); }
  Value objectUuid() const { return wzLockedCopy(_spinlock, m_objectUuid); }
  uint64_t orderNumber() const { return wzLockedCopy(_spinlock, m_orderNumber); }

  // The order the entry belongs to (nil: none), kept without a reference.
  void setCustomSortOrder(WZCustomSortOrder* order) { m_customSortOrder.store(order); }
  WZCustomSortOrder* customSortOrder() const { return m_customSortOrder.load(); }

 private:
  std::atomic<WZCustomSortOrder*> m_customSortOrder{nullptr};
  Value m_containerUuid;
  Value m_purpose;
  Value m_objectUuid;
  uint64_t m_orderNumber = 0;
};

}  // namespace QZN
