/*
 * Owns one SQLite handle and runs statements, transactions and settings on it. Calls turn their
 * SQL source into a statement on this connection, and that statement does the binding and
 * stepping. Transaction state and the column cache are used under _dbLock, which nested calls take
 * again on the same thread, so it has to be recursive. The registry of prepared statements has its
 * own lock, taken inside _dbLock where both are held. Closing drains the background queue,
 * finalizes the statements and only then closes the handle.
 */
#include "sql/VxKDatabaseManager.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/Exception.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;
using platform::ValueArray;

QUILLAN_DEFINE_CLASS(VxKDatabaseManager, platform::Object, nullptr, nullptr)

namespace {

// Null means a real sleep. This and the logging switch below are shared by every manager of the
// process.
std::atomic<VxKDatabaseManager::SleepFunction> gSleep{nullptr};
std::atomic<bool> gLogErrorsEnabled{false};

// The first manager of the process and its path, kept for good.
struct FirstInstance {
  platform::Mutex mutex;
  Ref<VxKDatabaseManager> manager GUARDED_BY(mutex);
  std::optional<std::string> path GUARDED_BY(mutex);
};
FirstInstance& firstInstanceState() {
  static FirstInstance* state = new FirstInstance;  // never destroyed: outlives every manager
  return *state;
}

// Steps a fixed statement to its end (a pragma may answer a row per page it frees);
// results are ignored.
void runToEnd(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  // A failed prepare leaves `st` null, which sqlite3_finalize accepts as a no-op, so failure needs
  // no branch of its own.
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && st) {
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
  }
  sqlite3_finalize(st);
}

// SQLite passes the number of earlier calls for the same lock. An answer of 0 makes it give up
// with SQLITE_BUSY, and 1 makes it try again.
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
  FirstInstance& first = firstInstanceState();
  platform::MutexLock hold(first.mutex);
  // The path, not the manager, marks that a first instance exists. Later managers leave both as
  // they are, whatever their own path.
  if (!first.path) {
    first.path = path;
    first.manager = Ref<VxKDatabaseManager>(this);  // made with makeRef, so this is safe
  }
}

VxKDatabaseManager::~VxKDatabaseManager() {
  if (_db) {
    // An exception leaving a destructor would end the process, so a raise from close() has to stop
    // here.
    try {
      close();
    } catch (const platform::Exception&) {
      // A throwing manager that cannot close: the engine closes once its statements are gone.
      sqlite3_close_v2(_db);
      _db = nullptr;
    }
  }
  releaseOwnedStatements();  // made while closed, or left by a close that raised
}

bool VxKDatabaseManager::openAsReadOnlyAttemptJournalCleanup(bool readOnly, bool attemptJournalCleanup) {
  platform::MutexLock hold(_dbLock);
  // False here does not mean the connection is unusable, only that this call did not open it.
  if (_db) return false;  // already open
  if (readOnly) {
    _readOnly = true;  // set for good, also when the open fails
    // Done before the read-only open, because a read-only connection cannot roll back a journal
    // left by an interrupted write.
    if (attemptJournalCleanup) cleanUpJournal();
  }
  sqlite3* db =
      openConnection(_databasePath, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db) return false;
  // Set only after a successful open, so a failed one leaves the manager closed and the open can
  // be tried again.
  _db = db;
  if (!readOnly) {
    runPragma("pragma auto_vacuum=incremental");
    runPragma("pragma journal_mode=persist");
    runPragma("pragma journal_size_limit=5000000");
  }
  return true;
}

bool VxKDatabaseManager::openAsReadOnly(bool readOnly) { return openAsReadOnlyAttemptJournalCleanup(readOnly, true); }

void VxKDatabaseManager::cleanUpJournal() {
  struct stat st;
  if (::stat((_databasePath + "-journal").c_str(), &st) != 0) return;
  // Opened without SQLITE_OPEN_CREATE, so a journal without its database does not bring an empty
  // database into being.
  sqlite3* db = openConnection(_databasePath, SQLITE_OPEN_READWRITE);
  if (!db) return;
  // The writable connection lets SQLite roll a leftover journal back into the database; delete
  // mode then removes the journal file.
  runToEnd(db, "pragma journal_mode=delete");
  runToEnd(db, "pragma incremental_vacuum(2)");
  sqlite3_close(db);
}

void VxKDatabaseManager::runPragma(const char* sql) {
  if (_db) runToEnd(_db, sql);
}

void VxKDatabaseManager::close() {
  if (!_db) return;
  // Queued writes still need the handle and their statements, so they finish first. _dbLock is not
  // held while waiting, as a queued write that needs it would then block for good.
  waitForBackgroundWriteQueue();
  finalizePreparedStatements();
  releaseOwnedStatements();  // unprepared now; made again (and prepared once) on the next use
  // A read-only connection cannot change the journal or free pages. The vacuum gives back up to
  // 1000 free pages.
  if (!_readOnly) {
    runPragma("pragma journal_mode=delete");
    runPragma("pragma incremental_vacuum(1000)");
  }
  // The engine answers busy while a statement of the connection is unfinalized (a result
  // set left open); wait a bounded time for its owner, then close when it is finalized.
  for (int64_t retries = 0; sqlite3_close(_db) == SQLITE_BUSY; ++retries) {
    // With a limit of 50 there are 51 tries to close and 50 sleeps of 20 ms, about one second in
    // all.
    if (retries >= busyRetryLimit()) {
      // When this raises, _db stays set, and the destructor then takes its sqlite3_close_v2 path.
      raiseIfThrowing("VxKDatabaseManager", "Database cannot close - still busy.");
      // The engine keeps the handle alive until its last statement is finalized, so an open result
      // set does not lose its connection under it.
      sqlite3_close_v2(_db);
      break;
    }
    sleepMicros(20000);
  }
  _db = nullptr;
}

Ref<VxKDatabaseManager> VxKDatabaseManager::firstInstance() {
  FirstInstance& first = firstInstanceState();
  platform::MutexLock hold(first.mutex);
  return first.manager;
}

Ref<VxKDatabaseManager> VxKDatabaseManager::newInstance() {
  std::optional<std::string> path;
  {
    FirstInstance& first = firstInstanceState();
    platform::MutexLock hold(first.mutex);
    path = first.path;
  }
  // Made outside the lock: the constructor takes the same mutex and would block on it. Without a
  // first path there is nothing to copy, and the answer is null.
  return path ? platform::makeRef<VxKDatabaseManager>(*path) : nullptr;
}

void VxKDatabaseManager::resetFirstInstanceForTesting() {
  Ref<VxKDatabaseManager> manager;
  {
    FirstInstance& first = firstInstanceState();
    platform::MutexLock hold(first.mutex);
    manager = std::move(first.manager);
    // With the path gone, the next manager constructed becomes the first instance.
    first.path.reset();
  }
  // `manager` goes outside the lock: its release may close it.
}

// Diagnostics

void VxKDatabaseManager::setLogErrorsEnabled(bool enabled) { gLogErrorsEnabled.store(enabled); }

// A count of 99 still logs and 100 does not, which bounds the log of a connection that keeps
// failing.
bool VxKDatabaseManager::logErrors() const { return gLogErrorsEnabled.load() && sqlErrorCount() <= 99; }

// A closed manager answers SQLITE_OK, so hadError() is false for it.
int64_t VxKDatabaseManager::lastErrorCode() const { return _db ? sqlite3_errcode(_db) : SQLITE_OK; }

bool VxKDatabaseManager::hadError() const { return lastErrorCode() != 0; }

std::string VxKDatabaseManager::lastErrorMessage() const {
  // The engine owns the message and may overwrite it on its next call; the returned string is a
  // copy.
  return _db ? sqlite3_errmsg(_db) : sqlite3_errstr(SQLITE_OK);
}

// The row id belongs to the whole connection, so an insert on another thread since the caller's
// own insert replaces it. The answer is 0 when closed or before the first insert.
uint64_t VxKDatabaseManager::lastInsertRowId() {
  platform::MutexLock hold(_dbLock);
  return _db ? static_cast<uint64_t>(sqlite3_last_insert_rowid(_db)) : 0;
}

std::string VxKDatabaseManager::sqliteLibVersion() { return sqlite3_libversion(); }

std::string VxKDatabaseManager::pathForQueryLog() {
  // Counted before use, so the first name is 000001. For a database file main.db the third call
  // ends in "main.db/000003.plist".
  const uint64_t queryCount = ++_queryCount;
  std::string name = _databasePath;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  // A path of "/" alone is left whole, since cutting after its slash would leave an empty name.
  if (size_t slash = name.rfind('/'); slash != std::string::npos && name.size() > 1) name.erase(0, slash + 1);
  char count[32];
  std::snprintf(count, sizeof count, "%06llu", static_cast<unsigned long long>(queryCount));
  return "/tmp/vxtest/" + name + "/" + count + ".plist";
}

// Busy waits

int64_t VxKDatabaseManager::busyHandlerSleepMicros(int count) {
  // The upper bound also ends the waiting: after twenty sleeps the handler gives up.
  if (count < 0 || count > 19) return -1;
  // The wait roughly doubles: count 0 gives 2 microseconds, 10 gives 1035 and 19 gives 524308. All
  // twenty together come to about 1.05 seconds.
  return count + (int64_t{1} << count) + 1;
}

VxKDatabaseManager::SleepFunction VxKDatabaseManager::setSleepFunction(SleepFunction sleep) {
  // Answers the previous function, so a test can put it back; null returns to real sleeping.
  return gSleep.exchange(sleep);
}

void VxKDatabaseManager::sleepMicros(uint64_t micros) {
  // Loaded once into a local, so a swap on another thread cannot make it null between the test and
  // the call.
  if (SleepFunction sleep = gSleep.load()) {
    sleep(micros);
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
  }
}

int64_t VxKDatabaseManager::busyRetryLimit() const {
  // A timeout of zero or less selects the default limit, so it does not switch retrying off.
  int64_t timeout = busyRetryTimeout();
  return timeout > 0 ? timeout : kDefaultBusyRetryLimit;
}

void VxKDatabaseManager::raiseIfThrowing(const char* name, const std::string& reason) const {
  // Returns normally on a manager that does not throw, so the caller needs its own way to go on
  // after this call.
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
  // Nil arguments are refused; a query without placeholders is called with an empty array instead.
  if (args.isNil()) return nullptr;
  Ref<VxKPreparedSql> statement = sql.statementOn(Ref<VxKDatabaseManager>(this));
  return statement ? statement->queryWithArgs(args) : nullptr;
}

Ref<VxKResultSet> VxKDatabaseManager::queryVarArgs(const VxKSqlSource& sql, const ValueArray& varArgs) {
  Ref<VxKPreparedSql> statement = sql.statementOn(Ref<VxKDatabaseManager>(this));
  return statement ? statement->queryWithArgs(statement->gatherArgsFromVarArgs(varArgs)) : nullptr;
}

Value VxKDatabaseManager::gatherVarArgs(const VxKSqlSource& sql, const ValueArray& varArgs) {
  // One value per argument of the statement: a "#?" takes one list.
  if (!sql.isText() && sql.statement()) return sql.statement()->gatherArgsFromVarArgs(varArgs);
  // Text has no statement to ask for its argument count, so the placeholders are worked out from
  // the SQL itself.
  return VxKPreparedSql::gatherArgsForSqlVarArgs(sql, varArgs);
}

Ref<VxKPreparedSql> VxKDatabaseManager::commitSql() {
  platform::MutexLock hold(_dbLock);
  // Made on first use under the lock, so two threads cannot each make one.
  // releaseOwnedStatements() drops it, and the next call makes another.
  if (!_commitSql) _commitSql = Ref<VxKPreparedSql>(new VxKPreparedSql(this, "COMMIT TRANSACTION"));
  return _commitSql;
}

Ref<VxKPreparedSql> VxKDatabaseManager::beginTransactionSql() {
  platform::MutexLock hold(_dbLock);
  if (!_beginTransactionSql) _beginTransactionSql = Ref<VxKPreparedSql>(new VxKPreparedSql(this, "BEGIN TRANSACTION"));
  return _beginTransactionSql;
}

void VxKDatabaseManager::releaseOwnedStatements() {
  // Declared outside the locked block so that the last references go only after _dbLock is
  // released.
  Ref<VxKPreparedSql> commit, begin;
  {
    platform::MutexLock hold(_dbLock);
    // Moving out leaves the members null, which is what makes commitSql() and
    // beginTransactionSql() create new statements later.
    commit = std::move(_commitSql);
    begin = std::move(_beginTransactionSql);
    // A holder elsewhere keeps a statement that answers its failures from here on.
    if (commit) commit->detachFromConnection();
    if (begin) begin->detachFromConnection();
  }
}

void VxKDatabaseManager::registerPreparedStatement(const Ref<VxKPreparedSql>& sql) {
  if (!sql) return;
  platform::MutexLock hold(_registryLock);
  _preparedStatements.insert(sql);
}

void VxKDatabaseManager::unregisterPreparedStatement(const Ref<VxKPreparedSql>& sql) {
  if (!sql) return;
  decltype(_preparedStatements)::node_type gone;
  {
    platform::MutexLock hold(_registryLock);
    gone = _preparedStatements.extract(sql);
  }
  // `gone` lets go of the statement here, outside the spin lock.
}

void VxKDatabaseManager::finalizePreparedStatements() {
  platform::MutexLock hold(_dbLock);
  decltype(_preparedStatements) registered;
  {
    // The lock order is _dbLock first, then _registryLock; taking them the other way round
    // elsewhere could deadlock. Swapping the set out keeps the spin lock short, and the finalizing
    // below runs without it.
    platform::MutexLock spin(_registryLock);
    registered.swap(_preparedStatements);
  }
  for (const Ref<VxKPreparedSql>& sql : registered) sql->finalizeSqlNoLock();
}

int VxKDatabaseManager::bindObjectToColumnInStatement(const Value& value, int64_t column, sqlite3_stmt* statement) {
  if (!statement) return SQLITE_OK;
  // SQLite counts placeholders from 1, so the first argument has column 1.
  int i = static_cast<int>(column);
  switch (value.kind()) {
    case Value::Kind::Text:
      // SQLITE_STATIC keeps only the pointer, so the value has to stay alive and unchanged until
      // the statement is bound again or finalized. The same holds for data below.
      return sqlite3_bind_text(statement, i, value.text().c_str(), -1, SQLITE_STATIC);
    case Value::Kind::Bool:
      return sqlite3_bind_int64(statement, i, value.boolValue() ? 1 : 0);
    case Value::Kind::Int:
      return sqlite3_bind_int64(statement, i, value.longLongValue());
    case Value::Kind::UInt:
      // SQLite integers are signed, so the bits are kept and the reading may change:
      // 18446744073709551615 is stored as -1, and casting it back restores it.
      return sqlite3_bind_int64(statement, i, static_cast<sqlite3_int64>(value.unsignedLongLongValue()));
    case Value::Kind::Double:
      return sqlite3_bind_double(statement, i, value.doubleValue());
    case Value::Kind::Nil:
    case Value::Kind::Null:
      return sqlite3_bind_null(statement, i);
    case Value::Kind::Date:
      // Dates are stored as a count of seconds, so they compare and sort as numbers in SQL.
      return sqlite3_bind_double(statement, i, value.date().timeIntervalSinceReferenceDate());
    case Value::Kind::Data: {
      // An empty buffer binds an empty blob, not NULL.
      static const uint8_t kEmpty = 0;
      const platform::Bytes& bytes = value.bytes();
      // SQLite takes a null pointer as NULL, and an empty buffer may have one, hence the address
      // of a dummy byte with length 0.
      return sqlite3_bind_blob64(statement, i, bytes.empty() ? &kEmpty : bytes.data(), bytes.size(), SQLITE_STATIC);
    }
    default:
      // Any other value binds the text of its description, copied.
      return sqlite3_bind_text64(statement, i, value.description().c_str(), value.description().size(),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
  }
}

// Transactions

bool VxKDatabaseManager::inTransaction() const {
  platform::MutexLock hold(_dbLock);
  return _inTransaction;
}

void VxKDatabaseManager::setInTransaction(bool v) {
  platform::MutexLock hold(_dbLock);
  _inTransaction = v;
}

uint64_t VxKDatabaseManager::uncommittedUpdates() const {
  platform::MutexLock hold(_dbLock);
  return _uncommittedUpdates;
}

void VxKDatabaseManager::setUncommittedUpdates(uint64_t v) {
  platform::MutexLock hold(_dbLock);
  _uncommittedUpdates = v;
}

VxKResultSet* VxKDatabaseManager::activeResultSet() const {
  platform::MutexLock hold(_dbLock);
  return _activeResultSet;
}

void VxKDatabaseManager::setActiveResultSet(VxKResultSet* rs) {
  platform::MutexLock hold(_dbLock);
  // Only the pointer is kept, which does not hold the result set alive; it has to be cleared
  // before the result set goes.
  _activeResultSet = rs;
}

// SQLite leaves autocommit mode between BEGIN and its end. Asking the engine also catches a
// transaction begun through plain SQL, and one the engine rolled back by itself, which the flag
// would miss.
bool VxKDatabaseManager::engineInTransaction() const { return _db && !sqlite3_get_autocommit(_db); }

bool VxKDatabaseManager::beginTransaction() {
  if (_readOnly) return false;
  platform::MutexLock hold(_dbLock);
  try {
    // SQLite refuses a BEGIN inside an open transaction, so a nested call answers false and leaves
    // the flag as it is.
    bool ok = beginTransactionSql()->updateWithArgs(Value::array());
    if (ok) _inTransaction = true;
    return ok;
  } catch (const platform::Exception&) {
    return false;
  }
}

bool VxKDatabaseManager::beginDeferredTransaction() {
  platform::MutexLock hold(_dbLock);
  // Unlike beginTransaction(), this form runs on a read-only manager too and lets a raise reach
  // the caller.
  bool ok = updateWithArgs("BEGIN DEFERRED TRANSACTION", Value::array());
  if (ok) _inTransaction = true;
  return ok;
}

// The caller holds _dbLock, so the engine check, the commit and the flag changes form one step.
bool VxKDatabaseManager::commitNoLock() {
  if (!engineInTransaction()) {
    // Nothing open in the engine (the flag may have been set by hand): nothing to commit.
    _inTransaction = false;
    return true;
  }
  bool ok = commitSql()->updateWithArgs(Value::array());
  // A failed commit (a deferred constraint, a busy reader) leaves the transaction open.
  _inTransaction = engineInTransaction();
  // After a failed commit the updates are still pending, so the count stays.
  if (ok) _uncommittedUpdates = 0;
  return ok;
}

bool VxKDatabaseManager::commit() {
  if (_readOnly) return false;
  platform::MutexLock hold(_dbLock);
  // Either sign of a transaction is enough to go on: the flag may have been set by hand, and the
  // engine may have been started by plain SQL. Nothing open counts as success.
  if (!_inTransaction && !engineInTransaction()) return true;
  try {
    return commitNoLock();
  } catch (const platform::Exception&) {
    return false;  // flags unchanged
  }
}

bool VxKDatabaseManager::commitAndBeginNewTransaction() {
  if (_readOnly) return false;
  platform::MutexLock hold(_dbLock);
  try {
    // When the commit fails the old transaction is still open and a BEGIN would be refused, so the
    // new one is not tried.
    if ((_inTransaction || engineInTransaction()) && !commitNoLock()) return false;
    bool ok = beginTransactionSql()->updateWithArgs(Value::array());
    if (ok) {
      _inTransaction = true;
      _uncommittedUpdates = 0;
    }
    return ok;
  } catch (const platform::Exception&) {
    return false;
  }
}

bool VxKDatabaseManager::rollback() {
  platform::MutexLock hold(_dbLock);
  bool ok = updateWithArgs("ROLLBACK TRANSACTION", Value::array());
  // SQLite refuses a rollback when no transaction is open; the flag and count then stay as they
  // were.
  if (ok) {
    _inTransaction = false;
    _uncommittedUpdates = 0;
  }
  return ok;
}

// Settings

void VxKDatabaseManager::runSettingStatements(const Ref<VxKPreparedSql>& pragma,
                                              const Ref<VxKPreparedSql>& incrementalVacuum) {
  // Held over the whole sequence, so another thread that takes this lock cannot slip an update
  // between the commit and the new transaction.
  platform::MutexLock hold(_dbLock);
  try {
    // SQLite does not change the synchronous level inside a transaction, so an open one is
    // committed first and a new one begun at the end. Callers should expect their pending updates
    // to be committed by a settings change.
    bool inside = _inTransaction;
    // Some pragmas answer a row, which counts as a failed update: results are ignored.
    if (inside) (void)commitSql()->updateWithArgs(Value::array());
    (void)pragma->updateWithArgs(Value::array());
    if (incrementalVacuum) (void)incrementalVacuum->updateWithArgs(Value::array());
    if (inside) {
      (void)beginTransactionSql()->updateWithArgs(Value::array());
      _uncommittedUpdates = 0;
    }
  } catch (const platform::Exception&) {
  }
}

int64_t VxKDatabaseManager::synchronicity() { return intForQuery("PRAGMA synchronous"); }

void VxKDatabaseManager::setSynchronicity(int64_t level) {
  if (_readOnly) return;
  static const char* const kPragmas[] = {"PRAGMA synchronous=OFF", "PRAGMA synchronous=NORMAL",
                                         "PRAGMA synchronous=FULL"};
  // The level is the index into the table, 0 for OFF to 2 for FULL; other levels are ignored.
  if (level < 0 || level > 2) return;
  // These two calls only make sure the statements exist; nothing runs before
  // runSettingStatements().
  commitSql();
  beginTransactionSql();
  Ref<VxKDatabaseManager> self(this);
  auto pragma = platform::makeRef<VxKPreparedSql>(self, kPragmas[level], false);
  Ref<VxKPreparedSql> vacuum;
  // At level 0 the vacuum stays null and that step is skipped.
  if (level > 0) vacuum = platform::makeRef<VxKPreparedSql>(self, "pragma incremental_vacuum(1)", false);
  runSettingStatements(pragma, vacuum);
}

void VxKDatabaseManager::setLockingModeToExclusive(bool exclusive) {
  commitSql();
  beginTransactionSql();
  Ref<VxKDatabaseManager> self(this);
  auto vacuum = platform::makeRef<VxKPreparedSql>(self, "pragma incremental_vacuum(1)", false);
  auto pragma = platform::makeRef<VxKPreparedSql>(
      self, exclusive ? "PRAGMA locking_mode=EXCLUSIVE" : "PRAGMA locking_mode=NORMAL", false);
  runSettingStatements(pragma, vacuum);
}

// Maintenance

void VxKDatabaseManager::analyze() {
  if (_readOnly) return;
  finalizePreparedStatements();
  try {
    platform::MutexLock hold(_dbLock);
    (void)update("analyze");  // statistics only
  } catch (const platform::Exception&) {
  }
  // Finalized again so that no plan chosen before the new statistics stays in use.
  finalizePreparedStatements();
}

void VxKDatabaseManager::vacuum() {
  if (_readOnly) return;
  // SQLite refuses to vacuum while a transaction is open or other statements are running, hence
  // the finalizing here and the commit below.
  finalizePreparedStatements();
  try {
    platform::MutexLock hold(_dbLock);
    // Maintenance answers nothing: a failed step leaves the file as it was.
    if (_inTransaction) {
      (void)update("COMMIT TRANSACTION");
      _inTransaction = false;
    }
    (void)update("vacuum");
    // A transaction is open afterwards, also when none was before.
    _inTransaction = update("BEGIN TRANSACTION");
    _uncommittedUpdates = 0;
  } catch (const platform::Exception&) {
  }
  finalizePreparedStatements();
}

bool VxKDatabaseManager::passesIntegrityCheck() {
  // Declared outside the try so that the handler can still close a result set whose stepping
  // raised.
  Ref<VxKResultSet> rs;
  try {
    rs = queryWithArgs("pragma quick_check(1)", Value::array());
    // The check stops at the first problem, and a sound file answers the single row "ok".
    // Comparing as optionals makes a NULL column fail without a separate test.
    bool ok = rs && rs->next() && rs->stringForColumnIndex(0) == std::optional<std::string>("ok");
    if (rs) rs->close();
    return ok;
  } catch (const platform::Exception&) {
    if (rs) rs->close();
    return false;
  }
}

bool VxKDatabaseManager::goodConnection() {
  if (!_db) return false;
  // Limits a busy probe to 20 retries, so that testing a locked file does not take the full
  // default wait.
  setBusyRetryTimeout(20);
  bool ok = false;
  try {
    Ref<VxKResultSet> rs = query("SELECT name FROM sqlite_master WHERE type='table'");
    // The query reads the schema when it is prepared: a damaged or locked file fails here.
    ok = rs && rs->preparedSql() && rs->preparedSql()->statement();
    if (rs) rs->close();
  } catch (const platform::Exception&) {
    ok = false;
  }
  // 0 makes busyRetryLimit() answer its default again.
  setBusyRetryTimeout(0);
  return ok;
}

std::optional<std::vector<std::string>> VxKDatabaseManager::columnsForTable(const std::string& table) {
  platform::MutexLock hold(_dbLock);
  // A known table is answered without a query, so the list shows the columns as they were at the
  // first successful call.
  if (auto it = _colXref.find(table); it != _colXref.end()) return it->second;
  // The table name is read from files too: it enters the SQL only as a quoted identifier.
  std::string quoted = "\"";
  // Doubling is how SQL escapes a quote inside a quoted identifier: a"b becomes "a""b".
  for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  quoted += '"';
  Ref<VxKResultSet> rs;
  try {
    rs = query("SELECT * FROM " + quoted + " LIMIT 1");
    if (!rs || !rs->next()) {
      if (rs) rs->close();
      return std::nullopt;  // nothing cached for a table without rows
    }
    std::vector<std::string> names;
    // The engine owns the column names only as long as the statement lives, so they are copied
    // before the result set is closed.
    sqlite3_stmt* st = rs->preparedSql()->statement();
    for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) {
      const char* name = sqlite3_column_name(st, i);
      names.emplace_back(name ? name : "");
    }
    rs->close();
    _colXref.emplace(table, names);
    return names;
  } catch (const platform::Exception&) {
    if (rs) rs->close();
    return std::nullopt;
  }
}

bool VxKDatabaseManager::createIndexOnTableColumnName(const std::string& table, const std::string& column) {
  if (_readOnly) return false;
  // Table items and column title give items_title_index. Without "if not exists", a second call
  // fails and answers false.
  return update("create index " + table + "_" + column + "_index on " + table + " (" + column + ")");
}

bool VxKDatabaseManager::createIndexOnTableColumnNamesNamed(const std::string& table,
                                                            const std::vector<std::string>& columns,
                                                            const std::optional<std::string>& name) {
  if (_readOnly) return false;
  std::string list, indexName = table;
  for (const std::string& column : columns) {
    if (!list.empty()) list += ',';
    list += column;
    indexName += '_';
    // toupper needs a value in unsigned char range; a plain negative char would be undefined.
    // Table items with columns list and title gives items_LIST_TITLE_index over (list,title).
    for (char c : column) indexName += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  indexName += "_index";
  // A given name replaces the built one. An index that already has the name is left as it is, and
  // the call still succeeds.
  return update("create index if not exists " + name.value_or(indexName) + " on " + table + " (" + list + ")");
}

}  // namespace JVMB_QUILLA
