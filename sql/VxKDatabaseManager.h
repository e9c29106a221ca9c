#pragma once
// VxKDatabaseManager: one connection to one SQLite database file.
//
// It opens the file read-only or writable, installs a busy handler with a fixed retry
// schedule, sets the journal and vacuum pragmas of a writable file, serialises every use of
// the connection with one recursive lock (the connection lock), keeps the registry of
// statements prepared once and reused, runs transactions, pragmas and maintenance, may own
// a background write queue on which updates and commits run, and counts SQL errors.
// Failures come back as NO, nil, -1 or 0; exceptions are raised only when
// throwExceptionOnError is set, and never leave the transaction and maintenance operations.
//
// Threading: any thread may use a manager; the connection lock serialises the engine
// handle and guards the transaction state. Queries hold it from their start until their
// result set is closed; an update holds it for its run, and a caller that needs several
// statements in one stretch holds it around them. close() waits for no lock holder: its
// caller makes sure no other thread still uses the connection. The settings
// (throwExceptionOnError and the like) are made before the connection is shared.
//
//   auto db = platform::makeRef<VxKDatabaseManager>("/path/Library.db");
//   if (!db->openAsReadOnlyAttemptJournalCleanup(true, false)) return;
//   auto rs = db->query("select name from t where id = ?", 7);
//   while (rs->next()) use(rs->stringForColumnIndex(0));
//   rs->close();
//   db->close();

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Class.h"
#include "platform/Locks.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "sql/VxKCanceler.h"
#include "sql/VxKPreparedSql.h"
#include "sql/VxKResultSet.h"

struct sqlite3;
struct sqlite3_stmt;

namespace JVMB_QUILLA {

class VxSqlOperationQueue;

class VxKDatabaseManager : public platform::Object {
  QUILLAN_CLASS

 public:
  // A getter of VxKResultSet by index number, as the dictionary convenience names them.
  using ColumnGetter = platform::Value (VxKResultSet::*)(const platform::Value& index) const;
  // How the connection sleeps between busy retries (microseconds); replaceable for tests.
  using SleepFunction = void (*)(uint64_t micros);

  // Retries of a busy step or close when busyRetryTimeout() is 0. Each step may itself
  // wait about 1.05 s in the busy handler, so a run gives up after a few seconds.
  static constexpr int64_t kDefaultBusyRetryLimit = 4;

  // Life cycle.
  // initWithPath:. Does not open. The first manager of the process becomes the class-wide
  // first instance. Make it with makeRef.
  explicit VxKDatabaseManager(const std::string& path);
  // Closes the connection when it is still open.
  ~VxKDatabaseManager() override;

  // Opens the file read-only (after an optional journal clean-up) or writable. YES when
  // the connection opened. A read-only open sets readOnly() for good, even when it fails.
  [[nodiscard]] bool openAsReadOnlyAttemptJournalCleanup(bool readOnly, bool attemptJournalCleanup);
  // The same with journal clean-up YES.
  [[nodiscard]] bool openAsReadOnly(bool readOnly);
  // Waits for the write queue, finalizes the registered statements, runs the closing
  // pragmas of a writable file and closes the engine connection; nothing when not open.
  void close();
  // The first manager ever made, or nil.
  static platform::Ref<VxKDatabaseManager> firstInstance();
  // A new unopened manager on the first manager's path; nil when there was none.
  static platform::Ref<VxKDatabaseManager> newInstance();
  // Forgets the first manager and its path, so that the next manager made becomes the first
  // (tests that must not share process-wide state).
  static void resetFirstInstanceForTesting();

  // Accessors.
  sqlite3* db() const { return _db; }
  const std::string& databasePath() const { return _databasePath; }
  bool readOnly() const { return _readOnly; }
  // The transaction state, read and set under the connection lock.
  bool inTransaction() const;
  void setInTransaction(bool v);
  uint64_t uncommittedUpdates() const;
  void setUncommittedUpdates(uint64_t v);
  // Busy retries after which stepping and closing give up (and raise, when throwing);
  // 0 means kDefaultBusyRetryLimit.
  int64_t busyRetryTimeout() const { return _busyRetryTimeout.load(); }
  void setBusyRetryTimeout(int64_t v) { _busyRetryTimeout.store(v); }
  bool throwExceptionOnError() const { return _throwExceptionOnError; }
  void setThrowExceptionOnError(bool v) { _throwExceptionOnError = v; }
  bool crashOnErrors() const { return _crashOnErrors; }
  void setCrashOnErrors(bool v) { _crashOnErrors = v; }
  bool logsErrors() const { return _logsErrors; }
  void setLogsErrors(bool v) { _logsErrors = v; }
  bool traceExecution() const { return _traceExecution; }
  void setTraceExecution(bool v) { _traceExecution = v; }
  bool isCorrupt() const { return _isCorrupt.load(); }
  void setIsCorrupt(bool v) { _isCorrupt.store(v); }
  uint32_t sqlErrorCount() const { return _sqlErrorCount.load(); }
  void incrementSqlErrorCount() { _sqlErrorCount.fetch_add(1); }
  // The result set most recently opened by a query (not owned); cleared when a set closes.
  VxKResultSet* activeResultSet() const;
  void setActiveResultSet(VxKResultSet* rs);
  // The write queue (kept by the manager), or null while background writing is off.
  VxSqlOperationQueue* backgroundWriteQueue() const;
  bool backgroundWritingEnabled() const;

  // Diagnostics.
  static void setLogErrorsEnabled(bool enabled);
  // YES when the log switch is on and at most 99 errors were counted here.
  bool logErrors() const;
  int64_t lastErrorCode() const;
  bool hadError() const;
  std::string lastErrorMessage() const;
  // Under the connection lock.
  uint64_t lastInsertRowId();
  static std::string sqliteLibVersion();
  // "/tmp/vxtest/<file name>/<count, 6 digits>.plist", counting first.
  std::string pathForQueryLog();

  // Locking. The connection lock is recursive: the holder may take it again and releases
  // it as often. A result set carries a hold out of the function that took it, which the
  // thread-safety analysis cannot follow: code relying on such a hold asserts it.
  void lockDatabase() ACQUIRE(_dbLock) { _dbLock.lock(); }
  void unlockDatabase() RELEASE(_dbLock) { _dbLock.unlock(); }
  bool tryLockDatabase() TRY_ACQUIRE(true, _dbLock) { return _dbLock.try_lock(); }
  bool databaseLockHeldByCurrentThread() const { return _dbLock.isHeldByCurrentThread(); }
  // Checks in debug builds that the calling thread holds the connection lock.
  void assertDatabaseLockHeld() const ASSERT_CAPABILITY(_dbLock) { _dbLock.assertHeld(); }
  // The lock itself, for a scoped hold: platform::MutexLock hold(db->databaseLock()).
  platform::RecursiveLock& databaseLock() const RETURN_CAPABILITY(_dbLock) { return _dbLock; }

  // Statements. Text becomes a new statement made with prepare NO. The forms with values
  // in the call take one value per placeholder (nil is NULL).
  // YES when the statement ran to its end.
  template <class... A>
  [[nodiscard]] bool update(const VxKSqlSource& sql, const A&... args) {
    return updateVarArgs(sql, platform::ValueArray{platform::Value(args)...});
  }
  [[nodiscard]] bool updateWithArgs(const VxKSqlSource& sql, const platform::Value& args);
  // An open result set holding the connection lock until it is closed.
  template <class... A>
  platform::Ref<VxKResultSet> query(const VxKSqlSource& sql, const A&... args) {
    return queryVarArgs(sql, platform::ValueArray{platform::Value(args)...});
  }
  // nil (and no lock taken) when `args` is nil.
  platform::Ref<VxKResultSet> queryWithArgs(const VxKSqlSource& sql, const platform::Value& args);
  // "COMMIT TRANSACTION" / "BEGIN TRANSACTION", made once with prepare YES under the
  // connection lock.
  platform::Ref<VxKPreparedSql> commitSql();
  platform::Ref<VxKPreparedSql> beginTransactionSql();
  // The registry of statements prepared once; nil is ignored.
  void registerPreparedStatement(const platform::Ref<VxKPreparedSql>& sql);
  void unregisterPreparedStatement(const platform::Ref<VxKPreparedSql>& sql);
  // Under the connection lock: finalizes every registered statement, empties the registry.
  void finalizePreparedStatements() EXCLUDES(_registryLock);
  // Binds one value by its kind at a 1-based parameter index; nothing for a null
  // statement. Texts and blobs of `value` are not copied: the caller keeps `value` alive
  // until the run closes. Answers the engine's code (0 when bound).
  int bindObjectToColumnInStatement(const platform::Value& value, int64_t column, sqlite3_stmt* statement);

  // Transactions.
  [[nodiscard]] bool beginTransaction();
  [[nodiscard]] bool beginDeferredTransaction();
  [[nodiscard]] bool commit();
  [[nodiscard]] bool commitAndBeginNewTransaction();
  [[nodiscard]] bool rollback();
  // On the write queue when background writing is on, else at once; nothing read-only.
  void backgroundCommit();
  void backgroundCommitAndBeginNewTransaction();

  // Settings and maintenance.
  // 0, 1 or 2; -1 when the pragma answers no row.
  int64_t synchronicity();
  // 0 OFF, 1 NORMAL, 2 FULL; other values and read-only connections do nothing.
  void setSynchronicity(int64_t level);
  void setLockingModeToExclusive(bool exclusive);
  void analyze();
  void vacuum();
  bool passesIntegrityCheck();
  bool goodConnection();
  // The column names of a table, cached; nil for a table without rows (nothing cached).
  std::optional<std::vector<std::string>> columnsForTable(const std::string& table);
  // "create index <table>_<column>_index on <table> (<column>)".
  bool createIndexOnTableColumnName(const std::string& table, const std::string& column);
  // Without a name: <table>_<COLUMN>..._index.
  bool createIndexOnTableColumnNamesNamed(const std::string& table, const std::vector<std::string>& columns,
                                          const std::optional<std::string>& name);

  // Background writing. Enabling makes (or takes) a queue running one operation at a
  // time; disabling does nothing, and a queue once set stays.
  void setBackgroundWritingEnabled(bool enabled);
  // A given queue is shared: the manager keeps a reference to it; null makes a new one.
  void setBackgroundWritingEnabledOnQueue(bool enabled, VxSqlOperationQueue* queue);

  // File size of the database file.
  void reserveDatabaseSize(int64_t bytes);
  void increaseDatabaseSize(int64_t bytes);
  int64_t filesize();

  // Query conveniences. Collections gather column 0 of every row (columns 0 and 1 for
  // dictionaries), skip NULLs, and answer nil when nothing was gathered; single values read
  // column 0 of the first row and answer nil, 0.0, NO or -1 when no row comes back. Every
  // form closes its result set.
  platform::Value arrayOfStringsForQueryWithArgs(const VxKSqlSource& sql, const platform::Value& args);
  platform::Value setOfStringsForQueryWithArgs(const VxKSqlSource& sql, const platform::Value& args);
  platform::Value setOfNumbersForQueryWithArgs(const VxKSqlSource& sql, const platform::Value& args);
  platform::Value setOfDatesForQueryWithArgs(const VxKSqlSource& sql, const platform::Value& args);
  platform::Value dictionaryWithKeySelectorValueSelectorForQueryWithArgs(ColumnGetter keyGetter,
                                                                         ColumnGetter valueGetter,
                                                                         const VxKSqlSource& sql,
                                                                         const platform::Value& args);
  platform::Value dictionaryOfStringsForQueryWithArgs(const VxKSqlSource& sql, const platform::Value& args);
  platform::Value dictionaryOfDatesForQueryWithArgs(const VxKSqlSource& sql, const platform::Value& args);

  template <class... A>
  platform::Value arrayOfStringsForQuery(const VxKSqlSource& sql, const A&... a) {
    return arrayOfStringsForQueryWithArgs(sql, gatherVarArgs(sql, {platform::Value(a)...}));
  }
  template <class... A>
  platform::Value setOfStringsForQuery(const VxKSqlSource& sql, const A&... a) {
    return setOfStringsForQueryWithArgs(sql, gatherVarArgs(sql, {platform::Value(a)...}));
  }
  template <class... A>
  platform::Value setOfNumbersForQuery(const VxKSqlSource& sql, const A&... a) {
    return setOfNumbersForQueryWithArgs(sql, gatherVarArgs(sql, {platform::Value(a)...}));
  }
  template <class... A>
  platform::Value dictionaryOfStringsForQuery(const VxKSqlSource& sql, const A&... a) {
    return dictionaryOfStringsForQueryWithArgs(sql, gatherVarArgs(sql, {platform::Value(a)...}));
  }
  template <class... A>
  platform::Value dictionaryOfDatesForQuery(const VxKSqlSource& sql, const A&... a) {
    return dictionaryOfDatesForQueryWithArgs(sql, gatherVarArgs(sql, {platform::Value(a)...}));
  }

  template <class... A>
  std::optional<platform::Date> dateForQuery(const VxKSqlSource& sql, const A&... a) {
    return dateForQueryVarArgs(sql, {platform::Value(a)...});
  }
  template <class... A>
  std::optional<platform::Bytes> dataForQuery(const VxKSqlSource& sql, const A&... a) {
    return dataForQueryVarArgs(sql, {platform::Value(a)...});
  }
  template <class... A>
  platform::Value numberForQuery(const VxKSqlSource& sql, const A&... a) {
    return numberForQueryVarArgs(sql, {platform::Value(a)...});
  }
  template <class... A>
  std::optional<std::string> stringForQuery(const VxKSqlSource& sql, const A&... a) {
    return stringForQueryVarArgs(sql, {platform::Value(a)...});
  }
  template <class... A>
  double doubleForQuery(const VxKSqlSource& sql, const A&... a) {
    return doubleForQueryVarArgs(sql, {platform::Value(a)...});
  }
  template <class... A>
  bool boolForQuery(const VxKSqlSource& sql, const A&... a) {
    return boolForQueryVarArgs(sql, {platform::Value(a)...});
  }
  template <class... A>
  int64_t intForQuery(const VxKSqlSource& sql, const A&... a) {
    return intForQueryVarArgs(sql, {platform::Value(a)...});
  }
  template <class... A>
  int64_t longLongForQuery(const VxKSqlSource& sql, const A&... a) {
    return longLongForQueryVarArgs(sql, {platform::Value(a)...});
  }
  template <class... A>
  int64_t longForQuery(const VxKSqlSource& sql, const A&... a) {
    return longForQueryVarArgs(sql, {platform::Value(a)...});
  }

  // The engine's busy handler: how long its call number `count` (from 0) sleeps, in
  // microseconds (count + 2^count + 1), or -1 to give up (count above 19).
  static int64_t busyHandlerSleepMicros(int count);
  // Replaces the sleep of the busy handler and of the busy retries (nullptr restores
  // the real sleep). Answers the previous one.
  static SleepFunction setSleepFunction(SleepFunction sleep);
  // Sleeps through the current sleep function.
  static void sleepMicros(uint64_t micros);
  // The retry bound in force: busyRetryTimeout(), or kDefaultBusyRetryLimit when it is 0.
  int64_t busyRetryLimit() const;
  // Raises an exception of that name and reason when throwExceptionOnError() is set.
  void raiseIfThrowing(const char* name, const std::string& reason) const;

 private:
  bool updateVarArgs(const VxKSqlSource& sql, const platform::ValueArray& varArgs);
  platform::Ref<VxKResultSet> queryVarArgs(const VxKSqlSource& sql, const platform::ValueArray& varArgs);
  // The statement of `sql` and its gathered arguments.
  platform::Value gatherVarArgs(const VxKSqlSource& sql, const platform::ValueArray& varArgs);
  // Runs a single-value query and reads column 0 of its first row with `read`.
  template <class T, class Read>
  T singleValue(const VxKSqlSource& sql, const platform::ValueArray& varArgs, T noRow, Read read);
  std::optional<platform::Date> dateForQueryVarArgs(const VxKSqlSource& sql, const platform::ValueArray& a);
  std::optional<platform::Bytes> dataForQueryVarArgs(const VxKSqlSource& sql, const platform::ValueArray& a);
  platform::Value numberForQueryVarArgs(const VxKSqlSource& sql, const platform::ValueArray& a);
  std::optional<std::string> stringForQueryVarArgs(const VxKSqlSource& sql, const platform::ValueArray& a);
  double doubleForQueryVarArgs(const VxKSqlSource& sql, const platform::ValueArray& a);
  bool boolForQueryVarArgs(const VxKSqlSource& sql, const platform::ValueArray& a);
  int64_t intForQueryVarArgs(const VxKSqlSource& sql, const platform::ValueArray& a);
  int64_t longLongForQueryVarArgs(const VxKSqlSource& sql, const platform::ValueArray& a);
  int64_t longForQueryVarArgs(const VxKSqlSource& sql, const platform::ValueArray& a);
  // Gathers column 0 (and 1) of every row with `add`; nil when `add` added nothing.
  template <class Add>
  platform::Value collect(const VxKSqlSource& sql, const platform::Value& args, platform::Value container, Add add);

  // YES while the engine has a transaction open on the connection.
  bool engineInTransaction() const;
  // Commits when the engine has a transaction open; the engine's state decides the flags.
  bool commitNoLock() REQUIRES(_dbLock);
  // Finalized statements the connection owns (commit, begin) forget it and are let go.
  void releaseOwnedStatements() EXCLUDES(_registryLock);
  // Waits until the write queue, if any, has finished every queued operation.
  void waitForBackgroundWriteQueue();
  // Runs the two journal clean-up pragmas on a separate read-write connection.
  void cleanUpJournal();
  // Runs `sql` (a fixed statement without arguments) for its effect, stepping to its end.
  void runPragma(const char* sql);
  // Commit, `pragma`, `vacuum` (when given) and begin inside a transaction, else the pragma
  // and vacuum only. The caller has refused read-only connections where it must.
  void runSettingStatements(const platform::Ref<VxKPreparedSql>& pragma,
                            const platform::Ref<VxKPreparedSql>& incrementalVacuum);

  // The engine handle: set by the open under the connection lock, cleared by close().
  sqlite3* _db = nullptr;
  mutable platform::RecursiveLock _dbLock;
  std::string _databasePath;
  // Settings: set by the open or before the connection is shared, then only read.
  bool _readOnly = false;
  bool _logsErrors = false;
  bool _throwExceptionOnError = false;
  bool _crashOnErrors = false;
  bool _traceExecution = false;
  std::atomic<bool> _isCorrupt{false};
  std::atomic<int64_t> _busyRetryTimeout{0};
  std::atomic<uint32_t> _sqlErrorCount{0};
  std::atomic<uint64_t> _queryCount{0};

  // Transaction state, caches and the statements the connection owns.
  bool _inTransaction GUARDED_BY(_dbLock) = false;
  uint64_t _uncommittedUpdates GUARDED_BY(_dbLock) = 0;
  VxKResultSet* _activeResultSet GUARDED_BY(_dbLock) = nullptr;
  std::unordered_map<std::string, std::vector<std::string>> _colXref GUARDED_BY(_dbLock);
  platform::Ref<VxKPreparedSql> _commitSql GUARDED_BY(_dbLock);
  platform::Ref<VxKPreparedSql> _beginTransactionSql GUARDED_BY(_dbLock);

  // The registry of statements prepared once; taken inside the connection lock.
  platform::SpinLock _registryLock ACQUIRED_AFTER(_dbLock);
  std::unordered_set<platform::Ref<VxKPreparedSql>, platform::RefHash> _preparedStatements GUARDED_BY(_registryLock);

  // Background writing: the queue may be set while other threads read it.
  mutable platform::SpinLock _backgroundWriteQueueLock;
  platform::Ref<platform::Object> _backgroundWriteQueue GUARDED_BY(_backgroundWriteQueueLock);  // or null
};

}  // namespace JVMB_QUILLA
