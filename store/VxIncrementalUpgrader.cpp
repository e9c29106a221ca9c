// The incremental schema upgrader.
#include "store/VxIncrementalUpgrader.h"

#include "platform/Class.h"

#include "sql/VxKDatabaseManager.h"
#include "store/VxEntity.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxIncrementalUpgrader, platform::Object, nullptr, nullptr)

VxIncrementalUpgrader::VxIncrementalUpgrader(std::string databaseDirectoryPath)
    : m_databasePath(std::move(databaseDirectoryPath)) {}
VxIncrementalUpgrader::~VxIncrementalUpgrader() = default;  // TODO(upgrader)
void VxIncrementalUpgrader::setUpgradingFromMajorVersionMinorVersion(int64_t major, int64_t minor) {
  m_upgradingFromMajorVersion = major;
  m_upgradingFromMinorVersion = minor;
}
void VxIncrementalUpgrader::readVersionNumbers() {}
bool VxIncrementalUpgrader::incrementalSchemaUpgrade() { return false; }
void VxIncrementalUpgrader::incrementalDataUpgradeForDatabase(VxDatabase*) {}
Ref<VxKDatabaseManager> VxIncrementalUpgrader::dbMgrForDatabaseName(const std::string&) { return nullptr; }  // TODO(upgrader)
void VxIncrementalUpgrader::incrementalAddFieldToDatabaseForEntityDefaultValue(const std::string&, const std::string&,
                                                                               VxEntity*, const Value&) {
  // TODO(upgrader)
}
void VxIncrementalUpgrader::close() {}  // TODO(upgrader)

}  // namespace JVMB_QUILLA
