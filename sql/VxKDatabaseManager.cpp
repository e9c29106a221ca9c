#include "sql/VxKDatabaseManager.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/Exception.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;
using platform::ValueArray;

QUILLAN_DEFINE_CLASS(VxKDatabaseManager, platform::Object, nullptr, nullptr)

namespace {

std::atomic<VxKDatabaseManager::SleepFunction> gSleep{nullptr};

// Steps a fixed statement to its end (a pragma may answer a row per page it frees);
// results are ignored.
void runToEnd(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && st) {
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
  }
  sqlite3_finalize(st);
}

int busyHandler(void*, int count) {
  int64_t micros = VxKDatabaseManager::busyHandlerSleepMicros(count);
  if (micros < 0) return 0;
  VxKDatabaseManager::sleepMicros(static_cast<uint64_t>(micros));
  return 1;
}

// Opens `path` with `flags`; null when the engine refuses (its handle closed).
sqlite3* openConnection(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(db);  // a failed open still hands back a handle
    return nullptr;
  }
  sqlite3_busy_handler(db, busyHandler, nullptr);
  return db;
}

}  // namespace

// Life cycle

VxKDatabaseManager::VxKDatabaseManager(const std::string& path) : _databasePath(path) {
  // TODO(connection maintenance): the class-wide first instance.
}

VxKDatabaseManager::~VxKDatabaseManager() {
  if (_db) close();
}

bool VxKDatabaseManager::openAsReadOnlyAttemptJournalCleanup(bool readOnly, bool attemptJournalCleanup) {
  std::lock_guard<platform::RecursiveLock> hold(_dbLock);
  if (_db) return false;  // already open
  if (readOnly) {
    _readOnly = true;  // set for good, also when the open fails
    if (attemptJournalCleanup) cleanUpJournal();
  }
  sqlite3* db = openConnection(_databasePath, readOnly ? SQLITE_OPEN_READONLY
                                                       : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db) return false;
  _db = db;
  if (!readOnly) {
    runPragma("pragma auto_vacuum=incremental");
    runPragma("pragma journal_mode=persist");
    runPragma("pragma journal_size_limit=5000000");
  }
  return true;
}

bool VxKDatabaseManager::openAsReadOnly(bool readOnly) {
  return openAsReadOnlyAttemptJournalCleanup(readOnly, true);
}

void VxKDatabaseManager::cleanUpJournal() {
  struct stat st;
  if (::stat((_databasePath + "-journal").c_str(), &st) != 0) return;
  sqlite3* db = openConnection(_databasePath, SQLITE_OPEN_READWRITE);
  if (!db) return;
  runToEnd(db, "pragma journal_mode=delete");
  runToEnd(db, "pragma incremental_vacuum(2)");
  sqlite3_close(db);
}

void VxKDatabaseManager::runPragma(const char* sql) {
  if (_db) runToEnd(_db, sql);
}

void VxKDatabaseManager::close() {
  if (!_db) return;
  waitForBackgroundWriteQueue();
  finalizePreparedStatements();
  // Unprepared now; made again (and prepared once) on the next use. Letting go of them
  // also ends the references they hold to this manager.
  _commitSql = nullptr;
  _beginTransactionSql = nullptr;
  if (!_readOnly) {
    runPragma("pragma journal_mode=delete");
    runPragma("pragma incremental_vacuum(1000)");
  }
  // The engine answers busy while a statement of the connection is unfinalized (a result
  // set left open); wait a bounded time for its owner, then close when it is finalized.
  for (int64_t retries = 0; sqlite3_close(_db) == SQLITE_BUSY; ++retries) {
    if (retries >= busyRetryLimit()) {
      raiseIfThrowing("VxKDatabaseManager", "Database cannot close - still busy.");
      sqlite3_close_v2(_db);
      break;
    }
    sleepMicros(20000);
  }
  _db = nullptr;
}

Ref<VxKDatabaseManager> VxKDatabaseManager::firstInstance() {
  return nullptr;  // TODO(connection maintenance)
}

Ref<VxKDatabaseManager> VxKDatabaseManager::newInstance() {
  return nullptr;  // TODO(connection maintenance)
}

// Diagnostics

// TODO(connection maintenance): diagnostics answer their empty values.
void VxKDatabaseManager::setLogErrorsEnabled(bool) {}
bool VxKDatabaseManager::logErrors() const { return false; }
int64_t VxKDatabaseManager::lastErrorCode() const { return 0; }
bool VxKDatabaseManager::hadError() const { return false; }
std::string VxKDatabaseManager::lastErrorMessage() const { return ""; }
uint64_t VxKDatabaseManager::lastInsertRowId() { return 0; }
std::string VxKDatabaseManager::sqliteLibVersion() { return ""; }
std::string VxKDatabaseManager::pathForQueryLog() { return ""; }

// Busy waits

int64_t VxKDatabaseManager::busyHandlerSleepMicros(int count) {
  if (count < 0 || count > 19) return -1;
  return count + (int64_t{1} << count) + 1;
}

VxKDatabaseManager::SleepFunction VxKDatabaseManager::setSleepFunction(SleepFunction sleep) {
  return gSleep.exchange(sleep);
}

void VxKDatabaseManager::sleepMicros(uint64_t micros) {
  if (SleepFunction sleep = gSleep.load()) {
    sleep(micros);
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
  }
}

int64_t VxKDatabaseManager::busyRetryLimit() const {
  int64_t timeout = busyRetryTimeout();
  return timeout > 0 ? timeout : kDefaultBusyRetryLimit;
}

void VxKDatabaseManager::raiseIfThrowing(const char* name, const std::string& reason) const {
  if (_throwExceptionOnError) throw platform::Exception(name, reason);
}

// Statements

bool VxKDatabaseManager::updateWithArgs(const VxKSqlSource& sql, const Value& args) {
  Ref<VxKPreparedSql> statement = sql.statementOn(Ref<VxKDatabaseManager>(this));
  return statement && statement->updateWithArgs(args);
}

bool VxKDatabaseManager::updateVarArgs(const VxKSqlSource& sql, const ValueArray& varArgs) {
  Ref<VxKPreparedSql> statement = sql.statementOn(Ref<VxKDatabaseManager>(this));
  return statement && statement->updateWithArgs(statement->gatherArgsFromVarArgs(varArgs));
}

Ref<VxKResultSet> VxKDatabaseManager::queryWithArgs(const VxKSqlSource& sql, const Value& args) {
  if (args.isNil()) return nullptr;
  Ref<VxKPreparedSql> statement = sql.statementOn(Ref<VxKDatabaseManager>(this));
  return statement ? statement->queryWithArgs(args) : nullptr;
}

Ref<VxKResultSet> VxKDatabaseManager::queryVarArgs(const VxKSqlSource& sql, const ValueArray& varArgs) {
  Ref<VxKPreparedSql> statement = sql.statementOn(Ref<VxKDatabaseManager>(this));
  return statement ? statement->queryWithArgs(statement->gatherArgsFromVarArgs(varArgs)) : nullptr;
}

Value VxKDatabaseManager::gatherVarArgs(const VxKSqlSource& sql, const ValueArray& varArgs) {
  return VxKPreparedSql::gatherArgsForSqlVarArgs(sql, varArgs);
}

Ref<VxKPreparedSql> VxKDatabaseManager::commitSql() {
  if (!_commitSql) _commitSql = platform::makeRef<VxKPreparedSql>(Ref<VxKDatabaseManager>(this), "COMMIT TRANSACTION", true);
  return _commitSql;
}

Ref<VxKPreparedSql> VxKDatabaseManager::beginTransactionSql() {
  if (!_beginTransactionSql) {
    _beginTransactionSql = platform::makeRef<VxKPreparedSql>(Ref<VxKDatabaseManager>(this), "BEGIN TRANSACTION", true);
  }
  return _beginTransactionSql;
}

void VxKDatabaseManager::registerPreparedStatement(const Ref<VxKPreparedSql>& sql) {
  if (!sql) return;
  std::lock_guard<platform::SpinLock> hold(_registryLock);
  _preparedStatements.insert(sql);
}

void VxKDatabaseManager::unregisterPreparedStatement(const Ref<VxKPreparedSql>& sql) {
  if (!sql) return;
  decltype(_preparedStatements)::node_type gone;
  {
    std::lock_guard<platform::SpinLock> hold(_registryLock);
    gone = _preparedStatements.extract(sql);
  }
  // `gone` lets go of the statement here, outside the spin lock.
}

void VxKDatabaseManager::finalizePreparedStatements() {
  std::lock_guard<platform::RecursiveLock> hold(_dbLock);
  decltype(_preparedStatements) registered;
  {
    std::lock_guard<platform::SpinLock> spin(_registryLock);
    registered.swap(_preparedStatements);
  }
  for (const Ref<VxKPreparedSql>& sql : registered) sql->finalizeSqlNoLock();
}

int VxKDatabaseManager::bindObjectToColumnInStatement(const Value& value, int64_t column,
                                                      sqlite3_stmt* statement) {
  if (!statement) return SQLITE_OK;
  int i = static_cast<int>(column);
  switch (value.kind()) {
    case Value::Kind::Text:
      return sqlite3_bind_text(statement, i, value.text().c_str(), -1, SQLITE_STATIC);
    case Value::Kind::Bool:
      return sqlite3_bind_int64(statement, i, value.boolValue() ? 1 : 0);
    case Value::Kind::Int:
      return sqlite3_bind_int64(statement, i, value.longLongValue());
    case Value::Kind::UInt:
      return sqlite3_bind_int64(statement, i, static_cast<sqlite3_int64>(value.unsignedLongLongValue()));
    case Value::Kind::Double:
      return sqlite3_bind_double(statement, i, value.doubleValue());
    case Value::Kind::Nil:
    case Value::Kind::Null:
      return sqlite3_bind_null(statement, i);
    case Value::Kind::Date:
      return sqlite3_bind_double(statement, i, value.date().timeIntervalSinceReferenceDate());
    case Value::Kind::Data: {
      // An empty buffer binds an empty blob, not NULL.
      static const uint8_t kEmpty = 0;
      const platform::Bytes& bytes = value.bytes();
      return sqlite3_bind_blob64(statement, i, bytes.empty() ? &kEmpty : bytes.data(), bytes.size(),
                                 SQLITE_STATIC);
    }
    default:
      // Any other value binds the text of its description, copied.
      return sqlite3_bind_text64(statement, i, value.description().c_str(), value.description().size(),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
  }
}

// TODO(connection maintenance): transactions, settings and maintenance answer their failure values.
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
void VxKDatabaseManager::runSettingStatements(const Ref<VxKPreparedSql>&, const Ref<VxKPreparedSql>&) {}

}  // namespace JVMB_QUILLA
