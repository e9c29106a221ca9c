// The database registry: lookups, the open through the registry, saving and the file queue.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/database/WZDatabaseComponent.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/Operation.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

using librarytest::LibraryFolder;
using platform::makeRef;
using platform::Ref;
using QZN::WZDatabase;
using QZN::WZDatabaseComponent;

// Runs the database registry against fixture libraries written to temp folders. The first test
// follows one database from its open through the shared registry, by path and by uuid lookup, to
// the close that makes the registry forget it. The tests in between make a registry of their own,
// so the shared one keeps no trace of them. The last one gives the shared instance up in a child
// process.
constexpr JVMB_QUILLA::VxDatabaseOptions kReadOnly = 0x30;

TEST(WZDatabaseComponent, OpenThroughTheRegistryLookupsAndRemoval) {
  LibraryFolder dir;
  libraryfixture::LibraryBuilder builder;
  ASSERT_TRUE(dir.write(builder));
  auto registry = WZDatabaseComponent::sharedInstance();
  ASSERT_NE(registry, nullptr);
  EXPECT_TRUE(WZDatabaseComponent::doesSharedInstanceExist());
  EXPECT_EQ(registry->databaseForUuid(""), nullptr);

  Ref<WZDatabase> db = registry->openDatabaseForLibraryPathOptions(dir.path(), kReadOnly);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(registry->openDatabaseForLibraryPathOptions(dir.path(), kReadOnly), db);  // opened once
  EXPECT_EQ(registry->openDatabases().size(), 1u);
  EXPECT_EQ(registry->database(), db);
  EXPECT_EQ(JVMB_QUILLA::VxDatabase::defaultDatabase(), db);
  EXPECT_EQ(registry->databaseForUuid(db->uuid()), db);
  EXPECT_EQ(JVMB_QUILLA::VxDatabase::databaseForUuid(db->uuid()), db);  // the installed lookup
  EXPECT_EQ(registry->databaseForUuid("no such uuid"), nullptr);

  // The test's own Ref keeps the object alive after the registry lets go, so db->uuid() can still
  // be asked below.
  db->closeDatabase();  // asks the registry to forget it
  EXPECT_EQ(registry->database(), nullptr);
  EXPECT_EQ(JVMB_QUILLA::VxDatabase::defaultDatabase(), nullptr);
  EXPECT_TRUE(registry->openDatabases().empty());
  EXPECT_EQ(JVMB_QUILLA::VxDatabase::databaseForUuid(db->uuid()), nullptr);
}

TEST(WZDatabaseComponent, AFailedOpenLeavesNothingRegistered) {
  LibraryFolder dir;  // no library written
  auto registry = makeRef<WZDatabaseComponent>();
  EXPECT_EQ(registry->openDatabaseForLibraryPath(dir.path() + "/missing"), nullptr);
  EXPECT_TRUE(registry->openDatabases().empty());
  EXPECT_EQ(registry->database(), nullptr);
}

TEST(WZDatabaseComponent, SavePostsOnlyOnTheMarkedMainThread) {
  // Marks the thread that runs the test; the same call from the thread `other` must post nothing.
  platform::markMainThread();
  std::atomic<int> posts{0};
  auto observer = platform::NotificationCenter::defaultCenter().addObserverForName(
      QZN::WZAlbumViewDictionarySaveNotification, nullptr, [&](const platform::Notification&) { ++posts; });
  auto registry = makeRef<WZDatabaseComponent>();
  std::thread other([&] { registry->saveDatabase(); });
  other.join();
  EXPECT_EQ(posts.load(), 0);
  registry->saveDatabase();
  EXPECT_EQ(posts.load(), 1);
  // The observer's block refers to the local `posts`, so it has to go before the test returns.
  platform::NotificationCenter::defaultCenter().removeObserver(observer);
}

TEST(WZDatabaseComponent, TheFileQueueRunsOneAtATimeInOrderAndIsDrainedAtTheEnd) {
  std::vector<int> order;
  std::mutex orderLock;
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::latch gate(1);
  auto registry = makeRef<WZDatabaseComponent>();
  constexpr int kCount = 5;
  for (int i = 0; i < kCount; ++i) {
    registry->addFileOperation(platform::makeBlockOperation([&, i] {
      // Raises `most` to the highest number of operations seen running together; a failed exchange
      // reloads `seen` and the loop tries again.
      int now = ++running;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      // Operation 0 holds the queue until the gate opens. If a second one could run beside it,
      // `most` would reach 2 or `order` would not start with 0.
      if (i == 0) gate.wait();
      {
        std::lock_guard<std::mutex> hold(orderLock);
        order.push_back(i);
      }
      --running;
    }));
  }
  // A null operation is not counted: the number below stays at 5.
  registry->addFileOperation(nullptr);
  EXPECT_EQ(registry->fileIOsInProgress(), kCount);  // raised per operation, lowered by nobody
  // The gate must open before the registry is dropped, because the drop waits for operation 0,
  // which waits for the gate.
  gate.count_down();
  registry = nullptr;  // waits for every queued operation
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(most.load(), 1);
}

TEST(WZDatabaseComponent, AfterTheReleaseNoInstanceIsMade) {
  // In a child process: the release is for good.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child ends with code 0 if an instance existed before the release and none can be had after
  // it. _Exit ends it without running static destructors.
  EXPECT_EXIT(
      {
        bool made = WZDatabaseComponent::sharedInstance() != nullptr;
        WZDatabaseComponent::releaseSharedInstance();
        bool none = WZDatabaseComponent::sharedInstance() == nullptr &&
                    !WZDatabaseComponent::doesSharedInstanceExist() && WZDatabaseComponent::classDatabase() == nullptr;
        std::_Exit(made && none ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
