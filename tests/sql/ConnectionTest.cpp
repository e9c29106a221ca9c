// The connection: opening, the busy handler and bounded busy waits, the lock, closing.
#include <filesystem>

#include "SqlTestSupport.h"
#include "platform/Exception.h"

namespace sqltest {
namespace {

namespace fs = std::filesystem;

// Makes a database with free pages whose persisted "-journal" file stays beside it.
void makeDatabaseWithJournal(const std::string& path) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(exec(raw,
                 "pragma auto_vacuum=incremental; pragma journal_mode=persist; create table t (v);"
                 "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20)"
                 " insert into t select randomblob(2000) from n; delete from t where rowid > 1"),
            SQLITE_OK);
  sqlite3_close(raw);
  ASSERT_TRUE(fs::exists(path + "-journal"));
}

int64_t freePages(VxKDatabaseManager& db) {
  auto rs = db.query("pragma freelist_count");
  int64_t n = rs->next() ? rs->longLongForColumnIndex(0) : -1;
  rs->close();
  return n;
}

struct OpenCase {
  const char* name;
  bool fileExists, journalExists, readOnly, cleanup;
  bool opens, journalAfter;
  int64_t freedPages;  // by the clean-up's incremental vacuum
};

TEST(Connection, OpenTable) {
  const OpenCase cases[] = {
      {"read-only of a missing file", false, false, true, true, false, false, 0},
      {"writable creates the file", false, false, false, true, true, false, 0},
      {"read-only without journal", true, false, true, true, true, false, 0},
      {"read-only with clean-up beside -journal", true, true, true, true, true, false, 2},
      {"read-only without clean-up beside -journal", true, true, true, false, true, true, 0},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.file("Library.db");
    if (c.journalExists) {
      makeDatabaseWithJournal(path);
    } else if (c.fileExists) {
      sqlite3* raw = nullptr;
      sqlite3_open(path.c_str(), &raw);
      exec(raw, "create table t (v); insert into t values (1)");
      sqlite3_close(raw);
    }
    int64_t freeBefore = 0;
    if (c.journalExists) {
      auto probe = makeRef<VxKDatabaseManager>(path);
      ASSERT_TRUE(probe->openAsReadOnlyAttemptJournalCleanup(true, false));
      freeBefore = freePages(*probe);
      probe->close();
      ASSERT_GT(freeBefore, 2);
    }
    auto db = makeRef<VxKDatabaseManager>(path);
    EXPECT_EQ(db->openAsReadOnlyAttemptJournalCleanup(c.readOnly, c.cleanup), c.opens);
    EXPECT_EQ(db->db() != nullptr, c.opens);
    EXPECT_EQ(db->readOnly(), c.readOnly);  // marked read-only even when the open fails
    EXPECT_EQ(fs::exists(path + "-journal"), c.journalAfter);
    EXPECT_EQ(db->sqlErrorCount(), 0u);
    if (!c.opens) continue;
    if (c.journalExists) {
      EXPECT_EQ(freePages(*db), freeBefore - c.freedPages);
    }
    if (c.readOnly) {
      // A read-only connection refuses writes, and that is no counted error.
      EXPECT_FALSE(db->update("insert into t values (2)"));
      EXPECT_EQ(db->sqlErrorCount(), 0u);
    } else {
      EXPECT_EQ(column0(*db, "pragma journal_mode"), std::vector<std::string>{"persist"});
      EXPECT_EQ(column0(*db, "pragma auto_vacuum"), std::vector<std::string>{"2"});
      EXPECT_EQ(column0(*db, "pragma journal_size_limit"), std::vector<std::string>{"5000000"});
    }
    db->close();
    EXPECT_EQ(db->db(), nullptr);
  }
}

TEST(Connection, CloseIsHarmlessTwiceAndReopens) {
  TempDir dir;
  auto db = makeRef<VxKDatabaseManager>(dir.file("a.db"));
  db->close();  // never opened
  ASSERT_TRUE(db->openAsReadOnly(false));
  ASSERT_TRUE(db->update("create table t (v)"));
  db->close();
  db->close();
  EXPECT_FALSE(fs::exists(dir.file("a.db-journal")));  // closing leaves delete mode behind
  ASSERT_TRUE(db->openAsReadOnly(false));
  EXPECT_TRUE(db->update("insert into t values (1)"));
  db->close();
}

// The commit and begin statements belong to the connection: a holder of one that outlives
// the close or the connection itself gets failures, never a stale connection.
TEST(Connection, ItsOwnStatementsForgetItWhenItCloses) {
  ScopedProcessState processState;
  TempDir dir;
  // The process keeps its first manager for good: this one is first, not the connection.
  auto first = makeRef<VxKDatabaseManager>(dir.file("first.db"));
  auto db = makeRef<VxKDatabaseManager>(dir.file("a.db"));
  ASSERT_TRUE(db->openAsReadOnly(false));
  Ref<JVMB_QUILLA::VxKPreparedSql> begin = db->beginTransactionSql(), commit = db->commitSql();
  ASSERT_EQ(begin->databaseManager(), db);
  db->close();
  EXPECT_EQ(begin->databaseManager(), nullptr);
  EXPECT_FALSE(begin->updateWithArgs(Value::array()));
  ASSERT_TRUE(db->openAsReadOnly(false));
  EXPECT_NE(db->commitSql(), commit);  // made again for the new connection
  EXPECT_TRUE(db->beginTransaction());
  EXPECT_TRUE(db->commit());
  Ref<JVMB_QUILLA::VxKPreparedSql> held = db->commitSql();
  db = nullptr;  // the last reference: the connection closes and goes
  EXPECT_EQ(held->databaseManager(), nullptr);
  EXPECT_FALSE(held->updateWithArgs(Value::array()));
}

TEST(Connection, BusyHandlerSchedule) {
  const std::pair<int, int64_t> cases[] = {{0, 2},  {1, 4},       {2, 7},   {3, 12},  {4, 21},
                                           {5, 38}, {19, 524308}, {20, -1}, {100, -1}};
  for (auto [count, micros] : cases) EXPECT_EQ(VxKDatabaseManager::busyHandlerSleepMicros(count), micros) << count;
  int64_t total = 0;
  for (int i = 0; i <= 19; ++i) total += VxKDatabaseManager::busyHandlerSleepMicros(i);
  EXPECT_EQ(total, 1048785);
}

// A second connection holding an exclusive lock on the same file.
struct Locker {
  sqlite3* raw = nullptr;
  explicit Locker(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(exec(raw, "begin exclusive"), SQLITE_OK);
  }
  void release() { exec(raw, "commit"); }
  ~Locker() { sqlite3_close(raw); }
};

TEST(Connection, BusyWaitsEndWithinTheirBound) {
  TempDir dir;
  std::string path = dir.file("busy.db");
  auto db = makeRef<VxKDatabaseManager>(path);
  ASSERT_TRUE(db->openAsReadOnly(false));
  ASSERT_TRUE(db->update("create table t (v)"));
  const int64_t handler = 1048785;  // one step's full busy-handler wait
  const int64_t retries = VxKDatabaseManager::kDefaultBusyRetryLimit;
  Locker locker(path);
  {
    FakeSleep sleep;
    EXPECT_FALSE(db->update("insert into t values (1)"));
    EXPECT_EQ(db->sqlErrorCount(), 1u);
    EXPECT_EQ(sleep.totalMicros(), uint64_t((retries + 1) * handler + retries * 3));
  }
  {
    FakeSleep sleep;
    auto rs = db->query("select v from t");
    EXPECT_FALSE(rs->next());
    EXPECT_FALSE(rs->next());  // gave up: no further waiting
    rs->close();
    EXPECT_EQ(db->sqlErrorCount(), 2u);
    EXPECT_EQ(sleep.totalMicros(), uint64_t((retries + 1) * handler + retries * 20000));
  }
  {
    // A throwing connection with its own bound raises once the bound is passed.
    FakeSleep sleep;
    db->setThrowExceptionOnError(true);
    db->setBusyRetryTimeout(1);
    auto rs = db->query("select v from t");
    try {
      rs->next();
      ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
      EXPECT_EQ(e.name(), "VxKDatabaseManager");
      EXPECT_EQ(e.reason(), "Database too busy.");
    }
    rs->close();
    EXPECT_EQ(sleep.totalMicros(), uint64_t(2 * handler + 20000));
    db->setThrowExceptionOnError(false);
    db->setBusyRetryTimeout(0);
  }
  {
    // The writer lets go during the wait: the update then succeeds.
    int calls = 0;
    FakeSleep sleep([&](uint64_t) {
      if (++calls == 3) locker.release();
    });
    EXPECT_TRUE(db->update("insert into t values (1)"));
  }
  db->close();
}

TEST(Connection, LockedByOwnStatementIsNotRetried) {
  auto db = openMemory();
  ASSERT_TRUE(db->update("create table t (v)"));
  ASSERT_TRUE(db->update("insert into t values (1), (2)"));
  FakeSleep sleep;
  auto rs = db->query("select v from t");
  ASSERT_TRUE(rs->next());
  EXPECT_FALSE(db->update("drop table t"));  // the engine answers SQLITE_LOCKED
  EXPECT_EQ(sleep.sleeps(), 0u);
  EXPECT_EQ(db->sqlErrorCount(), 1u);
  EXPECT_TRUE(rs->next());  // the reader is undisturbed
  rs->close();
}

TEST(Connection, CloseWithAnOpenResultSetEndsWithinItsBound) {
  TempDir dir;
  auto db = makeRef<VxKDatabaseManager>(dir.file("c.db"));
  ASSERT_TRUE(db->openAsReadOnly(false));
  ASSERT_TRUE(db->update("create table t (v)"));
  ASSERT_TRUE(db->update("insert into t values (1), (2)"));
  auto registered = makeRef<JVMB_QUILLA::VxKPreparedSql>(db, "select v from t", true);
  ASSERT_TRUE(registered->isPrepared());
  auto rs = registered->queryWithArgs(Value::array());
  ASSERT_TRUE(rs->next());
  {
    FakeSleep sleep;
    db->close();  // the open set keeps its statement: close gives up waiting for it
    EXPECT_EQ(db->db(), nullptr);
    EXPECT_EQ(sleep.totalMicros(), uint64_t(VxKDatabaseManager::kDefaultBusyRetryLimit * 20000));
  }
  EXPECT_FALSE(registered->isPrepared());
  rs->close();  // finalizes it; the engine connection is then gone
  EXPECT_EQ(registered->statement(), nullptr);

  // A throwing manager raises instead and stays open until its set is closed.
  ASSERT_TRUE(db->openAsReadOnly(false));
  auto held = db->query("select v from t");
  db->setThrowExceptionOnError(true);
  {
    FakeSleep sleep;
    EXPECT_THROW(db->close(), platform::Exception);
  }
  EXPECT_NE(db->db(), nullptr);
  held->close();
  db->close();
  EXPECT_EQ(db->db(), nullptr);
  EXPECT_TRUE(lockFreeForOtherThreads(*db));
}

TEST(Connection, CorruptFileFailsCleanly) {
  TempDir dir;
  std::string path = dir.file("bad.db");
  makeCorruptDatabase(path);
  auto db = makeRef<VxKDatabaseManager>(path);
  ASSERT_TRUE(db->openAsReadOnlyAttemptJournalCleanup(true, false));
  auto rs = db->query("select count(length(v)) from t");
  EXPECT_FALSE(rs->next());
  rs->close();
  EXPECT_TRUE(db->isCorrupt());
  EXPECT_GE(db->sqlErrorCount(), 1u);
  db->close();
}

}  // namespace
}  // namespace sqltest
