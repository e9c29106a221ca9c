#include "sql/VxKDatabaseManager.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxKDatabaseManager, platform::Object, nullptr, nullptr)

// TODO(connection core): every member below answers its failure value.
VxKDatabaseManager::VxKDatabaseManager(const std::string& path) : _databasePath(path) {}
VxKDatabaseManager::~VxKDatabaseManager() = default;
bool VxKDatabaseManager::openAsReadOnlyAttemptJournalCleanup(bool, bool) { return false; }
bool VxKDatabaseManager::openAsReadOnly(bool readOnly) {
  return openAsReadOnlyAttemptJournalCleanup(readOnly, true);
}
void VxKDatabaseManager::close() { waitForBackgroundWriteQueue(); }
Ref<VxKDatabaseManager> VxKDatabaseManager::firstInstance() { return nullptr; }
Ref<VxKDatabaseManager> VxKDatabaseManager::newInstance() { return nullptr; }
void VxKDatabaseManager::setLogErrorsEnabled(bool) {}
bool VxKDatabaseManager::logErrors() const { return false; }
int64_t VxKDatabaseManager::lastErrorCode() const { return 0; }
bool VxKDatabaseManager::hadError() const { return false; }
std::string VxKDatabaseManager::lastErrorMessage() const { return ""; }
uint64_t VxKDatabaseManager::lastInsertRowId() { return 0; }
std::string VxKDatabaseManager::sqliteLibVersion() { return ""; }
std::string VxKDatabaseManager::pathForQueryLog() { return ""; }
bool VxKDatabaseManager::updateWithArgs(const VxKSqlSource&, const Value&) { return false; }
Ref<VxKResultSet> VxKDatabaseManager::queryWithArgs(const VxKSqlSource&, const Value&) { return nullptr; }
bool VxKDatabaseManager::updateVarArgs(const VxKSqlSource&, const platform::ValueArray&) { return false; }
Ref<VxKResultSet> VxKDatabaseManager::queryVarArgs(const VxKSqlSource&, const platform::ValueArray&) {
  return nullptr;
}
Value VxKDatabaseManager::gatherVarArgs(const VxKSqlSource&, const platform::ValueArray&) { return {}; }
Ref<VxKPreparedSql> VxKDatabaseManager::commitSql() { return nullptr; }
Ref<VxKPreparedSql> VxKDatabaseManager::beginTransactionSql() { return nullptr; }
void VxKDatabaseManager::registerPreparedStatement(const Ref<VxKPreparedSql>&) {}
void VxKDatabaseManager::unregisterPreparedStatement(const Ref<VxKPreparedSql>&) {}
void VxKDatabaseManager::finalizePreparedStatements() {}
int VxKDatabaseManager::bindObjectToColumnInStatement(const Value&, int64_t, sqlite3_stmt*) { return 21; }
bool VxKDatabaseManager::beginTransaction() { return false; }
bool VxKDatabaseManager::beginDeferredTransaction() { return false; }
bool VxKDatabaseManager::commit() { return false; }
bool VxKDatabaseManager::commitAndBeginNewTransaction() { return false; }
bool VxKDatabaseManager::rollback() { return false; }
int64_t VxKDatabaseManager::synchronicity() { return -1; }
void VxKDatabaseManager::setSynchronicity(int64_t) {}
void VxKDatabaseManager::setLockingModeToExclusive(bool) {}
void VxKDatabaseManager::analyze() {}
void VxKDatabaseManager::vacuum() {}
bool VxKDatabaseManager::passesIntegrityCheck() { return false; }
bool VxKDatabaseManager::goodConnection() { return false; }
std::optional<std::vector<std::string>> VxKDatabaseManager::columnsForTable(const std::string&) {
  return std::nullopt;
}
bool VxKDatabaseManager::createIndexOnTableColumnName(const std::string&, const std::string&) { return false; }
bool VxKDatabaseManager::createIndexOnTableColumnNamesNamed(const std::string&, const std::vector<std::string>&,
                                                            const std::optional<std::string>&) {
  return false;
}
int64_t VxKDatabaseManager::busyHandlerSleepMicros(int) { return -1; }
VxKDatabaseManager::SleepFunction VxKDatabaseManager::setSleepFunction(SleepFunction) { return nullptr; }
void VxKDatabaseManager::sleepMicros(uint64_t) {}
int64_t VxKDatabaseManager::busyRetryLimit() const { return kDefaultBusyRetryLimit; }
void VxKDatabaseManager::cleanUpJournal() {}
void VxKDatabaseManager::runPragma(const char*) {}
void VxKDatabaseManager::runSettingStatements(const Ref<VxKPreparedSql>&, const Ref<VxKPreparedSql>&) {}
void VxKDatabaseManager::raiseIfThrowing(const char*, const std::string&) const {}

}  // namespace JVMB_QUILLA
