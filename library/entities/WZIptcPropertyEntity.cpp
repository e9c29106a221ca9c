// The property table "WZIptcProperty".
#include "library/entities/WZIptcPropertyEntity.h"

#include "library/model/WZPropertyKeys.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

namespace {

// The columns common to property tables come from propertyTable of the base class; the two listed
// here, the string id and the modification date, are passed to it as this table's own, both
// indexed. The result is kept in a static, so the reference given to the constructor stays valid.
const WZTableEntity::Table& iptcPropertyTable() {
  static const WZTableEntity::Table table = WZSearchPropertyEntity::propertyTable({
      {WZPropertyStringId, JVMB_QUILLA::kInteger, JVMB_QUILLA::kCreateIndex},
      {JVMB_QUILLA::VxModDate, JVMB_QUILLA::kTimestamp, JVMB_QUILLA::kCreateIndex},
  });
  return table;
}

}  // namespace

// The parent named here is WZSearchPropertyEntity, matching the C++ base, not WZTableEntity
// directly.
QUILLAN_DEFINE_CLASS(WZIptcPropertyEntity, WZSearchPropertyEntity, nullptr, nullptr)

WZIptcPropertyEntity::WZIptcPropertyEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                           JVMB_QUILLA::VxDatabase* database)
    : WZSearchPropertyEntity(std::move(tableName), std::move(databaseManager), database, iptcPropertyTable(),
                             {WZPropertyPropertyKey, WZPropertyVersionId}) {}

WZIptcPropertyEntity::~WZIptcPropertyEntity() = default;

}  // namespace QZN
