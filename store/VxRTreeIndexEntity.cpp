// The R*Tree side table of bounding boxes.
#include "store/VxRTreeIndexEntity.h"

#include <sqlite3.h>

#include "sql/VxKDatabaseManager.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxRTreeIndexEntity, VxEntity, nullptr, nullptr)

VxRTreeIndexEntity::VxRTreeIndexEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager,
                                       VxDatabase* database)
    : VxEntity(std::move(tableName), std::move(databaseManager), database) {
  _updateFields.reserve(10);
  addFieldWithType(VxModelId, kIntegerPrimaryKey);
  addRTreeMinFieldNameMaxFieldName(RTreeMinLatitude, RTreeMaxLatitude);
  addRTreeMinFieldNameMaxFieldName(RTreeMinLongitude, RTreeMaxLongitude);
  setCanCreateModels(false);
}
VxRTreeIndexEntity::~VxRTreeIndexEntity() = default;

// ----- entries --------------------------------------------------------------------------

// YES when entries may be written: an id and a writable connection.
static bool canWriteEntry(const Ref<VxKDatabaseManager>& db, const Value& modelId) {
  return !modelId.isNilOrNull() && db && !db->readOnly();
}

void VxRTreeIndexEntity::updateRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(
    const Value& modelId, double minLatitude, double maxLatitude, double minLongitude, double maxLongitude) {
  if (!canWriteEntry(databaseMgr(), modelId)) return;
  executeUpdateWithArgs(sqlForUpdateOf(_updateFields),
                        Value::array({minLatitude, maxLatitude, minLongitude, maxLongitude, modelId}));
}

void VxRTreeIndexEntity::createRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitudeScaleFactor(
    const Value& modelId, double minLatitude, double maxLatitude, double minLongitude, double maxLongitude,
    int64_t scaleFactor) {
  if (!canWriteEntry(databaseMgr(), modelId)) return;
  // The scale factor is the minimum and the maximum of a third dimension. With only the two
  // default pairs the insert has five marks, so the write fails and stores nothing.
  executeUpdateWithArgs(persistModelSql(), Value::array({modelId, minLatitude, maxLatitude, minLongitude, maxLongitude,
                                                         scaleFactor, scaleFactor}));
}

void VxRTreeIndexEntity::createRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(
    const Value& modelId, double minLatitude, double maxLatitude, double minLongitude, double maxLongitude) {
  if (!canWriteEntry(databaseMgr(), modelId)) return;
  // Written that way round, a NaN bound fails the test too.
  if (!(maxLatitude >= minLatitude) || !(maxLongitude >= minLongitude)) return;
  executeUpdateWithArgs(persistModelSql(),
                        Value::array({modelId, minLatitude, maxLatitude, minLongitude, maxLongitude}));
}

// ----- table ----------------------------------------------------------------------------

bool VxRTreeIndexEntity::createTableIfMissing() {
  const Ref<VxKDatabaseManager>& db = databaseMgr();
  if (!db) return false;
  std::string sql = "create virtual table " + tableName() + " using rtree(";
  bool first = true;
  for (const auto& def : fieldDefs()) {
    sql += first ? "" : ", ";
    sql += def->fieldName() + " " + stringForSqlType(def->fieldType()).value_or("");
    first = false;
  }
  sql += ")";
  // No "if not exists": the answer is NO when the table is there already (or the connection
  // is read-only), and the table is left as it is.
  int rc = SQLITE_ERROR;
  try {
    platform::MutexLock hold(db->databaseLock());
    if (db->db()) rc = sqlite3_exec(db->db(), sql.c_str(), nullptr, nullptr, nullptr);
  } catch (...) {
    (void)_logErrors();
    rc = SQLITE_ERROR;
  }
  return rc == SQLITE_OK;
}

void VxRTreeIndexEntity::addRTreeMinFieldNameMaxFieldName(const std::string& minField, const std::string& maxField) {
  if (minField.empty() || maxField.empty()) return;
  addFieldWithType(minField, kDecimal);
  addFieldWithType(maxField, kDecimal);
  _updateFields.push_back(minField);
  _updateFields.push_back(maxField);
}

}  // namespace JVMB_QUILLA
