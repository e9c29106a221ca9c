// The database's close over real connections: every step in its order as the engine's
// trace and the recording entities see it, the read-only close, the close that does
// nothing, the registries during the close, and a query that holds a connection lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/OperationQueue.h"
#include "store/DatabaseTestSupport.h"

namespace {

using namespace dbtest;
using Events = std::vector<std::string>;

// A database over the folder, opened with the options; its log cleared after the open.
Ref<TestDatabase> opened(const storetest::TempDir& dir, EventLog& log, VxDatabaseOptions options) {
  auto db = makeRef<TestDatabase>(folderOf(dir), &log);
  EXPECT_TRUE(db->openDatabaseWithOptions(options));
  log.clear();
  return db;
}

// The files of a TestDatabase, made by one writable open and close.
void makeFiles(const storetest::TempDir& dir) {
  EventLog log;
  opened(dir, log, 0)->closeDatabase();
}

Events without(Events events, const std::string& event) {
  events.erase(std::remove(events.begin(), events.end(), event), events.end());
  return events;
}

size_t indexOf(const Events& events, const std::string& event) {
  return std::find(events.begin(), events.end(), event) - events.begin();
}

// The entity steps of the close: step 5 (stop every entity), step 6 (the admin entity
// records the clean close, a write that a read-only connection skips, and waits for it),
// step 9 (writes waited for, caches emptied, found by table but no longer by class).
Events entitySteps(bool writable) {
  Events steps = {
      "AdminData.wait prep=0 live=1", "AdminData.closing", "Alpha.wait prep=0 live=1", "Alpha.closing",
      "Beta.wait prep=0 live=1",      "Beta.closing",
  };
  if (writable) {
    steps.push_back("One: insert or replace into AdminData (propertyArea,propertyName,propertyValue) values (?,?,?)");
  }
  steps.insert(steps.end(), {
                                "AdminData.wait prep=0 live=1",
                                "AdminData.wait prep=0 live=0",
                                "AdminData.uncacheAll class=nil table=yes",
                                "Alpha.wait prep=0 live=0",
                                "Alpha.uncacheAll class=nil table=yes",
                                "Beta.wait prep=0 live=0",
                                "Beta.uncacheAll class=nil table=yes",
                            });
  return steps;
}

Events concat(std::initializer_list<Events> parts) {
  Events all;
  for (const Events& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(DatabaseClose, WritableCloseRunsEveryStepInOrder) {
  storetest::ScopedProcessState processState;
  EventLog log;
  storetest::TempDir dir;
  auto db = opened(dir, log, 0);
  Ref<VxKDatabaseManager> one = db->databaseManagerForName("One.db");
  Ref<VxKDatabaseManager> two = db->databaseManagerForName("Two.db");
  VxDatabase::setDefaultDatabase(db);

  // A background action that can only finish once the close has begun: the close waits
  // for it before it touches the entities.
  std::latch closeBegan(1);
  std::once_flag began;
  db->admin->onHook = [&](const std::string& hook) {
    if (hook == "willSave") std::call_once(began, [&] { closeBegan.count_down(); });
  };
  db->backgroundActionQueue()->addOperationWithBlock([&] {
    closeBegan.wait();
    log.add("action");
  });

  db->closeDatabase();

  Events events = log.events();
  Events expected = concat({
      // 2. save: the entities' will-save hook, then a commit and a new transaction per file.
      {"AdminData.willSave", "Alpha.willSave", "Beta.willSave", "One: COMMIT TRANSACTION", "One: BEGIN TRANSACTION",
       "Two: COMMIT TRANSACTION", "Two: BEGIN TRANSACTION"},
      // 5, 6, 7 (no live statements from step 9 on), 9, 10 (not found by class).
      entitySteps(true),
      // 12. commit: no entity is left to be told; 13. each connection closes.
      {"One: COMMIT TRANSACTION", "Two: COMMIT TRANSACTION", "One: pragma journal_mode=delete",
       "One: pragma incremental_vacuum(1000)", "One: closed", "Two: pragma journal_mode=delete",
       "Two: pragma incremental_vacuum(1000)", "Two: closed"},
  });
  EXPECT_EQ(without(events, "action"), expected);
  // 3. The background action, released once the close began, finished before the entities
  // stopped (it may run alongside the save, so only this side of it is fixed).
  EXPECT_LT(indexOf(events, "action"), events.size());
  EXPECT_LT(indexOf(events, "action"), indexOf(events, "AdminData.wait prep=0 live=1"));

  // 10, 11, 13-15, 17.
  EXPECT_EQ(db->entityForTable("Alpha"), nullptr);
  EXPECT_EQ(db->adminDataEntity(), nullptr);
  EXPECT_EQ(db->alpha->database(), nullptr);  // the entities no longer reach the database
  EXPECT_EQ(one->busyRetryTimeout(), 10);
  EXPECT_EQ(two->busyRetryTimeout(), 10);
  EXPECT_EQ(db->databaseManagerForName("One.db"), nullptr);
  EXPECT_FALSE(db->isOpen());
  EXPECT_EQ(VxDatabase::defaultDatabase(), nullptr);

  // What step 6 wrote, and step 12 committed.
  auto reread = storetest::openConnection(dir.file("One.db"), true);
  EXPECT_EQ(reread->longForQuery("select propertyValue from AdminData where propertyName=?", "closedClean"), 1);
}

TEST(DatabaseClose, ReadOnlyCloseSkipsTheSavesAndASecondCloseDoesNothing) {
  storetest::TempDir dir;
  makeFiles(dir);
  EventLog log;
  auto db = opened(dir, log, kOpenReadOnly);
  ASSERT_TRUE(db->readOnly());

  db->closeDatabase();
  // No save at step 2, no commit at step 12, no closing pragmas of a writable file.
  EXPECT_EQ(log.events(), concat({entitySteps(false), {"One: closed", "Two: closed"}}));
  EXPECT_FALSE(db->isOpen());

  log.clear();
  db->closeDatabase();
  EXPECT_TRUE(log.events().empty());
}

TEST(DatabaseClose, ClosedPlaceholderAndUnopenedDatabaseCloseAsNothing) {
  EventLog log;
  storetest::TempDir dir;
  auto db = makeRef<TestDatabase>(folderOf(dir), &log);
  db->closeDatabase();
  VxDatabase::noDatabase()->closeDatabase();
  EXPECT_FALSE(VxDatabase::noDatabase()->isOpen());
  EXPECT_TRUE(log.events().empty());
}

TEST(DatabaseClose, ReleaseOfAnOpenDatabaseCloses) {
  storetest::TempDir dir;
  makeFiles(dir);
  EventLog log;
  { auto db = opened(dir, log, kOpenReadOnly); }
  EXPECT_EQ(log.events(), concat({entitySteps(false), {"One: closed", "Two: closed"}}));
}

TEST(DatabaseClose, QueryHoldingAConnectionLockFinishesBeforeTheCachesEmpty) {
  storetest::TempDir dir;
  makeFiles(dir);
  EventLog log;
  auto db = opened(dir, log, kOpenReadOnly);
  Ref<VxKDatabaseManager> two = db->databaseManagerForName("Two.db");

  std::latch holding(1), release(1);
  std::thread reader([&] {
    auto rows = two->query("select count(*) from Beta");
    rows->next();
    holding.count_down();
    release.wait();
    log.add("query closes");
    rows->close();
  });
  holding.wait();
  // Released once the close has recorded the clean close (step 6), before it goes on to
  // the connections.
  int adminWaits = 0;
  db->admin->onHook = [&](const std::string& hook) {
    if (hook.rfind("wait", 0) == 0 && ++adminWaits == 2) release.count_down();
  };
  db->closeDatabase();
  reader.join();

  // Steps 7 and 8 took the lock after the reader let go of it; step 9 came later.
  Events events = log.events();
  size_t firstCacheEmptied = indexOf(events, "AdminData.uncacheAll class=nil table=yes");
  ASSERT_LT(firstCacheEmptied, events.size());
  EXPECT_LT(indexOf(events, "query closes"), firstCacheEmptied - 1);
}

}  // namespace
