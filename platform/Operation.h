#pragma once
// Operation: one unit of work for an OperationQueue, the platform's operation in our form.
//
// Subclasses override main(). An operation runs at most once: a queue's worker starts it,
// or a caller calls start() itself. An operation cancelled before it starts never runs
// main(); it is finished at once (a queue drops it from its waiting list right away). An
// operation cancelled while it runs only has its flag set; main() may test isCancelled().
//
//   class Refresh : public platform::Operation {
//     void main() override { if (!isCancelled()) refreshNames(); }
//   };
//   queue->addOperation(platform::makeRef<Refresh>());
//
// The queue priority orders the operations waiting in one queue: higher first, then in
// order of adding. Any integer is a priority; the platform's levels are the constants below.
//
// Thread safety: every member may be called from any thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/Export.h"
#include "platform/Object.h"

namespace platform {

namespace detail {
struct OperationQueueState;
}

inline constexpr int64_t kQueuePriorityVeryLow = -8;
inline constexpr int64_t kQueuePriorityLow = -4;
inline constexpr int64_t kQueuePriorityNormal = 0;
inline constexpr int64_t kQueuePriorityHigh = 4;
inline constexpr int64_t kQueuePriorityVeryHigh = 8;

class QPLAT_API Operation : public Object {
  QUILLAN_CLASS
 public:
  Operation();
  ~Operation() override;

  // The work. The base does nothing.
  virtual void main() {}

  // Runs main() on the calling thread unless the operation is cancelled, then marks it
  // finished. Does nothing for an operation that a queue holds, or that has already
  // started or finished. An exception from main() propagates after the operation is
  // marked finished.
  void start();

  // Sets the cancelled flag. An operation waiting in a queue is taken out of it and
  // finished without running; a running one goes on (main() may test the flag).
  void cancel();

  bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
  bool isExecuting() const;
  bool isFinished() const;

  int64_t queuePriority() const noexcept { return priority_.load(std::memory_order_relaxed); }
  void setQueuePriority(int64_t priority) noexcept { priority_.store(priority, std::memory_order_relaxed); }

  // Blocks until the operation is finished. REQUIRES: not called from its own main().
  void waitUntilFinished();

 private:
  friend class OperationQueue;
  friend struct detail::OperationQueueState;
  enum class State { Idle, Queued, Executing, Finished };

  // Idle -> Queued, remembering the queue; NO in any other state.
  bool markQueued(const std::shared_ptr<detail::OperationQueueState>& queue);
  // Runs the operation from Idle or Queued (the queue's worker passes fromQueue YES).
  void run(bool fromQueue);
  // Finished, waking the waiters.
  void markFinished();

  mutable std::mutex mu_;
  std::condition_variable finished_;
  State state_ = State::Idle;                         // guarded by mu_
  std::weak_ptr<detail::OperationQueueState> queue_;  // guarded by mu_
  std::atomic<bool> cancelled_{false};
  std::atomic<int64_t> priority_{kQueuePriorityNormal};
};

// An operation whose main() calls `block` (nothing for an empty one).
QPLAT_API Ref<Operation> makeBlockOperation(std::function<void()> block);

}  // namespace platform
