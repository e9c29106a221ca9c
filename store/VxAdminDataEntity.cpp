// The admin-data table of a database.
#include "store/VxAdminDataEntity.h"

#include "sql/VxConstants.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxDatabase.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxAdminDataEntity, VxEntity, nullptr, nullptr)

namespace {

constexpr const char* kPropertyArea = "propertyArea";
constexpr const char* kPropertyName = "propertyName";
constexpr const char* kPropertyValue = "propertyValue";
constexpr const char* kBlobPropertyValue = "blobPropertyValue";
constexpr const char* kDatabaseArea = "database";
constexpr const char* kSyncDateArea = "syncDate";
// The name is bound first and the area second, while the insert statement takes the area first.
// Readers and writers therefore pass their arguments in opposite orders.
constexpr const char* kPropertyWhere = "propertyName=? and propertyArea=?";

// A nil (empty) area is the area "database".
Value areaArg(const std::string& area) { return Value(area.empty() ? std::string(kDatabaseArea) : area); }
// A nil (empty) name is bound as NULL.
Value nameArg(const std::string& name) { return name.empty() ? Value::null() : Value(name); }

}  // namespace

VxAdminDataEntity::VxAdminDataEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager,
                                     VxDatabase* database)
    : VxEntity(std::move(tableName), std::move(databaseManager), database) {
  addFieldWithTypeOptions(VxModelId, kIntegerPrimaryKey, kLazyLoad);
  addFieldWithTypeOptions(kPropertyArea, kVarchar, kCreateIndex | kLazyLoad);
  addFieldWithTypeOptions(kPropertyName, kVarchar, kLazyLoad);
  addFieldWithTypeOptions(kPropertyValue, kVarchar, kLazyLoad);
  addFieldWithTypeOptions(kBlobPropertyValue, kDataBlob, kLazyLoad);
  // Uniqueness over name and area is what makes "insert or replace" overwrite the row of an
  // existing pair instead of adding another.
  addMultiColumnIndexUnique({kPropertyName, kPropertyArea}, true);
  setCanCreateModels(false);  // rows are read as values, never as models
  // The database keeps the entity from here on, so the Ref made of `this` stays alive.
  if (database) database->setAdminDataEntity(Ref<VxAdminDataEntity>(this));
}

VxAdminDataEntity::~VxAdminDataEntity() = default;

void VxAdminDataEntity::setEntityIsClosing(bool) {}

// ----- Writing -------------------------------------------------------------------------------

Ref<VxKPreparedSql> VxAdminDataEntity::writeStatement(VxKeptStatement& slot, const char* valueColumn) {
  // The column name is part of the SQL text, so each value column needs its own slot. Replacing
  // removes the old row whole: writing a blob under a pair that held a text value does not carry
  // the text over, since propertyValue is not in that column list.
  return slot.get([&] {
    std::string sql = "insert or replace into " + tableName() + " (" + kPropertyArea + "," + kPropertyName + "," +
                      valueColumn + ") values (?,?,?)";
    return platform::makeRef<VxKPreparedSql>(databaseMgr(), std::move(sql), true);
  });
}

Ref<VxKPreparedSql> VxAdminDataEntity::updateTablePropertySql() {
  return writeStatement(m_updateTablePropertySql, kPropertyValue);
}

Ref<VxKPreparedSql> VxAdminDataEntity::updateTableBlobPropertySql() {
  return writeStatement(m_updateTableBlobPropertySql, kBlobPropertyValue);
}

void VxAdminDataEntity::writeProperty(const Ref<VxKPreparedSql>& statement, const Value& value, const std::string& area,
                                      const std::string& name) {
  // The order follows the column list in writeStatement(): area, name, value. A nil value is
  // written as NULL and the row stays, so propertyExistsForAreaPropertyName() still answers YES
  // for it.
  executeUpdateWithArgs(statement, Value::array({areaArg(area), nameArg(name), value.isNil() ? Value::null() : value}));
}

void VxAdminDataEntity::updatePropertyPropertyAreaPropertyName(const Value& value, const std::string& area,
                                                               const std::string& name) {
  const auto& db = databaseMgr();
  // Without a manager, or on a read-only database, the write is dropped silently and the caller is
  // not told.
  if (!db || db->readOnly()) return;
  writeProperty(updateTablePropertySql(), value, area, name);
}

void VxAdminDataEntity::updateBlobPropertyPropertyAreaPropertyName(const Value& data, const std::string& area,
                                                                   const std::string& name) {
  const auto& db = databaseMgr();
  if (!db || db->readOnly()) return;
  writeProperty(updateTableBlobPropertySql(), data, area, name);
}

// ----- Reading -------------------------------------------------------------------------------

Value VxAdminDataEntity::numberPropertyForAreaPropertyName(const std::string& area, const std::string& name) {
  auto sql = sqlForSelectWhere(kPropertyValue, kPropertyWhere);
  // Nil when no select statement could be had; otherwise the arguments go in the order of
  // kPropertyWhere, name then area.
  return sql ? databaseMgr()->numberForQuery(sql, nameArg(name), areaArg(area)) : Value();
}

std::optional<std::string> VxAdminDataEntity::stringPropertyForAreaPropertyName(const std::string& area,
                                                                                const std::string& name) {
  auto sql = sqlForSelectWhere(kPropertyValue, kPropertyWhere);
  // This test also guards the manager, which is used below without a check of its own.
  if (!sql) return std::nullopt;
  return databaseMgr()->stringForQuery(sql, nameArg(name), areaArg(area));
}

std::optional<platform::Bytes> VxAdminDataEntity::blobPropertyForAreaPropertyName(const std::string& area,
                                                                                  const std::string& name) {
  auto sql = sqlForSelectWhere(kBlobPropertyValue, kPropertyWhere);
  if (!sql) return std::nullopt;
  return databaseMgr()->dataForQuery(sql, nameArg(name), areaArg(area));
}

bool VxAdminDataEntity::propertyExistsForAreaPropertyName(const std::string& area, const std::string& name) {
  // A count gives one row even when nothing matches, so the answer rests on the number in it and
  // not on next() alone.
  auto sql = sqlForSelectWhere("count(*)", kPropertyWhere);
  if (!sql) return false;
  // Declared outside the try so that the handler can close a result set that was opened before the
  // failure.
  Ref<VxKResultSet> rs;
  try {
    rs = sql->queryWithArgs(Value::array({nameArg(name), areaArg(area)}));
    bool exists = rs && rs->next() && rs->longLongForColumnIndex(0) > 0;
    if (rs) rs->close();
    return exists;
  } catch (...) {
    // A failed query is logged and answered with NO, so callers cannot tell it from a missing
    // property.
    _logErrors();
    if (rs) rs->close();
    return false;
  }
}

// ----- Named properties ----------------------------------------------------------------------

void VxAdminDataEntity::setClosedCleanly(bool clean) {
  // Writes the row only and leaves m_closedClean alone, so closedCleanly() goes on giving an
  // answer it has already cached.
  updatePropertyPropertyAreaPropertyName(clean ? gKTrue : gKFalse, kDatabaseArea, "closedClean");
}

bool VxAdminDataEntity::closedCleanly() {
  {
    platform::MutexLock g(m_lock);
    if (m_closedClean) return *m_closedClean;
  }
  // Read without the lock; the first answer stored is the one every caller gets.
  auto sql = sqlForSelectWhere(kPropertyValue, kPropertyWhere);
  // Having no statement counts as not clean, and that answer is cached like one that was read.
  bool clean = sql && databaseMgr()->boolForQuery(sql, "closedClean", kDatabaseArea);
  platform::MutexLock g(m_lock);
  // Tested again because the lock was released during the query: another caller, or
  // setLastLaunchClosedClean(), may have stored an answer meanwhile, and the value read here must
  // not replace it.
  if (!m_closedClean) m_closedClean = clean;
  return *m_closedClean;
}

void VxAdminDataEntity::setLastLaunchClosedClean() {
  platform::MutexLock g(m_lock);
  // Overrides an answer already cached, and does not touch the stored row.
  m_closedClean = true;
}

void VxAdminDataEntity::markAsDirty(bool dirty) {
  // exchange() returns the previous value, so of several threads marking at once only the first
  // sees false and goes on to write the row. A call with false returns before the exchange and
  // does not clear the flag.
  if (!dirty || m_isDirty.exchange(true)) return;
  setClosedCleanly(false);
}

void VxAdminDataEntity::setDatabaseUuid(const std::string& uuid) {
  updatePropertyPropertyAreaPropertyName(Value(uuid), kDatabaseArea, "databaseUuid");
}

std::optional<std::string> VxAdminDataEntity::databaseUuid() {
  return stringPropertyForAreaPropertyName(kDatabaseArea, "databaseUuid");
}

void VxAdminDataEntity::setCreateDate(platform::Date date) {
  updatePropertyPropertyAreaPropertyName(Value(date), kDatabaseArea, "createDate");
}

std::optional<platform::Date> VxAdminDataEntity::createDate() {
  auto sql = sqlForSelectWhere(kPropertyValue, kPropertyWhere);
  if (!sql) return std::nullopt;
  return databaseMgr()->dateForQuery(sql, "createDate", kDatabaseArea);
}

void VxAdminDataEntity::setMajorVersion(const Value& version) {
  updatePropertyPropertyAreaPropertyName(version, kDatabaseArea, "versionMajor");
}

Value VxAdminDataEntity::majorVersion() { return numberPropertyForAreaPropertyName(kDatabaseArea, "versionMajor"); }

void VxAdminDataEntity::setMinorVersion(const Value& version) {
  updatePropertyPropertyAreaPropertyName(version, kDatabaseArea, "versionMinor");
}

Value VxAdminDataEntity::minorVersion() { return numberPropertyForAreaPropertyName(kDatabaseArea, "versionMinor"); }

void VxAdminDataEntity::setSyncDateForDatabaseUuid(std::optional<platform::Date> date, const std::string& uuid) {
  // A missing date means now. The uuid serves as the property name within the area "syncDate",
  // which gives each database uuid a row of its own.
  updatePropertyPropertyAreaPropertyName(Value(date.value_or(platform::Date::now())), kSyncDateArea, uuid);
}

std::optional<platform::Date> VxAdminDataEntity::syncDateForDatabaseUuid(const std::string& uuid) {
  auto sql = sqlForSelectWhere(kPropertyValue, kPropertyWhere);
  if (!sql) return std::nullopt;
  return databaseMgr()->dateForQuery(sql, nameArg(uuid), kSyncDateArea);
}

Value VxAdminDataEntity::syncDates() {
  // Filtering on the area alone collects the rows written by setSyncDateForDatabaseUuid(), keyed
  // by uuid: dates set for "A" and "B" give a dictionary with those two keys.
  return dictionaryForKeyValueDefaultValueWhereArgs(kPropertyName, kPropertyValue, Value(), "propertyArea=?",
                                                    Value::array({Value(kSyncDateArea)}));
}

void VxAdminDataEntity::setNextIdForEntity(uint64_t nextId, const std::string& tableName) {
  // The table name takes the place of the area, so each table has its own counter under the same
  // property name. An empty table name would end up in the area "database", through areaArg().
  updatePropertyPropertyAreaPropertyName(Value(nextId), tableName, "nextModelId");
}

uint64_t VxAdminDataEntity::nextIdForEntity(const std::string& tableName) {
  Value stored = numberPropertyForAreaPropertyName(tableName, "nextModelId");
  // 0 stands for no stored counter, so a caller cannot tell it from a stored 0. NULL is tested
  // along with nil because a row may exist without a value.
  return stored.isNilOrNull() ? 0 : stored.unsignedLongLongValue();
}

}  // namespace JVMB_QUILLA
