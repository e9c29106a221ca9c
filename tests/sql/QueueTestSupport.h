#pragma once
// Helpers for the queue tests: a gate that threads wait at until it is opened, and an
// operation that runs a function and reports its release.

#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>

#include "sql/XQOperation.h"
#include "sql/XQOperationQueue.h"
#include "sql/XQWaitableSelectorOperation.h"

namespace queuetest {

class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Shared state outlives the operations, which may be released on the worker after the
// test has stopped waiting for them.
using SharedGate = std::shared_ptr<Gate>;
inline SharedGate makeGate() { return std::make_shared<Gate>(); }

class FnOperation : public JVMB_QUILLA::XQOperation {
 public:
  explicit FnOperation(std::function<void()> fn, std::function<void()> onRelease = {})
      : fn_(std::move(fn)), onRelease_(std::move(onRelease)) {}
  ~FnOperation() override {
    if (onRelease_) onRelease_();
  }
  void run() override { fn_(); }

 private:
  std::function<void()> fn_;
  std::function<void()> onRelease_;
};

inline platform::Ref<JVMB_QUILLA::XQOperation> fnOp(std::function<void()> fn, std::function<void()> onRelease = {}) {
  return platform::makeRef<FnOperation>(std::move(fn), std::move(onRelease));
}

// Holds a queue's worker inside an operation from construction until open(); `after`
// runs on the worker once it is let go.
class WorkerBlock {
 public:
  template <class Queue>
  explicit WorkerBlock(Queue& queue, std::function<void()> after = {}) {
    auto started = std::make_shared<std::latch>(1);
    queue.addOperation(fnOp([gate = gate_, started, after] {
      started->count_down();
      gate->wait();
      if (after) after();
    }));
    started->wait();
  }
  void open() { gate_->open(); }

 private:
  SharedGate gate_ = makeGate();
};

// Waits until everything added to the queue's normal lane so far has run.
inline void drain(JVMB_QUILLA::XQOperationQueue& queue) {
  auto barrier = platform::makeRef<JVMB_QUILLA::XQWaitableSelectorOperation>(nullptr, "", platform::Value());
  queue.XQOperationQueue::addOperation(barrier);
  barrier->waitUntilDone();
}

}  // namespace queuetest
