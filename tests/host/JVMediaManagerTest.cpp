/*
 * Checks the life of a plug-in manager: requesting a load, waiting for its root or its end,
 * shutting down, and the smaller services around it such as options, batches, group search, load
 * locks and menu actions. A request calls loadData, which may start a thread; the manager's thread
 * count, loading flag and root tell the waiting side how that load is going. GatedLoader holds
 * such a thread at a latch, so the tests can decide when a load finishes. Waits that should
 * succeed get 20 seconds, and those that should time out get 0 or a few milliseconds.
 */
#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "host/JVMediaBrowser.h"
#include "host/JVMediaBrowserConstants.h"
#include "host/JVMediaManager.h"
#include "host/JVPathWatcher.h"
#include "host/JVPluginManager.h"
#include "platform/TempDir.h"

using platform::makeRef;
using platform::Ref;
using platform::Value;

namespace {

// Builds an album with the given ID and children, enough for tests that look at the shape of the
// tree.
Ref<JVMediaGroup> group(const char* id, std::vector<Ref<JVMediaGroup>> children = {}) {
  auto g = makeRef<JVMediaGroup>(JVQuillaAlbumTypeIdentifier);
  g->setID(id);
  g->setChildGroups(std::move(children));
  return g;
}

// A plug-in whose loadData starts a counted load thread, as the load machinery does; the
// thread waits for the gate, then hands a root over (or not) and ends the load.
class GatedLoader : public JVMediaManager {
 public:
  // The latch starts at 0 when the gate is open, so wait returns at once; at 1 it blocks until
  // openGate. A latch cannot be closed again, so later loads of the same loader run straight
  // through.
  GatedLoader(bool handsRoot, bool gateOpen)
      : JVMediaManager(nullptr, "test.loader"), handsRoot_(handsRoot), gate_(gateOpen ? 0 : 1) {}

  void loadData() override {
    {
      std::lock_guard lock(mu_);
      // Notes for each call whether the load lock already existed, which shows when the host
      // creates it.
      lockSeenAtLoad_.push_back(didCreateLoadDataLock());
    }
    setLoading(true);
    // Counted before the thread starts, so waitForThreads cannot find zero while a load is about
    // to run.
    beginThread();
    // The detached thread holds its own reference, which keeps the loader alive if the test drops
    // its own first.
    std::thread([self = Ref<GatedLoader>(this)] {
      self->gate_.wait();
      // The root goes over before the load is marked as ended; the other way round, a waiting
      // request could see a load that ended without a root.
      if (self->handsRoot_) self->setRootMediaGroup(group("root"));
      self->setLoading(false);
      // Comes last, because a waiter may treat the load as finished once the count falls.
      self->endThread();
    }).detach();
  }

  // Call it once, and just on a loader built with the gate closed: a latch must not be counted
  // below zero.
  void openGate() { gate_.count_down(); }
  std::vector<bool> lockSeenAtLoad() {
    std::lock_guard lock(mu_);
    return lockSeenAtLoad_;
  }

 private:
  const bool handsRoot_;
  std::latch gate_;
  std::mutex mu_;
  std::vector<bool> lockSeenAtLoad_;
};

TEST(JVMediaManager, StartsReadyToLoad) {
  auto m = makeRef<JVMediaManager>(nullptr, "test.fresh");
  EXPECT_TRUE(m->needsReload());
  EXPECT_TRUE(m->isAutoReloadEnabled());
  EXPECT_TRUE(m->canBatch());
  EXPECT_FALSE(m->isLoading());
  EXPECT_FALSE(m->didCreateLoadDataLock());
  // Passing false asks for the lock without making it, so the answer is null until the host has
  // created it.
  EXPECT_EQ(m->loadDataLock(false), nullptr);
  EXPECT_EQ(m->loadThreadPriority(), 0.5);
}

TEST(JVMediaManager, TheHostCreatesTheLoadDataLockRightAfterTheFirstLoadData) {
  auto loader = makeRef<GatedLoader>(/*handsRoot=*/true, /*gateOpen=*/true);
  EXPECT_EQ(JVMediaBrowser::requestData(*loader, 20), JVMediaManager::LoadWait::kNewRoot);
  platform::RecursiveLock* lock = loader->loadDataLock(false);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(loader->loadDataLock(true), lock);  // made once
  // The new root can arrive while the first thread is still ending its load, so the thread is
  // waited for before the next request.
  ASSERT_TRUE(loader->waitForThreads(20));
  EXPECT_EQ(JVMediaBrowser::requestData(*loader, 20), JVMediaManager::LoadWait::kNewRoot);
  // The first loadData ran without the lock and the second found it, so the host made it between
  // the two calls.
  EXPECT_EQ(loader->lockSeenAtLoad(), (std::vector<bool>{false, true}));
  EXPECT_TRUE(loader->waitForThreads(20));
}

TEST(JVMediaManager, ARequestEndsWithTheRootTheLoadsEndOrTheDeadline) {
  auto withRoot = makeRef<GatedLoader>(true, true);
  EXPECT_EQ(JVMediaBrowser::requestData(*withRoot, 20), JVMediaManager::LoadWait::kNewRoot);
  EXPECT_EQ(withRoot->rootMediaGroup()->ID(), "root");

  auto withoutRoot = makeRef<GatedLoader>(false, true);
  EXPECT_EQ(JVMediaBrowser::requestData(*withoutRoot, 20), JVMediaManager::LoadWait::kLoadEnded);
  EXPECT_EQ(withoutRoot->rootMediaGroup(), nullptr);

  // No load starts: the wait ends at once.
  auto idle = makeRef<JVMediaManager>(nullptr, "test.idle");
  EXPECT_EQ(JVMediaBrowser::requestData(*idle, 20), JVMediaManager::LoadWait::kLoadEnded);
  // The lock is created after loadData even when that call started nothing.
  EXPECT_TRUE(idle->didCreateLoadDataLock());

  auto gated = makeRef<GatedLoader>(true, false);
  // The closed gate outlasts the 10 ms deadline. Timing out stops the wait and not the load, so
  // one thread is still counted below.
  EXPECT_EQ(JVMediaBrowser::requestData(*gated, 0.01), JVMediaManager::LoadWait::kTimedOut);
  EXPECT_FALSE(gated->waitForThreads(0));
  EXPECT_EQ(gated->runningThreads(), 1);
  // The marks must be taken before the gate opens: the wait looks for a change since them, and a
  // root that arrived earlier would go unnoticed.
  JVMediaManager::LoadMarks marks = gated->loadMarks();
  gated->openGate();
  EXPECT_EQ(gated->waitForNewRootOrLoadEnd(marks, std::chrono::steady_clock::now() + std::chrono::seconds(20)),
            JVMediaManager::LoadWait::kNewRoot);
  // Load threads are finished before the test returns, so none of them runs on into the next test.
  EXPECT_TRUE(gated->waitForThreads(20));
  EXPECT_TRUE(withRoot->waitForThreads(20));
  EXPECT_TRUE(withoutRoot->waitForThreads(20));
}

TEST(JVMediaBrowser, AShutDownWaitsForThePluginsThreadsAndLetsGoOfIt) {
  TempDir dir;
  auto manager = makeRef<JVMediaManager>(nullptr, "test.shutdown");
  JVPluginManager::sharedPluginManager().registerPlugin(manager);
  JVPathWatcher::sharedPathWatcher().watchPath(dir.path(), manager.get());
  // One reference each for the test, the plug-in manager and the path watcher; after the shutdown
  // the test's own is left.
  EXPECT_EQ(manager->retainCount(), 3u);
  // No thread was started, so even a wait of zero seconds succeeds.
  EXPECT_TRUE(JVMediaBrowser::shutDown(*manager, 0));
  EXPECT_FALSE(JVPluginManager::sharedPluginManager().isPluginEnabled(manager.get()));
  EXPECT_EQ(manager->retainCount(), 1u);

  auto loader = makeRef<GatedLoader>(true, false);
  EXPECT_EQ(JVMediaBrowser::requestData(*loader, 0), JVMediaManager::LoadWait::kTimedOut);
  EXPECT_FALSE(JVMediaBrowser::shutDown(*loader, 0));  // its load thread still waits
  loader->openGate();
  // A shutdown that ran out of time can be repeated, and succeeds once the load thread has ended.
  EXPECT_TRUE(JVMediaBrowser::shutDown(*loader, 20));
}

TEST(JVMediaManager, OptionsMergeAndBatchesNest) {
  auto m = makeRef<JVMediaManager>(nullptr, "test.options");
  m->setExtendedAttributes(Value::dictionary({{"a", 1}, {"b", 2}}));
  // Merging goes key by key: b changes from 2 to 3, c is added and a stays. The nil and the text
  // passed next change nothing.
  m->setExtendedAttributes(Value::dictionary({{"b", 3}, {"c", 4}}));
  m->setExtendedAttributes(Value());
  m->setExtendedAttributes(Value("not a dictionary"));
  EXPECT_EQ(m->extendedAttributes(), Value::dictionary({{"a", 1}, {"b", 3}, {"c", 4}}));
  EXPECT_EQ(m->extendedAttributeForKey("missing"), Value());

  m->beginBatch();
  m->beginBatch();
  m->commitBatch();
  EXPECT_EQ(m->batchDepth(), 1);
  m->commitBatch();
  // One commit more than there were begins: the depth stays at 0 and does not become -1, so the
  // next batch still counts from zero.
  m->commitBatch();
  EXPECT_EQ(m->batchDepth(), 0);
}

TEST(JVMediaManager, AnEmptyRootIsMadeOnlyWhenAskedAndNoneExists) {
  auto m = makeRef<JVMediaManager>(nullptr, "test.root");
  EXPECT_EQ(m->checkAndCreateRootMediaGroup(false), nullptr);
  Ref<JVMediaGroup> root = m->checkAndCreateRootMediaGroup(true);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(JVIdentifierEquals(root->typeIdentifier(), JVQuillaRootGroupTypeIdentifier));
  EXPECT_TRUE(root->childGroups().empty());
  EXPECT_TRUE(root->mediaObjects().empty());
  // With a root in place the request returns that same group, so groups already added to it are
  // kept.
  EXPECT_EQ(m->checkAndCreateRootMediaGroup(true), root);
}

TEST(JVMediaManager, FindsGroupsByIdDepthFirst) {
  auto m = makeRef<JVMediaManager>(nullptr, "test.find");
  Ref<JVMediaGroup> deep = group("x");
  Ref<JVMediaGroup> a = group("a", {group("a1", {deep})});
  Ref<JVMediaGroup> shallow = group("x");
  // Two groups have the ID "x". Depth first visits root, a, a1 and then the deep one, before it
  // reaches the shallow one beside a.
  m->setRootMediaGroup(group("root", {a, shallow}));
  EXPECT_EQ(m->mediaGroupForID("x"), deep);
  EXPECT_EQ(m->mediaGroupForID("root"), m->rootMediaGroup());
  EXPECT_EQ(m->mediaGroupForID("none"), nullptr);

  a->addChildGroup(a);  // a cycle from damaged data: the search still ends
  EXPECT_EQ(m->mediaGroupForID("none"), nullptr);
  // Breaks the cycle, since a group that holds a reference to itself would never be freed.
  a->setChildGroups({});
}

TEST(JVPluginManager, EnablesManagersOnceAndHandsOneLockPerIdentifier) {
  JVPluginManager plugins;
  auto first = makeRef<JVMediaManager>(nullptr, "test.first");
  auto second = makeRef<JVMediaManager>(nullptr, "test.second");
  plugins.registerPlugin(first);
  // A second registration of the same manager changes nothing, and the list keeps the order of the
  // first ones.
  plugins.registerPlugin(first);
  plugins.registerPlugin(second);
  EXPECT_EQ(plugins.enabledPlugins(), (std::vector<Ref<JVMediaManager>>{first, second}));
  plugins.unregisterPlugin(first.get());
  EXPECT_FALSE(plugins.isPluginEnabled(first.get()));
  EXPECT_TRUE(plugins.isPluginEnabled(second.get()));

  // Two managers asking for one identifier share its lock; another identifier has its own.
  std::mutex& held = plugins.loadLockForIdentifier("LoadingLock");
  std::lock_guard hold(held);
  bool sameLocked = true, otherLocked = false;
  // The attempts come from a second thread because a thread that already owns a std::mutex may not
  // call try_lock on it.
  std::thread([&] {
    std::mutex& same = plugins.loadLockForIdentifier("LoadingLock");
    sameLocked = !same.try_lock();
    std::mutex& other = plugins.loadLockForIdentifier("OtherLock");
    otherLocked = other.try_lock();
    if (otherLocked) other.unlock();
  }).join();
  EXPECT_TRUE(sameLocked);
  EXPECT_TRUE(otherLocked);
}

// Records the menu items its actions are sent with.
class MenuTarget : public JVMediaManager {
 public:
  // The overrides replace the manager's own menu actions, so a test can see which one ran and with
  // which item.
  MenuTarget() : JVMediaManager(nullptr, "test.menu") {}
  void contextMenuOpen(const Ref<platform::MenuItem>& item) override { opened.push_back(item); }
  void contextMenuReveal(const Ref<platform::MenuItem>& item) override { revealed.push_back(item); }
  std::vector<Ref<platform::MenuItem>> opened, revealed;
};

TEST(JVMediaManager, AMenuItemsActionReachesTheManagerByName) {
  auto target = makeRef<MenuTarget>();
  auto menu = makeRef<platform::Menu>("Group Context Menu");
  Ref<platform::MenuItem> open = menu->addItemWithTitleActionKeyEquivalent("Open", "contextMenuOpen", "");
  Ref<platform::MenuItem> reveal = menu->addItemWithTitleActionKeyEquivalent("Show", "contextMenuReveal", "");
  // No action goes by this name, so sending it reports false and calls nothing.
  Ref<platform::MenuItem> unknown = menu->addItemWithTitleActionKeyEquivalent("Other", "noSuchAction", "");
  for (const auto& item : menu->items()) item->setTarget(target);
  EXPECT_TRUE(open->sendAction());
  EXPECT_TRUE(reveal->sendAction());
  EXPECT_FALSE(unknown->sendAction());
  EXPECT_EQ(target->opened, std::vector<Ref<platform::MenuItem>>{open});
  EXPECT_EQ(target->revealed, std::vector<Ref<platform::MenuItem>>{reveal});
  EXPECT_EQ(menu->itemWithAction("contextMenuReveal"), reveal);
  for (const auto& item : menu->items()) item->setTarget(nullptr);  // the items held the target
  EXPECT_EQ(target->retainCount(), 1u);
}

}  // namespace
