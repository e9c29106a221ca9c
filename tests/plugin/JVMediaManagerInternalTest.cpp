// The load machinery on a manager whose load waits at a gate.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <latch>
#include <limits>
#include <thread>
#include <vector>

#include "host/JVMediaBrowserConstants.h"
#include "host/JVQuillaMediaManager.h"
#include "platform/Exception.h"
#include "plugin/JVMediaManager+Internal.h"
#include "plugin/PluginTestSupport.h"

using namespace plugintest;
namespace internal = JVMediaManagerInternal;

namespace {

// A manager that routes the machinery's host calls to it, as the plug-in does. Each load
// records its thread's nice value, waits at the gate (the first one tells it has started),
// then answers a new root, or throws.
class GatedManager : public JVQuillaMediaManager {
 public:
  GatedManager() : JVQuillaMediaManager(nullptr, "test.machinery") {}

  void loadData() override { internal::loadData(*this); }
  void unloadData() override { internal::unloadData(*this); }
  void cancelLoadData() override { internal::cancelLoadData(*this); }
  bool canLoadData() override { return canLoad.load(); }
  Ref<JVMediaGroup> performLoadData() override {
    // Each load takes its number from its own increment, so the root's ID later tells which load
    // built it.
    int n = ++loads;
    // On Linux the nice value belongs to a thread, and passing the thread's id reads this thread's
    // value instead of the main thread's.
    nice.store(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())));
    // The latch starts at one and must not be counted below zero, so later loads leave it alone.
    if (n == 1) firstStarted.count_down();
    // The gate stays open once opened, which lets a queued second load pass without another call.
    gate.wait();
    // This is read after the gate, so a test can still choose the outcome while the load waits.
    if (throws.load()) throw platform::Exception("TestException", "the tree could not be built");
    auto root = makeRef<JVMediaGroup>(JVQuillaRootGroupTypeIdentifier);
    root->setID("root " + std::to_string(n));
    return root;
  }

  // Atomic, as the test's thread and the load threads use these fields at the same time.
  std::atomic<bool> canLoad{true};
  std::atomic<bool> throws{false};
  std::atomic<int> loads{0};
  std::atomic<int> nice{0};
  std::latch firstStarted{1};
  Gate gate;
};

Ref<GatedManager> makeManager() {
  auto m = makeRef<GatedManager>();
  // Without this lock unloadData does nothing, as the unload test below shows.
  m->loadDataLock(true);  // as the host does after its first request
  return m;
}

// Further requests made while the first load waits at the gate: in turn, or from 16
// threads at once.
struct RequestsCase {
  const char* name;
  int requests;
  bool concurrent;
};

class RequestsDuringALoad : public testing::TestWithParam<RequestsCase> {};

TEST_P(RequestsDuringALoad, StartExactlyOneMoreLoadAfterIt) {
  const RequestsCase& c = GetParam();
  auto m = makeManager();
  // Registering makes the manager count as an enabled plug-in. Without it loading is disabled and
  // the request below would answer false.
  Registration registered(m);
  ASSERT_TRUE(internal::_loadData(*m));
  // From here the first load is known to be running, so the further requests cannot arrive before
  // it has begun.
  m->firstStarted.wait();
  if (c.concurrent) {
    // The latch holds every thread until the last one has arrived, so that the requests overlap as
    // closely as possible.
    std::latch go(c.requests);
    std::vector<std::thread> threads;
    for (int i = 0; i < c.requests; ++i) {
      threads.emplace_back([&] {
        go.arrive_and_wait();
        internal::_loadDataIfNeeded(*m);
      });
    }
    // The threads use the latch and the manager by reference, so they must end before this block
    // does.
    for (std::thread& t : threads) t.join();
  } else {
    for (int i = 0; i < c.requests; ++i) internal::_loadDataIfNeeded(*m);
  }
  // The requests fold into one queued load, whether there were 3 or 16. These checks cannot race
  // with the end of the first load, which is still held at the gate.
  EXPECT_TRUE(m->_isLoadDataQueued());
  EXPECT_TRUE(m->isCancelLoadData());  // asks the running load to stop; its tree still comes
  m->gate.open();
  ASSERT_TRUE(m->waitForThreads(60));
  // One load was running and one was queued. A second load for each request would give 4 or 17
  // here.
  EXPECT_EQ(m->loads.load(), 2);
  EXPECT_FALSE(m->isLoading());
  EXPECT_FALSE(m->_isLoadDataQueued());
  EXPECT_FALSE(m->needsReload());
  EXPECT_FALSE(m->isCancelLoadData());
  // Each load must close the batch it opens, or batching would stay blocked after the last one.
  EXPECT_EQ(m->batchDepth(), 0);
  EXPECT_TRUE(m->canBatch());
  Ref<JVMediaGroup> root = m->rootMediaGroup();
  ASSERT_TRUE(root);
  // The second load's root replaces the first one's. The load itself sets just the ID; the plug-in
  // identifier is filled in by the machinery.
  EXPECT_EQ(root->ID(), "root 2");
  EXPECT_EQ(root->sourcePluginIdentifier(), "test.machinery");
  EXPECT_TRUE(m->isLoaded());
}

INSTANTIATE_TEST_SUITE_P(Machinery, RequestsDuringALoad,
                         testing::Values(RequestsCase{"ThreeInTurn", 3, false},
                                         RequestsCase{"SixteenThreadsAtOnce", 16, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Machinery, SixteenRequestsOnAnIdleManagerStartOneLoad) {
  auto m = makeManager();
  Registration registered(m);
  std::latch go(16);
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      go.arrive_and_wait();
      if (internal::_loadData(*m)) ++started;
    });
  }
  for (std::thread& t : threads) t.join();
  // The load runs on a thread of its own and may not have reached the gate when the callers are
  // joined.
  m->firstStarted.wait();
  // Only the first found a reload needed; the others had nothing to ask for.
  EXPECT_EQ(started.load(), 1);
  EXPECT_FALSE(m->_isLoadDataQueued());
  m->gate.open();
  ASSERT_TRUE(m->waitForThreads(60));
  EXPECT_EQ(m->loads.load(), 1);
}

TEST(Machinery, CancellingAQueuedLoadLeavesNoneQueued) {
  auto m = makeManager();
  Registration registered(m);
  ASSERT_TRUE(internal::_loadData(*m));
  m->firstStarted.wait();
  internal::_loadDataIfNeeded(*m);
  ASSERT_TRUE(m->_isLoadDataQueued());
  // Cancelling has to withdraw both the queued load and the need for a reload, or a second load
  // would follow the first.
  m->cancelLoadData();
  EXPECT_FALSE(m->_isLoadDataQueued());
  EXPECT_FALSE(m->needsReload());
  // The running load cannot be withdrawn. It keeps the request to stop until it ends, and then the
  // flag is cleared.
  EXPECT_TRUE(m->isCancelLoadData());
  m->gate.open();
  ASSERT_TRUE(m->waitForThreads(60));
  EXPECT_EQ(m->loads.load(), 1);
  EXPECT_FALSE(m->isCancelLoadData());
  EXPECT_FALSE(m->isLoading());
}

TEST(Machinery, RequestsThatFindNothingToDoAnswerNo) {
  auto m = makeManager();
  {
    // Not an enabled plug-in: loading is disabled.
    EXPECT_TRUE(internal::isLoadingDisabled(*m));
    EXPECT_FALSE(internal::_loadData(*m));
  }
  Registration registered(m);
  EXPECT_FALSE(internal::isLoadingDisabled(*m));
  // Loading is enabled by now, so the refusal below can come only from there being no need for a
  // reload.
  m->setNeedsReload(false);
  EXPECT_FALSE(internal::_loadData(*m));
  EXPECT_EQ(m->runningThreads(), 0);
  EXPECT_FALSE(m->isLoading());
}

// A load whose canLoadData answers NO hands no new root over; an old root stays.
class RefusedLoad : public testing::TestWithParam<bool> {};

TEST_P(RefusedLoad, HandsNoRootOver) {
  const bool hadRoot = GetParam();
  auto m = makeManager();
  Registration registered(m);
  // The refusal comes before performLoadData, so the count of loads stays at 0. The open gate
  // keeps a load that did get that far from hanging the test.
  m->canLoad = false;
  m->gate.open();
  Ref<JVMediaGroup> old;
  if (hadRoot) {
    old = makeRef<JVMediaGroup>(JVQuillaRootGroupTypeIdentifier);
    m->setRootMediaGroup(old);
  }
  // The marks are taken before the request, so that a root handed over by the refused load would
  // show as a higher count.
  JVMediaManager::LoadMarks before = m->loadMarks();
  ASSERT_TRUE(internal::_loadData(*m));
  ASSERT_TRUE(m->waitForThreads(60));
  EXPECT_EQ(m->loads.load(), 0);
  // Without an old root this reference is null, and the same comparison then expects no root.
  EXPECT_EQ(m->rootMediaGroup(), old);
  EXPECT_EQ(m->loadMarks().newRoots, before.newRoots);
  EXPECT_FALSE(m->isLoaded());
  EXPECT_TRUE(m->canBatch());
}

INSTANTIATE_TEST_SUITE_P(Machinery, RefusedLoad, testing::Bool(),
                         [](const auto& info) { return info.param ? "WithAnOldRoot" : "WithoutARoot"; });

TEST(Machinery, UnloadWorksOnlyOnceTheHostMadeItsLock) {
  // Made directly, since makeManager would already create the lock whose absence is tested here.
  auto m = makeRef<GatedManager>();
  auto old = makeRef<JVMediaGroup>(JVQuillaRootGroupTypeIdentifier);
  m->setRootMediaGroup(old);
  // Cleared, so that a need for a reload found after the second unload must come from that unload.
  m->setNeedsReload(false);
  m->unloadData();
  EXPECT_EQ(m->runningThreads(), 0);
  EXPECT_EQ(m->rootMediaGroup(), old);
  EXPECT_FALSE(m->needsReload());

  m->loadDataLock(true);
  m->unloadData();
  ASSERT_TRUE(m->waitForThreads(60));
  EXPECT_FALSE(m->rootMediaGroup());
  EXPECT_TRUE(m->needsReload());
  EXPECT_FALSE(m->isCancelLoadData());
}

TEST(Machinery, AnUnloadDuringALoadLetsThatLoadsTreeComeBack) {
  auto m = makeManager();
  Registration registered(m);
  // Gives the unload an old root to drop while the load is still waiting.
  m->setRootMediaGroup(makeRef<JVMediaGroup>(JVQuillaRootGroupTypeIdentifier));
  ASSERT_TRUE(internal::_loadData(*m));
  m->firstStarted.wait();
  // Called on the test's own thread, so its effects are complete when it returns and can be
  // checked before the gate opens.
  internal::_unloadDataThreaded(*m);
  EXPECT_FALSE(m->rootMediaGroup());
  EXPECT_TRUE(m->needsReload());
  // A new load request sets this flag on the running load, but an unload does not, and the root of
  // that load is handed over when it ends.
  EXPECT_FALSE(m->isCancelLoadData());
  m->gate.open();
  ASSERT_TRUE(m->waitForThreads(60));
  ASSERT_TRUE(m->rootMediaGroup());
  EXPECT_EQ(m->rootMediaGroup()->ID(), "root 1");
  EXPECT_EQ(m->loads.load(), 1) << "nothing was queued";
}

TEST(Machinery, AFailedLoadIsLoggedAndALaterRequestLoads) {
  LogCapture log;
  auto m = makeManager();
  Registration registered(m);
  // An exception that escaped a thread's function would end the process, so the load has to catch
  // it, log the reason and still finish its bookkeeping.
  m->throws = true;
  m->gate.open();
  ASSERT_TRUE(internal::_loadData(*m));
  ASSERT_TRUE(m->waitForThreads(60));
  std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "JVQuillaMediaManager: Error in _loadDataThreaded: the tree could not be built");
  EXPECT_FALSE(m->isLoading());
  EXPECT_TRUE(m->canBatch());
  EXPECT_EQ(m->batchDepth(), 0);
  EXPECT_FALSE(m->rootMediaGroup());

  m->throws = false;
  // The failed attempt counted as the first load and left the manager idle, so this request starts
  // load number 2 at once.
  internal::_loadDataIfNeeded(*m);
  ASSERT_TRUE(m->waitForThreads(60));
  EXPECT_EQ(m->loads.load(), 2);
  ASSERT_TRUE(m->rootMediaGroup());
  EXPECT_EQ(m->rootMediaGroup()->ID(), "root 2");
}

TEST(Machinery, TheLoadThreadRunsAtTheLoadPriority) {
  auto m = makeManager();
  Registration registered(m);
  // A priority of 0.25 maps to the nice value 10 when the process runs at 0, as the table below
  // has it.
  m->setLoadThreadPriority(0.25);
  m->gate.open();
  ASSERT_TRUE(internal::_loadData(*m));
  ASSERT_TRUE(m->waitForThreads(60));
  int processNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  // A process that already runs at a higher nice value keeps it, so the larger of the two is
  // expected.
  EXPECT_EQ(m->nice.load(), std::max(processNice, 10));
}

struct NiceCase {
  double priority;
  int processNice;
  int nice;
};

TEST(Machinery, LoadThreadNiceValues) {
  // NaN compares false with every number, so limiting the priority by comparisons would let it
  // through. It is expected to leave the nice value unchanged.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Below 0.5 the expected values fit 38 * (0.5 - priority) rounded up: 9.5 becomes 10 and 0.38
  // becomes 1. Priorities outside 0 to 1 are treated as the nearer end. The result does not drop
  // below the process's own value, so 0.25 in a process at 12 gives 12, and 0.75 in one at 5 gives
  // 5.
  for (const NiceCase& c : std::vector<NiceCase>{{0, 0, 19},
                                                 {0.25, 0, 10},
                                                 {0.49, 0, 1},
                                                 {0.5, 0, 0},
                                                 {1, 0, 0},
                                                 {-1, 0, 19},
                                                 {2, 0, 0},
                                                 {nan, 0, 0},
                                                 {0.25, 12, 12},
                                                 {0.75, 5, 5}}) {
    EXPECT_EQ(internal::loadThreadNiceValue(c.priority, c.processNice), c.nice)
        << "priority " << c.priority << ", process " << c.processNice;
  }
}

TEST(Machinery, TheLoadDataLockIsMadeWhenFirstTaken) {
  auto m = makeRef<GatedManager>();
  internal::lockLoadData(*m);
  // Passing false asks for the lock without making one, so a lock found here was made by the call
  // above.
  platform::RecursiveLock* lock = m->loadDataLock(false);
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(lock->isHeldByCurrentThread());
  internal::unlockLoadData(*m);
  EXPECT_FALSE(lock->isHeldByCurrentThread());
  // The gate is still closed, so this call would hang if it reached the manager's own
  // performLoadData. It answers no root instead.
  EXPECT_FALSE(internal::performLoadData(*m));
}

TEST(Machinery, IconsComeFromThePluginBundle) {
  TempDir dir;
  std::filesystem::create_directories(dir.at("Resources"));
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // lookup. Its bytes need not be a picture, as the icon is found by name and the suffix is added
  // to it.
  std::ofstream(dir.at("Resources/sl-icon_album.png")) << "not really a picture";
  auto m = makeRef<JVQuillaMediaManager>(JVBundle::createWithPath(dir.path()), "test.icons");
  Ref<JVImage> icon = internal::iconNamed(*m, "sl-icon_album");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->path(), dir.at("Resources/sl-icon_album.png"));
  EXPECT_FALSE(internal::iconNamed(*m, "sl-icon_missing"));
}

}  // namespace
