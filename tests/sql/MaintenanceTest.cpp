// Transactions, settings, maintenance, table columns, index creation and diagnostics.
#include <fstream>
#include <functional>

#include "SqlTestSupport.h"

namespace sqltest {
namespace {

using JVMB_QUILLA::VxKPreparedSql;
using Step = std::function<bool(VxKDatabaseManager&)>;

// SQLite is in autocommit mode exactly when no transaction is open. Asking the engine itself lets
// the tests compare its state with the flag the manager keeps.
bool engineInTransaction(VxKDatabaseManager& db) { return !sqlite3_get_autocommit(db.db()); }

// Parent p and child c whose foreign key is checked at commit.
Ref<VxKDatabaseManager> openWithDeferredKey() {
  auto db = openMemory();
  EXPECT_TRUE(db->update("pragma foreign_keys=ON"));
  EXPECT_TRUE(db->update("create table p (id integer primary key)"));
  // Deferred checking lets a row without a parent be inserted and makes the commit fail instead,
  // which gives the tests a commit that fails on demand.
  EXPECT_TRUE(db->update("create table c (pid references p (id) deferrable initially deferred)"));
  return db;
}

TEST(Transactions, StateTable) {
  const Step begin = [](VxKDatabaseManager& db) { return db.beginTransaction(); };
  const Step insertOk = [](VxKDatabaseManager& db) { return db.update("insert into p values (null)"); };
  // No parent 99 exists. The insert itself succeeds, and it is the later commit that is refused.
  const Step insertOrphan = [](VxKDatabaseManager& db) { return db.update("insert into c values (99)"); };
  const Step commit = [](VxKDatabaseManager& db) { return db.commit(); };
  const Step commitAndBegin = [](VxKDatabaseManager& db) { return db.commitAndBeginNewTransaction(); };
  const Step rollback = [](VxKDatabaseManager& db) { return db.rollback(); };
  // Sets only the manager's flag; the engine has no transaction open, so the two disagree until
  // the step under test.
  const Step setByHand = [](VxKDatabaseManager& db) {
    db.setInTransaction(true);
    return true;
  };
  struct Case {
    const char* name;
    std::vector<Step> setup;
    Step op;
    bool answer, inTransaction;
    uint64_t uncommitted;
    int64_t parents;  // rows of p visible after the step, in or out of the transaction
  };
  // A refused commit keeps the transaction and its one uncommitted update, so the caller can still
  // roll back. A successful one resets the count to 0, also when a new transaction begins at once.
  const Case cases[] = {
      {"commit outside a transaction", {}, commit, true, false, 0, 0},
      {"commit inside", {begin, insertOk}, commit, true, false, 0, 1},
      {"commit after a failed statement", {begin, insertOrphan}, commit, false, true, 1, 0},
      {"commit of a flag set by hand", {setByHand}, commit, true, false, 0, 0},
      {"commit-and-begin inside", {begin, insertOk}, commitAndBegin, true, true, 0, 1},
      {"commit-and-begin after a failed statement", {begin, insertOrphan}, commitAndBegin, false, true, 1, 0},
      {"commit-and-begin outside", {}, commitAndBegin, true, true, 0, 0},
      {"begin inside a transaction", {begin}, begin, false, true, 0, 0},
      {"deferred begin", {}, [](VxKDatabaseManager& db) { return db.beginDeferredTransaction(); }, true, true, 0, 0},
      {"rollback inside", {begin, insertOk}, rollback, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new database for each row, so that no transaction or parent row carries over to the next.
    auto db = openWithDeferredKey();
    for (const Step& step : c.setup) ASSERT_TRUE(step(*db));
    EXPECT_EQ(c.op(*db), c.answer);
    EXPECT_EQ(db->inTransaction(), c.inTransaction);
    EXPECT_EQ(engineInTransaction(*db), c.inTransaction);
    EXPECT_EQ(db->uncommittedUpdates(), c.uncommitted);
    // Read on the same connection, so rows not yet committed would be counted too.
    EXPECT_EQ(db->intForQuery("select count(*) from p"), c.parents);
    db->close();
  }
}

TEST(Transactions, ReadOnlyConnectionRefuses) {
  TempDir dir;
  // The file and its table have to exist first, since a read-only connection can create neither.
  auto writer = makeRef<VxKDatabaseManager>(dir.file("r.db"));
  ASSERT_TRUE(writer->openAsReadOnly(false));
  ASSERT_TRUE(writer->update("create table t (v)"));
  writer->close();
  auto db = makeRef<VxKDatabaseManager>(dir.file("r.db"));
  ASSERT_TRUE(db->openAsReadOnly(true));
  EXPECT_FALSE(db->beginTransaction());
  EXPECT_FALSE(db->commit());
  EXPECT_FALSE(db->commitAndBeginNewTransaction());
  db->backgroundCommit();  // nothing
  EXPECT_FALSE(db->createIndexOnTableColumnName("t", "v"));
  EXPECT_FALSE(db->createIndexOnTableColumnNamesNamed("t", {"v"}, std::nullopt));
  int64_t level = db->synchronicity();
  // Picks a level that differs from the present one, so that a setting which did take effect would
  // be noticed.
  db->setSynchronicity(level == 0 ? 1 : 0);
  EXPECT_EQ(db->synchronicity(), level);
  db->setLockingModeToExclusive(true);  // runs on read-only connections too
  EXPECT_EQ(db->stringForQuery("pragma locking_mode"), "exclusive");
  db->close();
}

TEST(Transactions, BackgroundCommitWithoutQueueCommitsAtOnce) {
  auto db = openWithDeferredKey();
  EXPECT_FALSE(db->backgroundWritingEnabled());
  ASSERT_TRUE(db->beginTransaction());
  ASSERT_TRUE(db->update("insert into p values (null)"));
  // With no queue to hand the work to, the commit has to be finished when the call returns, which
  // is why the state can be checked without waiting.
  db->backgroundCommitAndBeginNewTransaction();
  EXPECT_TRUE(db->inTransaction());
  EXPECT_EQ(db->uncommittedUpdates(), 0u);
  db->backgroundCommit();
  EXPECT_FALSE(db->inTransaction());
  db->close();
}

TEST(Maintenance, VacuumLeavesATransactionOpen) {
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "inside" : "outside");
    TempDir dir;
    auto db = makeRef<VxKDatabaseManager>(dir.file("v.db"));
    ASSERT_TRUE(db->openAsReadOnly(false));
    ASSERT_TRUE(db->update("create table t (v)"));
    // Registered with the database, so it can show whether the vacuum finalized the statements.
    auto registered = makeRef<VxKPreparedSql>(db, "select count(*) from t", true);
    ASSERT_TRUE(registered->isPrepared());
    if (inside) {
      ASSERT_TRUE(db->beginTransaction());
      ASSERT_TRUE(db->update("insert into t values (1)"));
    }
    // SQLite refuses to vacuum inside a transaction, so an open one has to be committed first. A
    // transaction is open afterwards in both cases, even where none was before.
    db->vacuum();
    EXPECT_TRUE(db->inTransaction());
    EXPECT_TRUE(engineInTransaction(*db));
    EXPECT_EQ(db->uncommittedUpdates(), 0u);
    EXPECT_FALSE(registered->isPrepared());  // the registry was finalized
    // The finalized statement is prepared again when used. The count of 1 shows that the insert
    // made before the vacuum was kept.
    EXPECT_EQ(db->intForQuery(registered), inside ? 1 : 0);
    db->close();
  }
}

TEST(Maintenance, SynchronicityTable) {
  // The order of the rows matters, since they share one connection: 3 and -1 read back the 2 set
  // before them, and 7 reads back the 0 set before it.
  const std::pair<int64_t, int64_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {-1, 2}, {0, 0}, {7, 0}};
  auto db = openMemory();
  // Starts away from 0, so that the first row is a real change.
  db->setSynchronicity(2);
  for (auto [set, expected] : cases) {
    db->setSynchronicity(set);
    EXPECT_EQ(db->synchronicity(), expected) << set;
  }
  ASSERT_TRUE(db->update("create table t (v)"));
  ASSERT_TRUE(db->beginTransaction());
  ASSERT_TRUE(db->update("insert into t values (1)"));
  // SQLite does not change this setting inside a transaction, hence the commit before it and the
  // new transaction after it.
  db->setSynchronicity(1);  // commits, sets, begins again
  EXPECT_TRUE(db->inTransaction());
  EXPECT_TRUE(engineInTransaction(*db));
  EXPECT_EQ(db->uncommittedUpdates(), 0u);
  EXPECT_EQ(db->synchronicity(), 1);
  EXPECT_TRUE(db->rollback());                              // the transaction begun again after the setting
  EXPECT_EQ(db->intForQuery("select count(*) from t"), 1);  // the insert was committed
  db->close();
}

TEST(Maintenance, LockingModeAnalyzeAndChecks) {
  TempDir dir;
  auto db = makeRef<VxKDatabaseManager>(dir.file("m.db"));
  ASSERT_TRUE(db->openAsReadOnly(false));
  ASSERT_TRUE(db->update("create table t (v)"));
  // Exclusive comes first, so that the second pass shows the way back to normal and not merely the
  // default.
  for (bool exclusive : {true, false}) {
    db->setLockingModeToExclusive(exclusive);
    EXPECT_EQ(db->stringForQuery("pragma locking_mode"), exclusive ? "exclusive" : "normal");
  }
  auto registered = makeRef<VxKPreparedSql>(db, "select v from t", true);
  db->analyze();
  // Like the vacuum, the analysis finalizes registered statements, so code that holds one must
  // expect it to be prepared anew.
  EXPECT_FALSE(registered->isPrepared());
  // The engine creates this table when it analyzes, so its presence proves that the command ran.
  EXPECT_EQ(db->intForQuery("select count(*) from sqlite_master where name = 'sqlite_stat1'"), 1);
  EXPECT_TRUE(db->passesIntegrityCheck());
  db->setBusyRetryTimeout(10);
  EXPECT_TRUE(db->goodConnection());
  // The 10 set above does not survive the connection check; a caller that wants a retry timeout
  // has to set it again afterwards.
  EXPECT_EQ(db->busyRetryTimeout(), 0);
  EXPECT_TRUE(lockFreeForOtherThreads(*db));
  db->close();
  EXPECT_FALSE(db->goodConnection());  // not open
}

TEST(Maintenance, DamagedFilesFailTheChecks) {
  TempDir dir;
  makeCorruptDatabase(dir.file("corrupt.db"));
  { std::ofstream(dir.file("text.db")) << "this is no database, only some text that fills a page"; }
  for (const char* name : {"corrupt.db", "text.db"}) {
    SCOPED_TRACE(name);
    auto db = makeRef<VxKDatabaseManager>(dir.file(name));
    // Opening succeeds even on a damaged file, because SQLite reads the contents only when a
    // statement needs them. The damage first shows in the check.
    ASSERT_TRUE(db->openAsReadOnlyAttemptJournalCleanup(true, false));
    EXPECT_FALSE(db->passesIntegrityCheck());
    EXPECT_TRUE(lockFreeForOtherThreads(*db));
    db->close();
  }
  auto db = makeRef<VxKDatabaseManager>(dir.file("text.db"));
  ASSERT_TRUE(db->openAsReadOnlyAttemptJournalCleanup(true, false));
  EXPECT_FALSE(db->goodConnection());
  db->close();
}

TEST(Maintenance, CloseFreesAllItsPages) {
  TempDir dir;
  auto db = makeRef<VxKDatabaseManager>(dir.file("f.db"));
  ASSERT_TRUE(db->openAsReadOnly(false));
  ASSERT_TRUE(db->update("create table t (v)"));
  // Thirty random blobs of 3000 bytes, about 90,000 bytes in all, fill well over ten pages of the
  // usual 4096 bytes.
  ASSERT_TRUE(
      db->update("with recursive n(i) as (select 1 union all select i + 1 from n where i < 30)"
                 " insert into t select randomblob(3000) from n"));
  ASSERT_TRUE(db->update("delete from t"));
  // Makes sure there are free pages to begin with; without them the final 0 would prove nothing.
  ASSERT_GT(db->intForQuery("pragma freelist_count"), 10);
  db->close();  // "pragma incremental_vacuum(1000)" frees one page per row it answers
  // Reopened read-only, so this connection cannot free pages itself and the 0 must come from the
  // close before it.
  ASSERT_TRUE(db->openAsReadOnly(true));
  EXPECT_EQ(db->intForQuery("pragma freelist_count"), 0);
  db->close();
}

TEST(Maintenance, ColumnsForTable) {
  auto db = openMemory();
  ASSERT_TRUE(db->update("create table t (a, B)"));
  // Inside a quoted SQL name a doubled quote stands for one, so the table is called we"ird.
  ASSERT_TRUE(db->update("create table \"we\"\"ird\" (x)"));
  EXPECT_EQ(db->columnsForTable("t"), std::nullopt);  // no rows: nil, nothing cached
  ASSERT_TRUE(db->update("insert into t values (1, 2)"));
  EXPECT_EQ(db->columnsForTable("t"), (std::vector<std::string>{"a", "B"}));
  ASSERT_TRUE(db->update("alter table t add column c"));
  EXPECT_EQ(db->columnsForTable("t"), (std::vector<std::string>{"a", "B"}));  // the cache stays
  ASSERT_TRUE(db->update("insert into \"we\"\"ird\" values (1)"));
  // The name is passed as it is, without doubling; the method has to quote it for the statement.
  EXPECT_EQ(db->columnsForTable("we\"ird"), std::vector<std::string>{"x"});
  // The text must be taken as one odd table name that does not exist. The count that follows shows
  // that t and its row are still there.
  EXPECT_EQ(db->columnsForTable("t limit 0; drop table t; --"), std::nullopt);
  EXPECT_EQ(db->intForQuery("select count(*) from t"), 1);
  EXPECT_TRUE(lockFreeForOtherThreads(*db));
  db->close();
}

TEST(Maintenance, IndexCreationNames) {
  auto db = openMemory();
  ASSERT_TRUE(db->update("create table T (a, b)"));
  EXPECT_TRUE(db->createIndexOnTableColumnName("T", "a"));
  // The form for one column does not tolerate an existing index, unlike the form for several
  // columns below.
  EXPECT_FALSE(db->createIndexOnTableColumnName("T", "a"));  // exists already
  EXPECT_TRUE(db->createIndexOnTableColumnNamesNamed("T", {"a", "b"}, std::nullopt));
  EXPECT_TRUE(db->createIndexOnTableColumnNamesNamed("T", {"a", "b"}, std::nullopt));  // if not exists
  EXPECT_TRUE(db->createIndexOnTableColumnNamesNamed("T", {"b"}, "byB"));
  // Names made from several columns are in upper case, the name for a single column keeps its
  // case, and a given name is used unchanged. The order is by byte value: A sorts before a, and T
  // before b.
  EXPECT_EQ(db->arrayOfStringsForQuery("select name from sqlite_master where type = 'index' order by name"),
            Value::array({"T_A_B_index", "T_a_index", "byB"}));
  // SQLite stores the statement without its "if not exists", so that part does not appear here.
  EXPECT_EQ(db->stringForQuery("select sql from sqlite_master where name = 'T_A_B_index'"),
            "CREATE INDEX T_A_B_index on T (a,b)");
  db->close();
}

TEST(Diagnostics, ErrorsVersionAndPaths) {
  // Never opened: the log path is built from the last part of the database path and a number that
  // grows with every call.
  auto db = makeRef<VxKDatabaseManager>("/some/where/Library.tsdb");
  EXPECT_EQ(db->pathForQueryLog(), "/tmp/vxtest/Library.tsdb/000001.plist");
  EXPECT_EQ(db->pathForQueryLog(), "/tmp/vxtest/Library.tsdb/000002.plist");
  // Pinned to the linked library, so the text has to change together with it.
  EXPECT_EQ(VxKDatabaseManager::sqliteLibVersion(), "3.52.0");

  auto mem = openMemory();
  EXPECT_FALSE(mem->hadError());
  EXPECT_FALSE(mem->update("select * from nowhere"));
  EXPECT_EQ(mem->lastErrorCode(), SQLITE_ERROR);
  EXPECT_TRUE(mem->hadError());
  EXPECT_EQ(mem->lastErrorMessage(), "no such table: nowhere");
  ASSERT_TRUE(mem->update("create table t (v)"));
  ASSERT_TRUE(mem->update("insert into t values (1), (2)"));
  // One insert of two rows; the row id is that of the last.
  EXPECT_EQ(mem->lastInsertRowId(), 2u);

  EXPECT_FALSE(mem->logErrors());  // the log switch is off
  // The switch is static and so shared by all instances, which is why it is turned off again at
  // the end.
  VxKDatabaseManager::setLogErrorsEnabled(true);
  // Logging stops once the count reaches 100. The rows must ascend because the loop can only raise
  // the count.
  const std::pair<uint32_t, bool> cases[] = {{1, true}, {99, true}, {100, false}};
  for (auto [count, logs] : cases) {
    while (mem->sqlErrorCount() < count) mem->incrementSqlErrorCount();
    EXPECT_EQ(mem->logErrors(), logs) << count;
  }
  VxKDatabaseManager::setLogErrorsEnabled(false);
  mem->close();
}

TEST(Diagnostics, FirstInstance) {
  // Keeps at least one instance alive. The first instance need not be this one, so the checks
  // below compare with first and not with db.
  auto db = makeRef<VxKDatabaseManager>("/tmp/whichever.db");
  auto first = VxKDatabaseManager::firstInstance();
  ASSERT_TRUE(first);
  auto fresh = VxKDatabaseManager::newInstance();
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, first);
  EXPECT_EQ(fresh->databasePath(), first->databasePath());
  // The new instance takes over the path but not the connection; it still has to be opened.
  EXPECT_EQ(fresh->db(), nullptr);
  EXPECT_EQ(VxKDatabaseManager::firstInstance(), first);
}

}  // namespace
}  // namespace sqltest
