// The common base of the property tables.
#include "library/entities/WZSearchPropertyEntity.h"

#include "library/model/WZPropertyKeys.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

QUILLAN_DEFINE_CLASS(WZSearchPropertyEntity, WZTableEntity, nullptr, nullptr)

WZTableEntity::Table WZSearchPropertyEntity::propertyTable(std::vector<Column> further) {
  Table table;
  table.columns = {
      {JVMB_QUILLA::VxModelId, JVMB_QUILLA::kIntegerPrimaryKey, JVMB_QUILLA::kLazyLoad},
      {WZPropertyVersionId, JVMB_QUILLA::kInteger, JVMB_QUILLA::kCreateIndex},
      {WZPropertyPropertyKey, JVMB_QUILLA::kVarchar},
  };
  table.columns.insert(table.columns.end(), further.begin(), further.end());
  return table;
}

WZSearchPropertyEntity::WZSearchPropertyEntity(std::string tableName,
                                               Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                               JVMB_QUILLA::VxDatabase* database, const Table& table,
                                               const std::vector<std::string>& uniqueIndex)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, table) {
  setCanCreateModels(false);
  addMultiColumnIndexUnique(uniqueIndex, true);
}

WZSearchPropertyEntity::~WZSearchPropertyEntity() = default;

}  // namespace QZN
