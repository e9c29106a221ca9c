// The write queue's barrier and hold-back protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "sql/QueueTestSupport.h"
#include "sql/VxSqlOperationQueue.h"

using namespace JVMB_QUILLA;
using platform::Ref;
using queuetest::fnOp;

namespace {

// A log that the worker and the test threads append to.
struct Log {
  // Guards entries, which the worker appends to while the waiter thread may be copying them.
  std::mutex mu;
  std::vector<std::string> entries;
  void add(std::string e) {
    std::lock_guard<std::mutex> lock(mu);
    entries.push_back(std::move(e));
  }
  // Answers a copy made under the lock, so the caller can compare it while the worker goes on
  // appending.
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> lock(mu);
    return entries;
  }
};

// Adds probe operations until one is held back, i.e. until a wait has begun holding adds
// back. Answers how many went to the lane before that.
int addProbesUntilHeldBack(VxSqlOperationQueue& queue, Log& log) {
  // The loop has no bound of its own: it ends only once another thread's wait holds adds back. The
  // probe that was held carries the returned number, so an answer of 2 means probe0 and probe1 are
  // in the lane and probe2 is held. Callers block the worker first, since a running lane could
  // release the held probe before the count is read.
  for (int i = 0;; ++i) {
    queue.addOperation(fnOp([&log, i] { log.add("probe" + std::to_string(i)); }));
    if (queue.blockedOperationCount() > 0) return i;
    std::this_thread::yield();
  }
}

TEST(VxSqlOperationQueue, AddsDuringAWaitRunAfterTheBarrierInOrder) {
  auto queue = platform::makeRef<VxSqlOperationQueue>();
  Log log;
  // With the worker held inside this operation, the waiter's barrier cannot be reached, so its
  // wait stays open while the test adds more.
  queuetest::WorkerBlock block(*queue, [&] { log.add("A"); });

  std::vector<std::string> seenByWaiter;
  std::thread waiter([&] {
    queue->waitForOutstandingOperations();
    // Written by the waiter thread without a lock; the test reads it only after joining that
    // thread.
    seenByWaiter = log.snapshot();
  });
  int inLane = addProbesUntilHeldBack(*queue, log);
  queue->addOperation(fnOp([&] { log.add("B"); }));
  queue->addOperation(nullptr);  // ignored
  queue->addOperation(fnOp([&] { log.add("C"); }));
  // The three are the last probe, B and C; the null add leaves the count alone.
  EXPECT_EQ(queue->blockedOperationCount(), 3u);
  block.open();
  waiter.join();
  EXPECT_EQ(queue->blockedOperationCount(), 0u);
  queue->addOperation(fnOp([&] { log.add("D"); }));
  queue->waitUntilAllOperationsAreFinished();

  std::vector<std::string> expected{"A"};
  for (int i = 0; i < inLane; ++i) expected.push_back("probe" + std::to_string(i));
  // Everything queued before the wait began had run when it returned.
  ASSERT_GE(seenByWaiter.size(), expected.size());
  // Only the front part is compared, because released operations may already have run by the time
  // the waiter takes its snapshot.
  EXPECT_EQ(std::vector<std::string>(seenByWaiter.begin(), seenByWaiter.begin() + expected.size()), expected);
  for (const char* e : {"B", "C", "D"}) expected.insert(expected.end(), e);
  // Puts the held probe ahead of B, C and D. With inLane at 2 the full order is A, probe0, probe1,
  // probe2, B, C, D.
  expected.insert(expected.end() - 3, "probe" + std::to_string(inLane));
  EXPECT_EQ(log.snapshot(), expected);
}

TEST(VxSqlOperationQueue, TwoWaitersTakeTurnsAndLoseNoAdd) {
  auto queue = platform::makeRef<VxSqlOperationQueue>();
  Log log;
  queuetest::WorkerBlock block(*queue, [&] { log.add("A"); });
  std::thread w1([&] { queue->waitForOutstandingOperations(); });
  std::thread w2([&] { queue->waitForOutstandingOperations(); });
  // Returns as soon as one of the two waits holds adds back; the other may not have started yet,
  // and the checks below hold either way.
  addProbesUntilHeldBack(*queue, log);
  queue->addOperation(fnOp([&] { log.add("B"); }));
  block.open();
  w1.join();
  w2.join();
  queue->waitForOutstandingOperations();  // on an idle queue: returns once the barrier ran
  std::vector<std::string> entries = log.snapshot();
  // An add held back by one wait may meet the other wait too; a count of 1 shows it was neither
  // dropped nor run twice on the way.
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "B"), 1);
  EXPECT_EQ(entries.back(), "B");
  EXPECT_EQ(queue->blockedOperationCount(), 0u);
}

TEST(VxSqlOperationQueue, ConcurrencySettingIsStoredOnly) {
  auto queue = platform::makeRef<VxSqlOperationQueue>();
  EXPECT_EQ(queue->maxConcurrentOperationCount(), 0u);
  queue->setMaxConcurrentOperationCount(4);
  EXPECT_EQ(queue->maxConcurrentOperationCount(), 4u);
  std::atomic<int> running{0}, most{0};
  std::vector<int> order;
  for (int i = 0; i < 50; ++i) {
    queue->addOperation(fnOp([&, i] {
      int now = ++running;
      // Records the highest number of operations seen running at the same time; 1 means they never
      // overlapped, although the setting says 4.
      most = std::max(most.load(), now);
      order.push_back(i);
      --running;
    }));
  }
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(most.load(), 1);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(order[i], i);
}

#ifndef NDEBUG
TEST(VxSqlOperationQueueDeathTest, WaitingFromItsOwnOperationIsCaught) {
  // This style runs the death test in a freshly started process, which matters because the
  // statement starts a worker thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto queue = platform::makeRef<VxSqlOperationQueue>();
        VxSqlOperationQueue* q = queue.get();
        queue->addOperation(fnOp([q] { q->waitForOutstandingOperations(); }));
        queue->waitUntilAllOperationsAreFinished();
      },
      "waiting for a queue from one of its own operations");
}
#endif

}  // namespace
