// SQL write operations and the connection's background writing, on real database files.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sql/QueueTestSupport.h"
#include "sql/SqlTestSupport.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxMultiSqlOperation.h"
#include "sql/VxSqlCommitOperation.h"
#include "sql/VxSqlOperation.h"
#include "sql/VxSqlOperationQueue.h"
#include "sql/VxSqlWriteOwner.h"

using namespace JVMB_QUILLA;
using platform::Ref;
using platform::Value;

namespace {

// The entity side of a write: its connection and its outstanding count.
class Owner : public VxSqlWriteOwner {
 public:
  // The connection may be null, which stands for an entity that has none.
  explicit Owner(Ref<VxKDatabaseManager> db) : db_(std::move(db)) {}
  Ref<VxKDatabaseManager> databaseMgr() const override {
    // Raises a standard exception and not a platform one, so a test can tell how the two kinds are
    // treated.
    if (raiseOnConnection) throw std::runtime_error("no connection today");
    return db_;
  }
  // Called on the queue's worker in the background tests and on the test's own thread elsewhere,
  // hence the atomic counter.
  void decrementOutstandingWrites() override { ++decrements; }

  std::atomic<int> decrements{0};
  bool raiseOnConnection = false;

 private:
  Ref<VxKDatabaseManager> db_;
};

constexpr const char* kInsert = "insert into t (name) values (?)";

// Answers a connection open for writing with table t in place, or null when the file cannot be
// opened. The update runs with the database lock held.
Ref<VxKDatabaseManager> openWritable(const std::string& path) {
  auto db = platform::makeRef<VxKDatabaseManager>(path);
  if (!db->openAsReadOnlyAttemptJournalCleanup(false, false)) return nullptr;
  db->lockDatabase();
  // The not null rule on name is what the failure cases rely on: inserting a null name is refused.
  EXPECT_TRUE(db->update("create table if not exists t (id integer primary key, name text not null)"));
  db->unlockDatabase();
  return db;
}

// The names in t, read through a connection of their own.
std::vector<std::string> namesIn(const std::string& path) {
  // A second connection sees only committed rows, so names still inside an open transaction would
  // be absent. A file that cannot be opened gives an empty list as well.
  auto db = platform::makeRef<VxKDatabaseManager>(path);
  if (!db->openAsReadOnlyAttemptJournalCleanup(true, false)) return {};
  std::vector<std::string> names = sqltest::column0(*db, "select name from t order by id");
  db->close();
  return names;
}

TEST(VxSqlWrite, FactoriesRefuseMissingPartsAndDescribeThemselves) {
  // An owner without a connection is enough here, since the factories check only that the owner
  // and the SQL are present.
  auto owner = platform::makeRef<Owner>(nullptr);
  EXPECT_FALSE(VxSqlOperation::createWithEntityUpdateSqlArgs(nullptr, kInsert, Value()));
  EXPECT_FALSE(VxSqlOperation::createWithEntityUpdateSqlArgs(owner, nullptr, Value()));
  EXPECT_FALSE(VxMultiSqlOperation::createWithEntityUpdateSqlArgs(nullptr, kInsert, Value()));
  EXPECT_FALSE(VxMultiSqlOperation::createWithEntityUpdateSqlArgs(owner, nullptr, Value()));
  EXPECT_FALSE(VxSqlCommitOperation::createWithDatabaseMgrBeginNewTransaction(nullptr, true));

  auto op = VxSqlOperation::createWithEntityUpdateSqlArgs(owner, kInsert, Value::array({"a"}));
  ASSERT_TRUE(op);
  EXPECT_EQ(op->description(), kInsert);
  EXPECT_EQ(op->args(), Value::array({"a"}));
  // This connection is never opened: making and describing a statement or a commit needs only the
  // object.
  auto db = platform::makeRef<VxKDatabaseManager>("/nonexistent/x.db");
  auto statement = platform::makeRef<VxKPreparedSql>(db, kInsert, false);
  // An operation built on a prepared statement borrows the statement's description, while one
  // built on text describes itself by that text.
  EXPECT_EQ(VxSqlOperation::createWithEntityUpdateSqlArgs(owner, statement, Value())->description(),
            statement->description());

  auto commit = VxSqlCommitOperation::createWithDatabaseMgrBeginNewTransaction(db, false);
  ASSERT_TRUE(commit);
  EXPECT_EQ(commit->description(), "commit of dbMgr: " + db->description());
  EXPECT_FALSE(commit->beginNewTransaction());
  commit->setBeginNewTransaction(true);
  EXPECT_TRUE(commit->beginNewTransaction());
}

TEST(VxSqlWrite, EveryPathDecrementsTheOutstandingCountOnce) {
  // No connection: nothing runs, the count still drops.
  auto detached = platform::makeRef<Owner>(nullptr);
  // Calls main directly on this thread, so the count can be checked as soon as it returns.
  VxSqlOperation::createWithEntityUpdateSqlArgs(detached, kInsert, Value::array({"a"}))->main();
  EXPECT_EQ(detached->decrements.load(), 1);

  // A failure that is no platform exception travels on, and still counts down.
  auto raising = platform::makeRef<Owner>(nullptr);
  raising->raiseOnConnection = true;
  auto op = VxMultiSqlOperation::createWithEntityUpdateSqlArgs(raising, kInsert, Value::array({}));
  // The argument list is empty, yet the operation still asks for its connection, and that is where
  // the exception comes from.
  EXPECT_THROW(op->main(), std::runtime_error);
  EXPECT_EQ(raising->decrements.load(), 1);
}

struct StatementCase {
  const char* name;
  // Whether the connection raises on a failed statement or merely reports it.
  bool throwing;
  // Whether the SQL is handed over as a prepared statement or as plain text.
  bool asStatement;
  // The names left in the table, in id order, once the operation is over.
  std::vector<std::string> expected;
};

// Runs the operation that `make` builds on a fresh file, as an entity without a write
// queue does, and checks what it leaves behind.
template <class Make>
void expectWrite(const StatementCase& c, Make make) {
  SCOPED_TRACE(c.name);
  sqltest::TempDir tmp;
  auto db = openWritable(tmp.file("t.db"));
  ASSERT_TRUE(db);
  // Set only after the table exists, so creating it does not depend on the case's error setting.
  db->setThrowExceptionOnError(c.throwing);
  auto owner = platform::makeRef<Owner>(db);
  VxKSqlSource sql =
      c.asStatement ? VxKSqlSource(platform::makeRef<VxKPreparedSql>(db, kInsert, true)) : VxKSqlSource(kInsert);
  Ref<VxSqlOperation> op = make(owner, sql);
  // Even when the connection raises on the failed insert, nothing may escape run.
  EXPECT_NO_THROW(op->run());
  // One operation counts down once however many statements it runs: the list of three argument
  // sets below also gives 1.
  EXPECT_EQ(owner->decrements.load(), 1);
  // A failure that leaves main early must still give up the connection's lock, or other threads
  // would wait for it forever.
  EXPECT_TRUE(sqltest::lockFreeForOtherThreads(*db));
  db->close();
  EXPECT_EQ(namesIn(tmp.file("t.db")), c.expected);
}

TEST(VxSqlWrite, UpdateOutcomes) {
  const StatementCase runs[] = {
      {"text runs", false, false, {"a"}},
      {"statement runs", false, true, {"a"}},
  };
  const StatementCase fails[] = {
      {"failing statement", false, false, {}},
      {"raising statement", true, false, {}},
      {"raising prepared statement", true, true, {}},
  };
  // Returns a maker for expectWrite. The inner lambda copies args, because the outer call's
  // parameter is gone by the time the maker runs.
  auto withArgs = [](Value args) {
    return [args](const Ref<Owner>& owner, const VxKSqlSource& sql) {
      return VxSqlOperation::createWithEntityUpdateSqlArgs(owner, sql, args);
    };
  };
  for (const StatementCase& c : runs) expectWrite(c, withArgs(Value::array({"a"})));
  // The null name makes the insert fail in each of these cases; the case's flags decide how the
  // failure shows and which form the SQL takes.
  for (const StatementCase& c : fails) expectWrite(c, withArgs(Value::array({Value::null()})));
}

TEST(VxSqlWrite, ListStopsAtARaisedFailureButNotAtAFailedStatement) {
  // The three runs insert a, null and c. Without raising, the null is refused and the list goes
  // on, leaving a and c. With raising, the list ends at the null, so c is never tried, while a
  // stays because it was written before the failure.
  const StatementCase cases[] = {
      {"second run fails", false, false, {"a", "c"}},
      {"second run raises", true, false, {"a"}},
      {"second run of a prepared statement raises", true, true, {"a"}},
  };
  for (const StatementCase& c : cases) {
    expectWrite(c, [](const Ref<Owner>& owner, const VxKSqlSource& sql) -> Ref<VxSqlOperation> {
      auto list = Value::array({Value::array({"a"}), Value::array({Value::null()}), Value::array({"c"})});
      return VxMultiSqlOperation::createWithEntityUpdateSqlArgs(owner, sql, list);
    });
  }
}

TEST(BackgroundWriting, WritesLandInOrderAndCloseWaitsForThem) {
  sqltest::TempDir tmp;
  auto db = openWritable(tmp.file("t.db"));
  ASSERT_TRUE(db);
  // Switching off a connection that has no queue leaves it without one; switching it on afterwards
  // creates the queue.
  db->setBackgroundWritingEnabled(false);
  EXPECT_FALSE(db->backgroundWritingEnabled());
  db->setBackgroundWritingEnabled(true);
  ASSERT_TRUE(db->backgroundWritingEnabled());
  VxSqlOperationQueue* queue = db->backgroundWriteQueue();
  // The connection sets a limit of 1 on the queue it makes, whereas a queue made directly starts
  // at 0.
  EXPECT_EQ(queue->maxConcurrentOperationCount(), 1u);
  auto other = platform::makeRef<VxSqlOperationQueue>();
  db->setBackgroundWritingEnabledOnQueue(true, other.get());
  // Neither the other queue above nor this switch-off replaces the first queue, so writes already
  // waiting there cannot be stranded.
  db->setBackgroundWritingEnabled(false);
  EXPECT_EQ(db->backgroundWriteQueue(), queue);  // a queue once set stays

  auto owner = platform::makeRef<Owner>(db);
  std::vector<std::string> expected;
  ASSERT_TRUE(db->beginTransaction());
  queuetest::WorkerBlock block(*queue);  // everything below is queued before any of it runs
  // Notes the name before queueing the insert, so expected lists n0 to n199 in queueing order, the
  // order the ids must follow.
  auto write = [&](int i) {
    expected.push_back("n" + std::to_string(i));
    queue->addOperation(VxSqlOperation::createWithEntityUpdateSqlArgs(owner, kInsert, Value::array({expected.back()})));
  };
  for (int i = 0; i < 100; ++i) write(i);
  // Splits the writes into two transactions on the worker: n0 to n99 are committed here and a new
  // transaction takes n100 to n199. The plain commit further down leaves none open.
  db->backgroundCommitAndBeginNewTransaction();
  for (int i = 100; i < 200; ++i) write(i);
  db->backgroundCommit();
  // Starts at a value no real count can have, so a closer that never stored its reading would
  // show.
  int decrementsAtClose = -1;
  // Tells that the closer thread is running, not that close has begun. The outcome is the same
  // either way, because the writes were queued before the thread started.
  std::latch closing(1);
  std::thread closer([&] {
    closing.count_down();
    db->close();  // waits for the queue: every write and the last commit have run
    decrementsAtClose = owner->decrements.load();
  });
  closing.wait();
  block.open();
  closer.join();
  // The two commits do not count down; only the 200 inserts do.
  EXPECT_EQ(decrementsAtClose, 200);
  EXPECT_FALSE(db->inTransaction());
  EXPECT_EQ(namesIn(tmp.file("t.db")), expected);
}

TEST(BackgroundWriting, WithoutAQueueCommitsAtOnce) {
  sqltest::TempDir tmp;
  auto db = openWritable(tmp.file("t.db"));
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->beginTransaction());
  auto owner = platform::makeRef<Owner>(db);
  VxSqlOperation::createWithEntityUpdateSqlArgs(owner, kInsert, Value::array({"a"}))->main();
  // With no queue the commit happens on this thread before the call returns, so the transaction is
  // already over at the next line.
  db->backgroundCommit();
  EXPECT_FALSE(db->inTransaction());
  EXPECT_EQ(namesIn(tmp.file("t.db")), std::vector<std::string>{"a"});
  db->close();
}

TEST(BackgroundWriting, ConnectionLetGoByItsOwnCommitClosesOnTheWorker) {
  sqltest::ScopedProcessState processState;
  sqltest::TempDir tmp;
  // The process keeps its first manager for good: this one is first, not the connection.
  auto first = platform::makeRef<VxKDatabaseManager>(tmp.file("first.db"));
  // The test keeps its own reference to the queue, so it can still wait on it after the connection
  // is gone.
  auto queue = platform::makeRef<VxSqlOperationQueue>();
  {
    auto db = openWritable(tmp.file("t.db"));
    // Establishes that the open connection shows up as one descriptor, which gives the 0 at the
    // end its meaning.
    ASSERT_EQ(sqltest::openDescriptorsOn(tmp.file("t.db")), 1);
    ASSERT_TRUE(db);
    db->setBackgroundWritingEnabledOnQueue(true, queue.get());
    ASSERT_TRUE(db->beginTransaction());
    // Keeps the worker busy while the insert and the commit are queued behind it.
    queuetest::WorkerBlock block(*queue);
    auto owner = platform::makeRef<Owner>(db);
    queue->addOperation(VxSqlOperation::createWithEntityUpdateSqlArgs(owner, kInsert, Value::array({"a"})));
    db->backgroundCommit();
    block.open();
  }                                            // the queued operations now hold the last references to the connection
  queue->waitUntilAllOperationsAreFinished();  // the commit ran and the connection closed
  // Closing happened as part of the worker's last operation, since no code in this test closes the
  // connection.
  EXPECT_EQ(sqltest::openDescriptorsOn(tmp.file("t.db")), 0);
  EXPECT_EQ(namesIn(tmp.file("t.db")), std::vector<std::string>{"a"});
}

}  // namespace
