/*
 * Runs operations on worker threads that share one mutex-guarded state block. Adding marks an
 * operation as queued, appends it to the waiting list, tops up the threads and signals one of
 * them. A worker then moves the best candidate to the running list, runs it with the lock released
 * and takes it off again. withdrawOperation is the other way out of the waiting list. The state
 * block is held by shared_ptr and so can outlive the queue object.
 */
#include "platform/OperationQueue.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Class.h"
#include "platform/Log.h"

namespace platform {

namespace detail {

// What the queue and its workers share. Workers hold it by shared_ptr, so a worker that
// outlives its queue (detached when the queue went away inside one of its operations)
// still finds it.
struct OperationQueueState {
  std::mutex mu;
  std::condition_variable workReady;    // a worker may start an operation, or stop
  std::condition_variable allDone;      // nothing waits or runs
  std::vector<Ref<Operation>> waiting;  // in order of adding
  std::vector<Ref<Operation>> running;
  int64_t maxCount = OperationQueue::kDefaultMaxConcurrentOperationCount;
  bool stopping = false;

  // REQUIRES: mu held, for all of these.
  size_t limit() const {
    // hardware_concurrency() may answer 0 when the count is unknown, so the floor of 2 keeps the
    // queue moving; 8 hardware threads give 8.
    if (maxCount < 0) return std::max(2u, std::thread::hardware_concurrency());
    if (maxCount == 0 && stopping) return 1;  // the waiting work drains as the queue goes
    return static_cast<size_t>(maxCount);
  }
  bool canStart() const { return !waiting.empty() && running.size() < limit(); }
  bool idle() const { return waiting.empty() && running.empty(); }
  // The next waiting operation to start: the highest priority, the earliest added.
  size_t nextIndex() const {
    // The strict comparison keeps the earliest of equals: priorities 0, 4, 4 give index 1.
    // Priorities are read at each pick, so a change made while waiting still counts.
    size_t best = 0;
    for (size_t i = 1; i < waiting.size(); ++i) {
      if (waiting[i]->queuePriority() > waiting[best]->queuePriority()) best = i;
    }
    return best;
  }

  void workerLoop();
  static void runCatching(Operation& op);
};

namespace {
thread_local const OperationQueueState* tCurrentQueue = nullptr;
}  // namespace

// An exception that left the thread function would end the whole process, so both handlers stop it
// here and the worker carries on.
void OperationQueueState::runCatching(Operation& op) {
  try {
    op.run(true);
  } catch (const std::exception& e) {
    consoleLog(std::string("OperationQueue: an operation raised: ") + e.what());
  } catch (...) {
    consoleLog("OperationQueue: an operation raised an unknown exception");
  }
}

void OperationQueueState::workerLoop() {
  std::unique_lock lock(mu);
  for (;;) {
    workReady.wait(lock, [&] { return canStart() || (stopping && waiting.empty()); });
    if (!canStart()) break;  // stopping with nothing left
    size_t i = nextIndex();
    Ref<Operation> op = std::move(waiting[i]);
    waiting.erase(waiting.begin() + static_cast<ptrdiff_t>(i));
    running.push_back(op);
    // Passes the wake-up on: if there is still work and room, one more sleeper is roused before
    // this worker gets busy.
    if (canStart()) workReady.notify_one();
    lock.unlock();

    tCurrentQueue = this;
    runCatching(*op);
    tCurrentQueue = nullptr;

    lock.lock();
    running.erase(std::find(running.begin(), running.end(), op));
    // The last reference may go here; its destructor runs without the lock held.
    lock.unlock();
    op.reset();
    lock.lock();
    // Tested after relocking, since other threads may have added or finished work while the lock
    // was free.
    if (idle()) allDone.notify_all();
  }
}

// Answers null when the operation is not waiting, for instance because a worker has already taken
// it. Otherwise the reference is handed to the caller and so outlives the lock taken here.
Ref<Operation> withdrawOperation(OperationQueueState& queue, Operation* operation) {
  std::lock_guard lock(queue.mu);
  auto it = std::find_if(queue.waiting.begin(), queue.waiting.end(),
                         [&](const Ref<Operation>& o) { return o.get() == operation; });
  if (it == queue.waiting.end()) return nullptr;
  Ref<Operation> op = std::move(*it);
  queue.waiting.erase(it);
  // Removing the last waiting operation can be what empties the queue, and no worker would report
  // that.
  if (queue.idle()) queue.allDone.notify_all();
  return op;
}

}  // namespace detail

QUILLAN_DEFINE_CLASS(OperationQueue, Object, nullptr, nullptr)

OperationQueue::OperationQueue() : state_(std::make_shared<detail::OperationQueueState>()) {}

OperationQueue::~OperationQueue() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(state_->mu);
    state_->stopping = true;
    // With a maximum of 0 no worker may exist yet. Since stopping is now set, limit() answers 1,
    // and this makes the thread that drains the waiting work.
    spawnWorkersLocked();
    // The threads are moved out so that joining happens without the lock, which the workers need
    // in order to finish.
    threads = std::move(workers_);
  }
  state_->workReady.notify_all();
  // A thread cannot join itself, so when the destructor runs on a worker, all the threads are
  // detached.
  bool onOwnWorker = std::any_of(threads.begin(), threads.end(),
                                 [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
  for (std::thread& t : threads) {
    if (onOwnWorker) {
      t.detach();
    } else {
      t.join();
    }
  }
}

void OperationQueue::spawnWorkersLocked() {
  const auto& s = *state_;
  // With a limit of 4, one running and two waiting, 3 threads are wanted. Lowering the limit ends
  // no thread; canStart() holds the surplus back.
  size_t wanted = std::min(s.limit(), s.waiting.size() + s.running.size());
  while (workers_.size() < wanted) {
    workers_.emplace_back([state = state_] { state->workerLoop(); });
  }
}

bool OperationQueue::addOperation(Ref<Operation> operation) {
  // markQueued() comes first and succeeds only for an idle operation, so the same one cannot enter
  // two waiting lists.
  if (!operation || !operation->markQueued(state_)) return false;
  {
    std::lock_guard lock(state_->mu);
    state_->waiting.push_back(std::move(operation));
    spawnWorkersLocked();
  }
  state_->workReady.notify_one();
  return true;
}

Ref<Operation> OperationQueue::addOperationWithBlock(std::function<void()> block) {
  Ref<Operation> op = makeBlockOperation(std::move(block));
  addOperation(op);
  return op;
}

int64_t OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(state_->mu);
  return state_->maxCount;
}

void OperationQueue::setMaxConcurrentOperationCount(int64_t count) {
  {
    std::lock_guard lock(state_->mu);
    state_->maxCount = count < 0 ? kDefaultMaxConcurrentOperationCount : count;
    spawnWorkersLocked();
  }
  state_->workReady.notify_all();
}

std::vector<Ref<Operation>> OperationQueue::operations() const {
  std::lock_guard lock(state_->mu);
  std::vector<Ref<Operation>> ops = state_->waiting;
  // Sorts a copy: the real list must stay in order of adding, which nextIndex() relies on to break
  // ties.
  std::stable_sort(ops.begin(), ops.end(), [](const Ref<Operation>& a, const Ref<Operation>& b) {
    return a->queuePriority() > b->queuePriority();
  });
  ops.insert(ops.end(), state_->running.begin(), state_->running.end());
  return ops;
}

size_t OperationQueue::operationCount() const {
  std::lock_guard lock(state_->mu);
  return state_->waiting.size() + state_->running.size();
}

void OperationQueue::cancelAllOperations() {
  // operations() has released the lock before the first cancel(), so cancelling is free to take
  // it. Operations added after the snapshot are not touched.
  for (const Ref<Operation>& op : operations()) op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  if (detail::tCurrentQueue == state_.get()) return;
  std::unique_lock lock(state_->mu);
  state_->allDone.wait(lock, [&] { return state_->idle(); });
}

}  // namespace platform
