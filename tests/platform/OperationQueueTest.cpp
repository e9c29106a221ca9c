/*
 * Exercises a queue that runs operations on worker threads under a limit on how many run at once.
 * Several tests fill the slots with an operation blocked on a Gate, so that whatever is added
 * behind it is known to be waiting while its order, listing or cancellation is checked. Opening
 * the gate lets the queue drain, and waiting for all operations marks the point where counters and
 * the Journal can be read. Many blocks capture locals of the test by reference, so the queue has
 * to be drained or gone before those locals die.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/OperationQueue.h"

using platform::makeRef;
using platform::Operation;
using platform::OperationQueue;
using platform::Ref;

namespace {

// A gate that blocks callers of pass() until open() is called.
class Gate {
 public:
  // The flag changes under the lock, so a waiter that has just found it false cannot miss the
  // notification. The gate stays open: later calls of pass() return at once.
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mu_);
    // The predicate covers both a spurious wakeup and a gate that was opened before the caller
    // arrived.
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Records the order in which operations ran.
class Journal {
 public:
  void add(std::string s) {
    std::lock_guard lock(mu_);
    entries_.push_back(std::move(s));
  }
  // Hands out a copy made under the lock, so the caller can compare it without holding anything.
  std::vector<std::string> entries() {
    std::lock_guard lock(mu_);
    return entries_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> entries_;
};

TEST(OperationQueue, RunsAtMostTheMaximumAtOnce) {
  for (int64_t max : {1, 2, 3}) {
    auto queue = makeRef<OperationQueue>();
    queue->setMaxConcurrentOperationCount(max);
    Gate gate;
    std::latch started(max);
    std::atomic<int> active{0}, peak{0}, done{0};
    // Eight operations outnumber the slots for every tested limit, so some have to wait for a slot
    // to come free.
    for (int i = 0; i < 8; ++i) {
      queue->addOperationWithBlock([&] {
        int now = ++active;
        int seen = peak.load();
        // Raises the peak without a lock. A failed exchange reloads seen: with now at 2, if
        // another thread has stored 3 meanwhile, 2 > 3 is false and the loop ends, leaving the
        // higher value in place.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        started.count_down();
        gate.pass();
        --active;
        ++done;
      });
    }
    started.wait();  // `max` operations run and hold their slots
    gate.open();
    queue->waitUntilAllOperationsAreFinished();
    // Equality checks both sides: the limit is not exceeded, and the queue does use every slot it
    // may.
    EXPECT_EQ(peak.load(), max);
    EXPECT_EQ(done.load(), 8);
    EXPECT_EQ(queue->operationCount(), 0u);
  }
}

TEST(OperationQueue, StartsWaitingOperationsByPriorityThenOrderOfAdding) {
  auto queue = makeRef<OperationQueue>();
  queue->setMaxConcurrentOperationCount(1);
  Gate gate;
  std::latch blocking(1);
  queue->addOperationWithBlock([&] {
    blocking.count_down();
    gate.pass();
  });
  // The single slot must be taken before the items are added; otherwise the first of them could
  // start at once, ahead of those with a higher priority.
  blocking.wait();
  Journal journal;
  struct Item {
    const char* name;
    int64_t priority;
  };
  const Item items[] = {{"low", platform::kQueuePriorityLow},           {"normal1", platform::kQueuePriorityNormal},
                        {"veryHigh", platform::kQueuePriorityVeryHigh}, {"custom6", 6},
                        {"normal2", platform::kQueuePriorityNormal},    {"high", platform::kQueuePriorityHigh},
                        {"veryLow", platform::kQueuePriorityVeryLow}};
  std::vector<Ref<Operation>> ops;
  for (const Item& item : items) {
    // The name pointer is copied into the block, and the journal is taken by reference because it
    // outlives the drain at the end of the test.
    Ref<Operation> op = platform::makeBlockOperation([&journal, name = item.name] { journal.add(name); });
    op->setQueuePriority(item.priority);
    ASSERT_TRUE(queue->addOperation(op));
    ops.push_back(op);
  }
  // A priority raised while waiting counts when the next operation is picked.
  ops[6]->setQueuePriority(platform::kQueuePriorityVeryHigh + 1);
  // The raised veryLow now ranks above veryHigh and comes first. The custom value 6 is not rounded
  // to a named level but takes its place between veryHigh and high. The two normal items tie, so
  // the order of adding decides.
  std::vector<std::string> expected = {"veryLow", "veryHigh", "custom6", "high", "normal1", "normal2", "low"};
  std::vector<Ref<Operation>> listed = queue->operations();
  ASSERT_EQ(listed.size(), 8u);  // the seven waiting in start order, then the running one
  EXPECT_EQ(listed[0], ops[6]);
  EXPECT_TRUE(listed[7]->isExecuting());
  gate.open();
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(journal.entries(), expected);
}

TEST(OperationQueue, WaitCoversOperationsAddedWhileWaiting) {
  auto queue = makeRef<OperationQueue>();
  queue->setMaxConcurrentOperationCount(2);
  std::atomic<int> ran{0};
  // The blocks use a plain pointer, so they do not keep the queue alive; the queue reference of
  // the test does that until the waits are over.
  OperationQueue* q = queue.get();
  for (int i = 0; i < 4; ++i) {
    queue->addOperationWithBlock([&ran, q] {
      ++ran;
      // Added while the outer operation still counts as unfinished, so the queue cannot look empty
      // in between. Four outer and four inner operations give the 8 expected below.
      q->addOperationWithBlock([&ran] { ++ran; });  // added by an operation during the wait
    });
  }
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran.load(), 8);
  queue->waitUntilAllOperationsAreFinished();  // an idle queue answers at once
}

TEST(OperationQueue, CancellationDropsWaitingOperationsAndFlagsRunningOnes) {
  auto queue = makeRef<OperationQueue>();
  queue->setMaxConcurrentOperationCount(1);
  Gate gate;
  std::latch running(1);
  std::atomic<bool> sawCancel{false};
  Ref<Operation> first;
  // The block reads first, which is assigned only when this call returns. The gate holds that read
  // back until the test thread has moved on, past the assignment.
  first = queue->addOperationWithBlock([&] {
    running.count_down();
    gate.pass();
    sawCancel = first->isCancelled();
  });
  running.wait();
  std::atomic<int> mainsRun{0};
  Ref<Operation> a = queue->addOperationWithBlock([&] { ++mainsRun; });
  Ref<Operation> b = queue->addOperationWithBlock([&] { ++mainsRun; });
  Ref<Operation> c = queue->addOperationWithBlock([&] { ++mainsRun; });

  a->cancel();
  EXPECT_TRUE(a->isCancelled());
  EXPECT_TRUE(a->isFinished());  // taken out of the queue at once, though the slot is busy
  a->waitUntilFinished();
  // Four were added and the cancelled one has left at once: the running operation, b and c remain.
  EXPECT_EQ(queue->operationCount(), 3u);

  queue->cancelAllOperations();  // b and c wait, first runs
  EXPECT_TRUE(b->isFinished());
  EXPECT_TRUE(c->isFinished());
  // Cancelling does not interrupt a running operation. It only raises a flag, which the block
  // itself reads once it gets past the gate.
  EXPECT_TRUE(first->isExecuting());
  gate.open();
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(sawCancel.load());
  EXPECT_EQ(mainsRun.load(), 0);
  EXPECT_TRUE(first->isFinished());
  EXPECT_FALSE(queue->addOperation(a));  // finished operations cannot be added again
}

TEST(OperationQueue, AnOperationThatThrowsDoesNotStopTheQueue) {
  std::vector<std::string> lines;
  std::mutex linesMu;
  // The sink writes into locals of this test, so the previous sink is put back before they go out
  // of scope. It locks because lines may come from a worker thread.
  platform::LogSink old = platform::setConsoleLogSink([&](std::string_view line) {
    std::lock_guard lock(linesMu);
    lines.emplace_back(line);
  });
  auto queue = makeRef<OperationQueue>();
  // With one slot the operations run in the order of adding, so the line about the exception with
  // the text "boom" is the first one.
  queue->setMaxConcurrentOperationCount(1);
  std::atomic<int> after{0};
  Ref<Operation> bad = queue->addOperationWithBlock([] { throw std::runtime_error("boom"); });
  // A thrown integer is no std::exception and has no message to log. The queue must still finish
  // the operation and log a line for it, which makes two lines in all.
  Ref<Operation> odd = queue->addOperationWithBlock([] { throw 42; });
  queue->addOperationWithBlock([&] { ++after; });
  queue->waitUntilAllOperationsAreFinished();
  platform::setConsoleLogSink(old);
  EXPECT_EQ(after.load(), 1);
  EXPECT_TRUE(bad->isFinished());
  EXPECT_TRUE(odd->isFinished());
  // Stops the test here if lines are missing, because the next statement indexes the first one.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("boom"), std::string::npos);
}

TEST(OperationQueue, OperationsRunOnceAndStartDirectly) {
  std::atomic<int> ran{0};
  Ref<Operation> op = platform::makeBlockOperation([&] { ++ran; });
  op->start();
  // The second start finds the operation finished and does nothing, so the counter stays at 1.
  op->start();
  EXPECT_EQ(ran.load(), 1);
  EXPECT_TRUE(op->isFinished());

  auto queue = makeRef<OperationQueue>();
  Ref<Operation> queued = platform::makeBlockOperation([&] { ++ran; });
  queue->setMaxConcurrentOperationCount(0);  // holds everything
  EXPECT_TRUE(queue->addOperation(queued));
  EXPECT_FALSE(queue->addOperation(queued));
  EXPECT_FALSE(queue->addOperation(nullptr));
  // The operation already belongs to the queue, so a direct start is ignored, and with a limit of
  // 0 the queue does not start it either.
  queued->start();  // a queued operation is the queue's to start
  EXPECT_FALSE(queued->isFinished());
  // Changing the limit also lets held operations go: the queued one now runs and takes the counter
  // from 1 to 2.
  queue->setMaxConcurrentOperationCount(-5);  // any negative count is the default
  EXPECT_EQ(queue->maxConcurrentOperationCount(), OperationQueue::kDefaultMaxConcurrentOperationCount);
  queued->waitUntilFinished();
  EXPECT_EQ(ran.load(), 2);

  Ref<Operation> cancelled = platform::makeBlockOperation([&] { ++ran; });
  // Cancelled before it starts, the operation goes straight to finished without running its block,
  // so the counter remains 2.
  cancelled->cancel();
  cancelled->start();
  EXPECT_TRUE(cancelled->isFinished());
  EXPECT_EQ(ran.load(), 2);
}

TEST(OperationQueue, DestructionRunsWhatWasAddedAndJoins) {
  std::atomic<int> ran{0};
  {
    auto queue = makeRef<OperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    // With one slot, operations are normally still waiting when the reference goes at the end of
    // the scope. Destruction has to run them before it returns, because the blocks count into a
    // local of this test.
    for (int i = 0; i < 5; ++i) queue->addOperationWithBlock([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 5);

  {  // a held queue drains when it goes away
    auto queue = makeRef<OperationQueue>();
    queue->setMaxConcurrentOperationCount(0);
    queue->addOperationWithBlock([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 6);
}

TEST(OperationQueue, TheLastReferenceMayGoInsideOneOfItsOperations) {
  std::latch ended(1);
  std::atomic<bool> waitReturned{false};
  Gate gate;
  {
    auto queue = makeRef<OperationQueue>();
    Ref<OperationQueue> held = queue;
    OperationQueue* q = queue.get();
    // The block carries its own counted reference, which keeps the queue alive after the test lets
    // go. It is mutable so that it can drop that captured copy while it runs.
    queue->addOperationWithBlock([&, q, held]() mutable {
      gate.pass();
      q->waitUntilAllOperationsAreFinished();  // from its own operation: answers at once
      waitReturned = true;
      held.reset();  // the last reference: the queue goes away on its own worker
      ended.count_down();
    });
    queue.reset();
    gate.open();
  }
  // The test has no queue left to wait on, so this latch, counted down as the last step of the
  // block, tells it when the captured locals are no longer in use.
  ended.wait();
  EXPECT_TRUE(waitReturned.load());
}

}  // namespace
