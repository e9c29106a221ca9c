// The import-group table of the library file.
#include "library/entities/WZImportGroupEntity.h"

#include "library/model/WZImportGroup.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxModelId;
using JVMB_QUILLA::VxUuid;
using platform::Ref;

namespace {

using G = WZImportGroup;

// Built on the first call and shared afterwards. The year, month, day and time are text columns
// read as strings, so they reach the record as stored, without being parsed into a date. The uuid
// and the name are indexed, which suits lookups such as the one by uuid in the header. The empty
// second group means the table has no row-id index table.
const WZTableEntity::Table& importGroupTable() {
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<G>,
      {},
      {
          {VxModelId, kIntegerPrimaryKey},
          {VxUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&G::cacheUuid>},
          {WZImportGroupYear, kVarchar, 0, 0, WZRead::String, wzSetter<&G::cacheImportYear>},
          {WZImportGroupMonth, kVarchar, 0, 0, WZRead::String, wzSetter<&G::cacheImportMonth>},
          {WZImportGroupDay, kVarchar, 0, 0, WZRead::String, wzSetter<&G::cacheImportDay>},
          {WZImportGroupTime, kVarchar, 0, 0, WZRead::String, wzSetter<&G::cacheImportTime>},
          {WZImportGroupName, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&G::cacheName>},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZImportGroupEntity, WZTableEntity, nullptr, nullptr)

WZImportGroupEntity::WZImportGroupEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                         JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, importGroupTable()) {
  // The model class matches the record maker in the table description. No memory filters are
  // registered and no flush setting is made here, so the base's behaviour applies.
  setModelClass(G::staticClass());
}

WZImportGroupEntity::~WZImportGroupEntity() = default;

}  // namespace QZN
