// The operation queue: lock-free lists, wake-up latch, operations and the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Class.h"
#include "platform/Exception.h"
#include "sql/QueueTestSupport.h"
#include "sql/XQAtomicList.h"
#include "sql/XQLatchTrigger.h"
#include "sql/XQOperationQueue.h"
#include "sql/XQOperationQueueImpl.h"
#include "sql/XQSelectorOperation.h"
#include "sql/XQWaitableSelectorOperation.h"

using namespace JVMB_QUILLA;
using platform::Ref;
using platform::Value;
using queuetest::drain;
using queuetest::fnOp;

namespace {

TEST(XQAtomicList, StealAndReverseGiveArrivalOrder) {
  // The list holds pointers to these elements, so the checks below compare addresses and the array
  // must outlive the list.
  int values[3] = {1, 2, 3};
  XQAtomicList shared{nullptr};
  for (int& v : values) ASSERT_TRUE(XQAtomicListInsert(&shared, &v));
  // Takes the whole chain in one step and leaves the shared head null; from here on the chain is
  // private and needs no atomic access.
  XQAtomicListNode* mine = XQAtomicListSteal(&shared);
  EXPECT_EQ(shared.load(), nullptr);
  EXPECT_EQ(mine->value, &values[2]);  // pushed at the head: last in, first out
  // The stolen chain reads 3, 2, 1; reversing it gives 1, 2, 3, the order in which the values were
  // inserted.
  XQAtomicListReverse(&mine);
  for (int& v : values) EXPECT_EQ(XQAtomicListPop(&mine), &v);
  // Popping moves mine forward until it is null, and an empty list answers null for both pop and
  // reverse.
  EXPECT_EQ(XQAtomicListPop(&mine), nullptr);
  EXPECT_EQ(XQAtomicListReverse(&mine), nullptr);
}

TEST(XQLatchTrigger, KeepsAtMostOneSignal) {
  auto latch = platform::makeRef<XQLatchTrigger>();
  latch->signal();
  latch->signal();
  latch->wait();  // the two signals made one

  // Stays 0 until just before the last signal, so a waiter let through by a left-over signal would
  // read 0 and fail.
  std::atomic<int> phase{0};
  std::latch waiting(1);
  std::thread waiter([&] {
    waiting.count_down();
    latch->wait();  // must block until the signal below, not return on a left-over one
    EXPECT_EQ(phase.load(), 1);
  });
  waiting.wait();
  // Must come before the signal, so that the woken waiter is sure to read 1.
  phase = 1;
  latch->signal();
  waiter.join();
}

TEST(XQOperationQueue, RunsInArrivalOrderAlsoWhenAddedWhileRunning) {
  auto queue = platform::makeRef<XQOperationQueue>();
  std::vector<char> order;  // touched by the worker only, read after the barrier
  // A occupies the worker until the block opens, so B and C are added while an operation is
  // running.
  queuetest::WorkerBlock block(*queue, [&] { order.push_back('A'); });
  queue->addOperation(fnOp([&] { order.push_back('B'); }));
  queue->addOperation(fnOp([&] { order.push_back('C'); }));
  queue->addOperation(nullptr);  // ignored
  block.open();
  // Waits until everything added so far has run; only then may this thread read order, which has
  // no lock.
  drain(*queue);
  EXPECT_EQ(order, (std::vector<char>{'A', 'B', 'C'}));
}

TEST(XQOperationQueue, HighPriorityRunsRightAfterTheRunningOperation) {
  auto queue = platform::makeRef<XQOperationQueue>();
  std::vector<char> order;  // touched by the worker only, read after the barrier
  queuetest::WorkerBlock block(*queue, [&] { order.push_back('A'); });
  queue->addOperation(fnOp([&] { order.push_back('1'); }));
  queue->addOperation(fnOp([&] { order.push_back('2'); }));
  queue->addHighPriorityOperation(fnOp([&] { order.push_back('H'); }));
  queue->addHighPriorityOperation(fnOp([&] { order.push_back('I'); }));
  block.open();
  drain(*queue);
  EXPECT_EQ(order, (std::vector<char>{'A', 'H', 'I', '1', '2'}));
}

TEST(XQOperationQueue, FailuresEscapingRunDoNotStopTheWorker) {
  auto queue = platform::makeRef<XQOperationQueue>();
  std::vector<int> ran;
  // Failing operations alternate with recording ones, so a worker that died on one of them would
  // leave ran too short.
  queue->addOperation(fnOp([] { throw platform::Exception("SQLITE_ERROR", "boom"); }));
  queue->addOperation(fnOp([&] { ran.push_back(1); }));
  queue->addOperation(fnOp([] { throw std::runtime_error("not a platform exception"); }));
  // An int is no exception object at all, so only a handler that catches everything can stop it.
  queue->addOperation(fnOp([] { throw 42; }));
  queue->addOperation(platform::makeRef<XQOperation>());  // base run raises
  // Queued after the last failure: seeing 2 in ran shows the worker got past all four.
  queue->addOperation(fnOp([&] { ran.push_back(2); }));
  drain(*queue);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(XQOperationQueue, EightProducersRunEachOperationOnceInProducerOrder) {
  constexpr int kProducers = 8, kEach = 10000;
  auto queue = platform::makeRef<XQOperationQueue>();
  std::vector<std::vector<int>> seen(kProducers);  // worker only
  // Holds the producers until all eight threads exist, so that their adds really compete.
  std::latch go(1);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      go.wait();
      // p and i are copied into the operation, because it may run long after the loop has moved
      // on.
      for (int i = 0; i < kEach; ++i) queue->addOperation(fnOp([&seen, p, i] { seen[p].push_back(i); }));
    });
  }
  go.count_down();
  // The producers must be finished before the drain, otherwise adds could still arrive behind its
  // barrier.
  for (auto& t : producers) t.join();
  drain(*queue);
  // Each of the 8 lists must hold 0 to 9999 in order. Nothing is checked between producers, as
  // their adds may interleave freely.
  for (int p = 0; p < kProducers; ++p) {
    ASSERT_EQ(seen[p].size(), size_t{kEach}) << "producer " << p;
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[p][i], i) << "producer " << p;
  }
}

// Counts the operations that ran and those that were let go.
struct Tally {
  std::atomic<int> ran{0};
  // Counts down once for each operation let go, so its starting number must equal the number of
  // operations that carry this tally.
  std::latch released;
  explicit Tally(int n) : released(n) {}
};

TEST(XQOperationQueueImpl, StopReleasesQueuedOperationsWithoutRunningThem) {
  auto impl = platform::makeRef<XQOperationQueueImpl>();
  impl->start();
  auto gate = queuetest::makeGate();
  // Shared between the test and the callbacks, so it lives until the last operation has been let
  // go, on whichever thread that is.
  auto tally = std::make_shared<Tally>(4);
  std::latch aStarted(1);
  // Wraps a body in an operation with two callbacks: the first counts a run, the second counts the
  // operation being let go. An empty body only counts.
  auto counted = [tally](std::function<void()> body) {
    return fnOp(
        [tally, body] {
          ++tally->ran;
          if (body) body();
        },
        [tally] { tally->released.count_down(); });
  };
  // Keeps the worker inside this operation until the gate opens, so the three adds and the stop
  // all arrive while it is busy.
  impl->addOperation(counted([&] {
    aStarted.count_down();
    gate->wait();
  }));
  aStarted.wait();
  impl->addOperation(counted({}));
  impl->addHighPriorityOperation(counted({}));
  impl->addOperation(counted({}));
  // Stop comes before the gate opens; in the other order the worker could work through the queue
  // before hearing of it.
  impl->stop();
  gate->open();
  // The worker must have left the lists before the last reference to them is dropped.
  impl->joinWorker();
  impl.reset();            // the shared lists are emptied here
  tally->released.wait();  // all four are let go
  EXPECT_GE(tally->ran.load(), 1);
  EXPECT_LE(tally->ran.load(), 2);  // the running one, and at most one more
}

// Counts a latch down when the thread it belongs to ends.
struct ThreadEndSignal {
  // Stays null on threads that do not set it, so their ending signals nothing.
  std::latch* ended = nullptr;
  // Runs at thread exit, as the destructor of a thread-local object, which is later than the
  // return of the last operation.
  ~ThreadEndSignal() {
    if (ended) ended->count_down();
  }
};
// Each thread has its own copy; an operation that touches it reaches the worker's copy, not the
// test's.
thread_local ThreadEndSignal tThreadEnd;

TEST(XQOperationQueue, DestroyingAnIdleQueueEndsItsWorker) {
  auto queue = platform::makeRef<XQOperationQueue>();
  std::latch ran(1), workerEnded(1);
  queue->addOperation(fnOp([&] {
    tThreadEnd.ended = &workerEnded;  // the worker's own
    ran.count_down();
  }));
  ran.wait();  // the worker goes back to sleep
  // The worker has run its only operation but must stay alive, waiting for more.
  EXPECT_FALSE(workerEnded.try_wait());
  queue.reset();                        // stops and joins: would hang if the stop did not wake the sleeping worker
  EXPECT_TRUE(workerEnded.try_wait());  // the worker's thread has ended, not merely returned
}

TEST(XQOperationQueue, DestroyedByItsOwnWorkerRunsNothingMore) {
  auto queue = platform::makeRef<XQOperationQueue>();
  auto gate = queuetest::makeGate();
  auto tally = std::make_shared<Tally>(4);
  // The test and the operation share this one Ref through the shared pointer, so resetting it
  // inside the operation clears it for both.
  auto lastRef = std::make_shared<Ref<XQOperationQueue>>(queue);
  std::latch aStarted(1);
  queue->addOperation(fnOp(
      [&, lastRef] {
        aStarted.count_down();
        gate->wait();
        lastRef->reset();  // the worker destroys its queue: no self-join
      },
      [tally] { tally->released.count_down(); }));
  aStarted.wait();
  for (int i = 0; i < 3; ++i)
    queue->addOperation(fnOp([tally] { ++tally->ran; }, [tally] { tally->released.count_down(); }));
  // Must happen before the gate opens, so that the reset inside the operation drops the last
  // reference and the queue is destroyed on its own worker.
  queue.reset();  // the operation now holds the last reference
  gate->open();
  // There is no queue left to join, so the test waits for the releases: the blocking operation
  // plus the three queued ones make 4.
  tally->released.wait();
  EXPECT_EQ(tally->ran.load(), 0);
}

// A target with methods callable by name.
class Target : public platform::Object {
  QUILLAN_CLASS
 public:
  std::atomic<int> pokes{0};
};
QUILLAN_DEFINE_CLASS(Target, platform::Object, nullptr, [](platform::Class& c) {
  // Declared with one argument and an object answer, so the selector operation keeps what it
  // returns.
  c.addMethod<Target>("echo", 1, platform::Class::Kind::Object,
                      [](Target&, std::span<const Value> a) { return Value("echo " + a[0].stringValue()); });
  c.addMethod<Target>("poke", 0, platform::Class::Kind::Void, [](Target& t, std::span<const Value>) {
    ++t.pokes;
    // The method is declared Void, so this value is discarded and the operation's result stays
    // nil.
    return Value("dropped");
  });
})

TEST(XQSelectorOperation, RunsTheSelectorAndKeepsObjectAnswersOnly) {
  auto target = platform::makeRef<Target>();
  XQSelectorOperation echo(target, "echo", Value("hi"));
  echo.run();
  EXPECT_EQ(echo.result(), Value("echo hi"));

  // poke is declared with no arguments; the operation still carries one, which the call leaves
  // out.
  XQSelectorOperation poke(target, "poke", Value("ignored"));
  poke.run();
  EXPECT_EQ(target->pokes.load(), 1);
  EXPECT_TRUE(poke.result().isNil());

  // With a null target, run does nothing and raises nothing.
  XQSelectorOperation nobody(nullptr, "echo", Value("x"));
  nobody.run();
  EXPECT_TRUE(nobody.result().isNil());

  // Making an operation for an unknown name succeeds; the failure comes only when it runs.
  XQSelectorOperation unknown(target, "undeclared", Value());
  try {
    unknown.run();
    ADD_FAILURE() << "no failure raised";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.name(), platform::kInvalidArgumentException);
    EXPECT_NE(e.reason().find("-[Target undeclared]: unrecognized selector"), std::string::npos);
  }
  try {
    XQOperation().run();
    ADD_FAILURE() << "no failure raised";
  } catch (const platform::Exception& e) {
    EXPECT_NE(e.reason().find("-[XQOperation run]: unrecognized selector"), std::string::npos);
  }

  std::string d = echo.description();
  // The object's address differs from run to run, so the text is checked piecewise: its start, the
  // target's class in the middle, and the last 9 characters.
  EXPECT_EQ(d.rfind("<XQSelectorOperation:0x", 0), 0u) << d;
  EXPECT_NE(d.find(": <Target: 0x"), std::string::npos) << d;
  EXPECT_EQ(d.substr(d.size() - 9), " echo hi>") << d;
  EXPECT_EQ(nobody.description().substr(nobody.description().find(": (null)")), ": (null) echo x>");
}

TEST(XQWaitableSelectorOperation, WaitReturnsOnceRunAlsoWhenRunRaises) {
  auto target = platform::makeRef<Target>();
  auto queue = platform::makeRef<XQOperationQueue>();
  // The number reaches the method as a Value and is turned into text there, giving echo 7.
  auto echo = platform::makeRef<XQWaitableSelectorOperation>(target, "echo", Value(7));
  queue->addOperation(echo);
  echo->waitUntilDone();
  EXPECT_EQ(echo->result(), Value("echo 7"));

  auto failing = platform::makeRef<XQWaitableSelectorOperation>(target, "undeclared", Value());
  // The worker swallows the failure, so the test thread learns only that the operation is over.
  queue->addOperation(failing);
  failing->waitUntilDone();  // signalled although its run raised

  auto done = platform::makeRef<XQWaitableSelectorOperation>(nullptr, "", Value());
  // Runs on this thread without a queue, which completes the operation before anybody waits for
  // it.
  done->run();
  done->waitUntilDone();  // already run: returns at once
}

}  // namespace
