#pragma once
// OperationQueue: runs Operations on worker threads of its own, the platform's operation
// queue in our form.
//
// At most maxConcurrentOperationCount() operations run at the same time (the default, -1,
// lets the queue pick a count from the machine; 0 runs nothing until it is raised). The
// waiting operations start by queue priority, higher first, then in order of adding.
// Workers are made when work arrives and kept until the queue goes away. An exception
// thrown by an operation is caught on the worker, written to the console log, and the
// queue goes on with the next operation.
//
// Destruction lets every operation already added run (cancel them first to drop them) and
// joins the workers. When the last reference goes away inside one of the queue's own
// operations, the workers are detached instead and end by themselves once the work is done.
//
//   auto queue = platform::makeRef<platform::OperationQueue>();
//   queue->setMaxConcurrentOperationCount(2);
//   queue->addOperationWithBlock([] { refresh(); });
//   queue->waitUntilAllOperationsAreFinished();
//
// Thread safety: every member may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Export.h"
#include "platform/Object.h"
#include "platform/Operation.h"

namespace platform {

class QPLAT_API OperationQueue : public Object {
  QUILLAN_CLASS
 public:
  static constexpr int64_t kDefaultMaxConcurrentOperationCount = -1;

  OperationQueue();
  ~OperationQueue() override;

  // Adding work. addOperation answers NO, and adds nothing, for nil or for an operation
  // that is already in a queue, running or finished.
  bool addOperation(Ref<Operation> operation);
  // Adds a block operation and answers it.
  Ref<Operation> addOperationWithBlock(std::function<void()> block);

  // Concurrency. A negative count means the default.
  int64_t maxConcurrentOperationCount() const;
  void setMaxConcurrentOperationCount(int64_t count);

  // The operations waiting or running, waiting ones first in the order they will start.
  std::vector<Ref<Operation>> operations() const;
  size_t operationCount() const;

  // Cancels every operation waiting or running (Operation::cancel).
  void cancelAllOperations();

  // Blocks until no operation waits or runs, also those other threads add meanwhile.
  // Called from one of this queue's own operations it answers at once, since it would
  // wait for itself.
  void waitUntilAllOperationsAreFinished();

 private:
  // Makes a worker when no idle worker can take the waiting work. REQUIRES: state lock held.
  void spawnWorkersLocked();

  std::shared_ptr<detail::OperationQueueState> state_;
  std::vector<std::thread> workers_;  // guarded by the state's lock
};

}  // namespace platform
