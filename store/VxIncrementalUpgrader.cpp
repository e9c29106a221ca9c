// The incremental schema upgrader.
#include "store/VxIncrementalUpgrader.h"

#include <exception>

#include "platform/Class.h"
#include "platform/Path.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxEntity.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxIncrementalUpgrader, platform::Object, nullptr, nullptr)

VxIncrementalUpgrader::VxIncrementalUpgrader(std::string databaseDirectoryPath)
    : m_databasePath(std::move(databaseDirectoryPath)) {}

VxIncrementalUpgrader::~VxIncrementalUpgrader() { close(); }

void VxIncrementalUpgrader::setUpgradingFromMajorVersionMinorVersion(int64_t major, int64_t minor) {
  m_upgradingFromMajorVersion = major;
  m_upgradingFromMinorVersion = minor;
}

void VxIncrementalUpgrader::readVersionNumbers() {}

bool VxIncrementalUpgrader::incrementalSchemaUpgrade() { return false; }

void VxIncrementalUpgrader::incrementalDataUpgradeForDatabase(VxDatabase*) {}

Ref<VxKDatabaseManager> VxIncrementalUpgrader::dbMgrForDatabaseName(const std::string& name) {
  if (name.empty()) return nullptr;
  if (m_databaseManager && name == m_databaseName) return m_databaseManager;
  close();
  m_databaseName = name;
  auto manager = platform::makeRef<VxKDatabaseManager>(platform::Path::appendingPathComponent(m_databasePath, name));
  // A writable open creates a missing file and sets the file's pragmas.
  if (!manager->openAsReadOnly(false)) {
    m_databaseName.clear();
    return nullptr;
  }
  m_databaseManager = manager;
  return m_databaseManager;
}

void VxIncrementalUpgrader::incrementalAddFieldToDatabaseForEntityDefaultValue(const std::string& field,
                                                                               const std::string& databaseName,
                                                                               VxEntity* entity,
                                                                               const Value& defaultValue) {
  try {
    Ref<VxKDatabaseManager> db = dbMgrForDatabaseName(databaseName);
    if (!db || !entity) return;
    const std::string& table = entity->tableName();
    std::string type = VxEntity::stringForSqlType(entity->typeForField(field)).value_or("");
    platform::MutexLock hold(db->databaseLock());
    // The default fills the rows only when this call added the column: a second run of
    // the same step (the column already there, "alter table" failing) keeps the values
    // the rows hold by now.
    bool added = db->update("alter table " + table + " add " + field + " " + type);
    if (added && !defaultValue.isNil()) {
      (void)db->updateWithArgs("update " + table + " set " + field + "=?", Value::array({defaultValue}));
    }
    if (entity->hasIndexForField(field)) {
      (void)db->update("create index if not exists " + table + "_" + field + "_index on " + table + "(" + field + ")");
    }
  } catch (const std::exception&) {
    // Dropped: the steps after the failure are skipped, nothing is reported.
  }
}

void VxIncrementalUpgrader::close() {
  if (m_databaseManager) m_databaseManager->close();
  m_databaseManager = nullptr;
  m_databaseName.clear();
}

}  // namespace JVMB_QUILLA
