/*
 * Checks who a notification reaches, on which thread, and how long a registration lasts. A center
 * hands back a counted observer reference for each callback; the registration lives as long as
 * that reference, or until the observer is removed. Delivery happens inside the posting call, so
 * the single-threaded tests read their counters right after a post without waiting. The threaded
 * tests force the order they need with latches and a gate instead of sleeping. The final test
 * covers the separate notion of a marked main thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

using platform::makeRef;
using platform::Notification;
using platform::NotificationCenter;
using platform::NotificationObserver;
using platform::Object;
using platform::Ref;
using platform::Value;

namespace {

TEST(NotificationCenter, DeliversByNameAndObjectInOrderOnThePostingThread) {
  NotificationCenter center;
  auto disk = makeRef<Object>(), other = makeRef<Object>();
  std::vector<std::string> seen;
  std::thread::id poster = std::this_thread::get_id();
  // The tag is captured by copy because the parameter is gone once record returns, while the
  // callback runs later, during a post.
  auto record = [&](std::string tag) {
    return [&, tag](const Notification& n) {
      EXPECT_EQ(std::this_thread::get_id(), poster);
      // A post without user info still goes through this lookup and yields empty text, so such an
      // entry ends in a bare colon, as in "name:Added:".
      seen.push_back(tag + ":" + n.name + ":" + n.userInfo["k"].stringValue());
    };
  };
  Ref<NotificationObserver> byName = center.addObserverForName("Added", nullptr, record("name"));
  Ref<NotificationObserver> byObject = center.addObserverForName("Added", disk.get(), record("object"));
  Ref<NotificationObserver> all = center.addObserverForName("", nullptr, record("all"));
  center.postNotificationName("Added", disk, Value::dictionary({{"k", 1}}));
  center.postNotificationName("Added", other);
  center.postNotificationName("Removed");
  // The first post matches all three observers, in the order they were added. The second carries
  // another object, so the one bound to disk is skipped, and the third has a different name, which
  // leaves just the observer registered with an empty name.
  std::vector<std::string> expected = {"name:Added:1", "object:Added:1", "all:Added:1",
                                       "name:Added:",  "all:Added:",     "all:Removed:"};
  EXPECT_EQ(seen, expected);
}

TEST(NotificationCenter, AnObserverThatGoesAwayIsNeverCalledAgain) {
  NotificationCenter center;
  int calls = 0, selfRemoving = 0, lateAdded = 0;
  Ref<NotificationObserver> a = center.addObserverForName("N", nullptr, [&](const Notification&) { ++calls; });
  center.postNotificationName("N");
  a.reset();  // released: unregistered
  center.postNotificationName("N");
  EXPECT_EQ(calls, 1);

  // The counter is still 1 from the first half, so the later expectation of 1 means that this
  // observer got nothing.
  Ref<NotificationObserver> b = center.addObserverForName("N", nullptr, [&](const Notification&) { ++calls; });
  center.removeObserver(b);
  center.postNotificationName("N");
  EXPECT_EQ(calls, 1);
  b.reset();  // removing twice is harmless

  // Both references must exist before the callback, which captures them by reference and assigns
  // to them while it runs.
  Ref<NotificationObserver> self;
  Ref<NotificationObserver> added;
  self = center.addObserverForName("N", nullptr, [&](const Notification&) {
    ++selfRemoving;
    // The callback goes on using its captures after this line, so the center has to keep the
    // callable alive until it returns.
    self.reset();  // the last reference goes inside its own callback
    added = center.addObserverForName("N", nullptr, [&](const Notification&) { ++lateAdded; });
  });
  center.postNotificationName("N");
  EXPECT_EQ(lateAdded, 0);  // added during a post: called from the next post on
  center.postNotificationName("N");
  EXPECT_EQ(selfRemoving, 1);
  EXPECT_EQ(lateAdded, 1);
}

TEST(NotificationCenter, RemovalWaitsForADeliveryOnAnotherThread) {
  NotificationCenter center;
  std::latch entered(1), aboutToRemove(1);
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  std::atomic<bool> callbackDone{false}, doneWhenRemoved{false};
  // The callback parks inside the delivery until the gate opens. Its last act is to set
  // callbackDone, so a removal that returned too early would be seen with the flag still false.
  Ref<NotificationObserver> obs = center.addObserverForName("N", nullptr, [&](const Notification&) {
    entered.count_down();
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return open; });
    callbackDone = true;
  });
  std::thread poster([&] { center.postNotificationName("N"); });
  // Removal must start with the delivery under way; otherwise there would be nothing to wait for
  // and callbackDone could still be false.
  entered.wait();
  std::thread remover([&] {
    // Counted down before the removal, because the removal is expected to block. Counting
    // afterwards would deadlock: the test thread opens the gate only once this latch is released.
    aboutToRemove.count_down();
    obs->remove();
    doneWhenRemoved = callbackDone.load();
  });
  aboutToRemove.wait();
  {
    std::lock_guard lock(mu);
    open = true;
  }
  cv.notify_all();
  remover.join();
  poster.join();
  EXPECT_TRUE(doneWhenRemoved.load());
  center.postNotificationName("N");  // removed: no second delivery, no hang
}

TEST(NotificationCenter, ConcurrentPostsAndRegistrations) {
  // All four threads share this center, so a post may also reach the observers that the other
  // threads hold at that moment.
  NotificationCenter& center = NotificationCenter::defaultCenter();
  std::atomic<int> delivered{0};
  std::latch go(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      go.arrive_and_wait();
      for (int i = 0; i < 200; ++i) {
        // The reference dies at the end of each pass, so registering, posting and unregistering
        // from four threads keep overlapping.
        Ref<NotificationObserver> obs =
            center.addObserverForName("Concurrent", nullptr, [&](const Notification&) { ++delivered; });
        center.postNotificationName("Concurrent");
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Four threads with 200 posts each give 800 as the lower bound; the exact number depends on how
  // the threads interleave.
  EXPECT_GE(delivered.load(), 800);  // each post reaches at least its own observer
  int before = delivered.load();
  center.postNotificationName("Concurrent");  // every observer is gone
  EXPECT_EQ(delivered.load(), before);
}

TEST(MainThread, OnlyTheMarkedThreadIsMain) {
  // Starts as true, so the expectation of false can hold only if the thread really stored its
  // answer.
  std::atomic<bool> otherBefore{true};
  std::thread([&] { otherBefore = platform::isMainThread(); }).join();
  EXPECT_FALSE(otherBefore.load());
  platform::markMainThread();
  EXPECT_TRUE(platform::isMainThread());
  std::atomic<bool> otherAfter{true};
  std::thread([&] { otherAfter = platform::isMainThread(); }).join();
  EXPECT_FALSE(otherAfter.load());
}

}  // namespace
