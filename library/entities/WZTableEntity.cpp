// The table-driven base of the library's table classes: row-id-index table, columns by
// schema minor version, and the row loader.
#include "library/entities/WZTableEntity.h"

#include <sqlite3.h>

#include "sql/VxKDatabaseManager.h"
#include "sql/VxKPreparedSql.h"
#include "sql/VxKResultSet.h"
#include "store/VxDatabase.h"
#include "store/VxRidIndexEntity.h"

namespace QZN {

using JVMB_QUILLA::VxKResultSet;
using JVMB_QUILLA::VxModel;
using platform::Ref;
using platform::Value;

namespace {

// The value of one column of the current row, read as `read` says.
Value readColumn(VxKResultSet* rs, WZRead read, int64_t index) {
  switch (read) {
    case WZRead::None:
      return Value();
    case WZRead::String: {
      std::optional<std::string> text = rs->stringForColumnIndex(index);
      return text ? Value(std::move(*text)) : Value();
    }
    case WZRead::IntNumber:
      return rs->intNumberForColumnIndex(index);
    case WZRead::Number: {
      // By the stored type: the result set reads a text or blob cell as an integer, which
      // the tables do not take as a number.
      const Ref<JVMB_QUILLA::VxKPreparedSql>& sql = rs->preparedSql();
      sqlite3_stmt* statement = sql ? sql->statement() : nullptr;
      const int stored = statement ? sqlite3_column_type(statement, static_cast<int>(index)) : SQLITE_NULL;
      if (stored == SQLITE_TEXT || stored == SQLITE_BLOB) return Value();
      return rs->numberForColumnIndex(index);
    }
    case WZRead::Int:
      return Value(rs->intForColumnIndex(index));
    case WZRead::Long:
      return Value(rs->longForColumnIndex(index));
    case WZRead::Bool:
      return Value(rs->boolForColumnIndex(index));
    case WZRead::Double:
      return Value(rs->doubleForColumnIndex(index));
    case WZRead::DoubleNumber:
      return rs->doubleNumberForColumnIndex(index);
    case WZRead::Date: {
      std::optional<platform::Date> date = rs->dateForColumnIndex(index);
      return date ? Value(*date) : Value();
    }
    case WZRead::TimeInterval:
      return Value(rs->timeIntervalForColumnIndex(index));
    case WZRead::Data: {
      std::optional<platform::Bytes> data = rs->dataForColumnIndex(index);
      return data && !data->empty() ? Value::data(std::move(*data)) : Value();
    }
  }
  return Value();
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZTableEntity, JVMB_QUILLA::VxEntity, nullptr, nullptr)

WZTableEntity::WZTableEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                             JVMB_QUILLA::VxDatabase* database, const Table& table)
    : VxEntity(std::move(tableName), std::move(databaseManager), database), _table(table) {
  _minorVersion = database ? database->schemaMinorVersion() : 0;
  // The row-id-index table first: a kRidIndex column gets its index only when one is
  // attached at its declaration.
  const RidIndexTable& rid = _table.ridIndexTable;
  if (rid.tableName && _minorVersion >= rid.sinceMinor) {
    auto ridIndexEntity = platform::makeRef<JVMB_QUILLA::VxRidIndexEntity>(rid.tableName, databaseMgr(), database);
    ridIndexEntity->setReturnsIdColumn(rid.returnsIdColumn);
    ridIndexEntity->setAllowsDuplicateIds(rid.allowsDuplicateIds);
    setRidIndexEntity(ridIndexEntity);
  }
  int64_t index = 0;
  for (const Column& column : _table.columns) {
    if (_minorVersion < column.sinceMinor) continue;
    addFieldWithTypeOptions(column.name, column.type, column.options);
    if (column.options & JVMB_QUILLA::kLazyLoad) continue;  // not selected with the row
    if (index > 0 && column.set) _loaded.push_back({index, &column});
    ++index;
  }
}

WZTableEntity::~WZTableEntity() = default;

Ref<VxModel> WZTableEntity::loadModelFromResultSet(VxKResultSet* resultSet) {
  if (!resultSet || !_table.makeRecord) return nullptr;
  Value modelId = resultSet->intNumberForColumnIndex(0);
  if (modelId.isNil()) return nullptr;
  Ref<VxModel> record = _table.makeRecord(modelId, database());
  if (!record) return nullptr;
  record->setIsPersisted();
  for (const Loaded& loaded : _loaded) {
    Value value = readColumn(resultSet, loaded.column->read, loaded.index);
    if (loaded.column->shared) value = reusableString(value);
    loaded.column->set(*record, value);
  }
  return record;
}

std::optional<JVMB_QUILLA::VxModelSet> WZTableEntity::loadModelsAndCloseResultSet(VxKResultSet* resultSet,
                                                                                  uint64_t limit) {
  std::optional<JVMB_QUILLA::VxModelSet> records = VxEntity::loadModelsFromResultSetLimit(resultSet, limit);
  if (resultSet) resultSet->close();
  return records;
}

Ref<JVMB_QUILLA::VxEntity> WZTableEntity::entityOfDatabaseForClass(const platform::Class* cls) const {
  JVMB_QUILLA::VxDatabase* db = database();
  return db ? db->entityForClass(cls) : nullptr;
}

}  // namespace QZN
