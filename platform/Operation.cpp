#include "platform/Operation.h"

#include <utility>

#include "platform/Class.h"

namespace platform {

namespace detail {
// Takes a waiting operation out of its queue; null when the queue no longer holds it
// (a worker has taken it). Defined with the queue.
Ref<Operation> withdrawOperation(OperationQueueState& queue, Operation* operation);
}  // namespace detail

QUILLAN_DEFINE_CLASS(Operation, Object, nullptr, nullptr)

Operation::Operation() = default;
Operation::~Operation() = default;

bool Operation::isExecuting() const {
  std::lock_guard lock(mu_);
  return state_ == State::Executing;
}

bool Operation::isFinished() const {
  std::lock_guard lock(mu_);
  return state_ == State::Finished;
}

bool Operation::markQueued(const std::shared_ptr<detail::OperationQueueState>& queue) {
  std::lock_guard lock(mu_);
  if (state_ != State::Idle) return false;
  state_ = State::Queued;
  queue_ = queue;
  return true;
}

void Operation::markFinished() {
  std::lock_guard lock(mu_);
  state_ = State::Finished;
  queue_.reset();
  finished_.notify_all();
}

void Operation::start() { run(false); }

void Operation::run(bool fromQueue) {
  {
    std::lock_guard lock(mu_);
    if (state_ != (fromQueue ? State::Queued : State::Idle)) return;
    state_ = State::Executing;
  }
  struct FinishOnExit {
    Operation* op;
    ~FinishOnExit() { op->markFinished(); }
  } finish{this};
  if (!isCancelled()) main();
}

void Operation::cancel() {
  cancelled_.store(true, std::memory_order_release);
  std::shared_ptr<detail::OperationQueueState> queue;
  {
    std::lock_guard lock(mu_);
    if (state_ != State::Queued) return;
    queue = queue_.lock();
  }
  if (!queue) return;
  // Keeps this operation alive until it is marked finished, whatever the queue held.
  Ref<Operation> withdrawn = detail::withdrawOperation(*queue, this);
  if (withdrawn) markFinished();
}

void Operation::waitUntilFinished() {
  std::unique_lock lock(mu_);
  finished_.wait(lock, [&] { return state_ == State::Finished; });
}

namespace {
class BlockOperation final : public Operation {
 public:
  explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}
  void main() override {
    if (block_) block_();
  }

 private:
  std::function<void()> block_;
};
}  // namespace

Ref<Operation> makeBlockOperation(std::function<void()> block) { return makeRef<BlockOperation>(std::move(block)); }

}  // namespace platform
