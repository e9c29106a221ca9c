// The manual-order table of the library file.
#include "library/entities/WZCustomSortEntryEntity.h"

#include "library/model/WZCustomSortEntry.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxModelId;
using platform::Ref;

namespace {

using E = WZCustomSortEntry;

// Describes the columns of the manual order and hands them to the generic table entity, which does
// the loading and querying. The two columns that repeat across many entries, container uuid and
// purpose, carry the trailing true that marks shared texts.
const WZTableEntity::Table& customSortOrderTable() {
  // Built once, on the first call, and alive until the program ends, so the reference given to the
  // base constructor stays valid.
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<E>,
      {},
      {
          {VxModelId, kIntegerPrimaryKey},
          {WZCustomSortEntryContainerUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&E::cacheContainerUuid>,
           true},
          {WZCustomSortEntryPurpose, kVarchar, 0, 0, WZRead::String, wzSetter<&E::cachePurpose>, true},
          {WZCustomSortEntryObjectUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&E::cacheObjectUuid>},
          {WZCustomSortEntryOrderNumber, kInteger, 0, 0, WZRead::Long, wzSetter<&E::cacheOrderNumber>},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZCustomSortEntryEntity, WZTableEntity, nullptr, nullptr)

WZCustomSortEntryEntity::WZCustomSortEntryEntity(std::string tableName,
                                                 Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                                 JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, customSortOrderTable()) {
  // The false leaves the index non-unique, as it must be: one container has many entries for the
  // same purpose, one for each ordered object.
  addMultiColumnIndexUnique({WZCustomSortEntryPurpose, WZCustomSortEntryContainerUuid}, false);
  setModelClass(E::staticClass());
  setCanFlushModels(true);
}

WZCustomSortEntryEntity::~WZCustomSortEntryEntity() = default;

}  // namespace QZN
