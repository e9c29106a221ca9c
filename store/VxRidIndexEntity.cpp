// The table that stores the row-id indexes of one entity.
#include "store/VxRidIndexEntity.h"

#include <exception>

#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "sql/VxLockedDictionary.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxRidIndexEntity, VxEntity, nullptr, nullptr)

namespace {
constexpr const char* kIndexNameColumn = "indexName";
constexpr const char* kValueColumn = "value";
constexpr const char* kRidIndexColumn = "ridIndex";
}  // namespace

VxRidIndexEntity::VxRidIndexEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager, VxDatabase* database)
    : VxEntity(std::move(tableName), std::move(databaseManager), database) {
  // The order of these columns counts: ridIndexesByValueForIndexName reads value as column 2 and
  // ridIndex as column 3, counted from 0 with the model id first.
  addFieldWithType(VxModelId, kIntegerPrimaryKey);
  addFieldWithType(kIndexNameColumn, kVarchar);
  addFieldWithType(kValueColumn, kVarchar);
  addFieldWithType(kRidIndexColumn, kDataBlob);
  // The unique index is what lets "insert or replace" find the old row of a pair. Without it,
  // saving the same (indexName, value) twice would leave two rows.
  addMultiColumnIndexUnique({kIndexNameColumn, kValueColumn}, true);
  setCanCreateModels(false);
}

VxRidIndexEntity::~VxRidIndexEntity() = default;

Ref<VxKPreparedSql> VxRidIndexEntity::updateRidIndexSql() {
  return _updateRidIndexSql.get([&]() -> Ref<VxKPreparedSql> {
    if (!databaseMgr()) return nullptr;
    std::string sql = "insert or replace into " + tableName() + " (" + kIndexNameColumn + "," + kValueColumn + "," +
                      kRidIndexColumn + ") values (?,?,?)";
    return platform::makeRef<VxKPreparedSql>(databaseMgr(), sql, true);
  });
}

void VxRidIndexEntity::updateRidIndexIndexNameValue(VxRidList* list, const std::string& indexName,
                                                    const std::string& key) {
  if (!databaseMgr() || databaseMgr()->readOnly() || indexName.empty()) return;
  platform::ValueArray args{Value(indexName), Value(key)};
  // The values follow the column order in updateRidIndexSql. A null list still fills its place, so
  // three values are bound, and the row it leaves is skipped on loading because it has no blob.
  addObjectOrNullToArray(list ? Value::data(list->encodeAsData()) : Value(), args);
  executeUpdateWithArgs(updateRidIndexSql(), Value::array(std::move(args)));
}

void VxRidIndexEntity::deleteForIndexName(const std::string& indexName) { deleteModelsWhere("indexName=?", indexName); }

void VxRidIndexEntity::deleteForIndexNameValue(const std::string& indexName, const std::string& key) {
  deleteModelsWhere("indexName=? and value=?", indexName, key);
}

Ref<VxRidIndexLists> VxRidIndexEntity::ridIndexesByValueForIndexName(const std::string& indexName) {
  if (indexName.empty()) return nullptr;
  Ref<VxKPreparedSql> select = sqlForSelectWhere("indexName=?");
  waitForOutstandingWrites();
  // Closing is tested after the wait, since it may begin while this thread waits for the writes.
  if (entityIsClosing() || !select) return nullptr;
  Ref<VxRidIndexLists> lists;
  // Declared outside the try block so that the result set is closed below even when a read throws
  // half-way.
  Ref<VxKResultSet> rs;
  try {
    rs = select->queryWithArgs(Value::array({Value(indexName)}));
    while (rs && rs->next()) {
      std::optional<platform::Bytes> blob = rs->dataForColumnIndex(3);
      if (!blob) continue;
      // Bytes that do not decode cost only this key; the other rows still load.
      Ref<VxRidList> list = VxRidList::createWithData(std::span<const uint8_t>(*blob));
      if (!list) continue;
      // Made at the first good row, so a null result means that no list was read.
      if (!lists) lists = VxRidIndexLists::dictionary();
      lists->setObjectForKey(list, rs->stringForColumnIndex(2).value_or(kRidIndexNullValue));
    }
  } catch (const std::exception&) {
    (void)_logErrors();
  }
  if (rs) rs->close();
  return lists;
}

}  // namespace JVMB_QUILLA
