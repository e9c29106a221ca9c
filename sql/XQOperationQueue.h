#pragma once
// XQOperationQueue: a serial work queue with one worker thread of its own. Callers on any
// thread add operations; the worker runs them one at a time, in order of arrival, and
// serves the high-priority lane before the normal one. Adding takes no lock and never
// waits for the worker.
//
// Destroying the queue stops the worker: the operation running (or, when the worker was
// asleep, at most one more) finishes, the rest are released without running, and the
// destructor waits for the worker to end. When the worker itself lets the queue go (from
// inside an operation) it is not waited for; it ends on its own after that pass.
//
// Thread safety: all members may be called from any thread. No code may wait for the
// queue from an operation running on it.
//
//   auto queue = platform::makeRef<XQOperationQueue>();
//   queue->addOperation(platform::makeRef<XQSelectorOperation>(target, "flush", platform::Value()));

#include "platform/Object.h"
#include "sql/XQOperation.h"
#include "sql/XQOperationQueueImpl.h"

namespace JVMB_QUILLA {

class XQOperationQueue : public platform::Object {
  QUILLAN_CLASS
 public:
  // Makes the implementation and starts the worker.
  XQOperationQueue();
  // Stops the worker and waits for it to end (see above).
  ~XQOperationQueue() override;

  // Queue an operation on the normal lane; nil is ignored. Subclasses may hold operations
  // back; XQOperationQueue::addOperation always hands it to the lane.
  virtual void addOperation(const platform::Ref<XQOperation>& operation);
  // Queue an operation on the high-priority lane, served before the normal one.
  void addHighPriorityOperation(const platform::Ref<XQOperation>& operation);

  // YES on this queue's worker thread, i.e. inside one of its operations.
  bool isCurrentThreadWorker() const { return _impl->isCurrentThreadWorker(); }

 private:
  platform::Ref<XQOperationQueueImpl> _impl;
};

}  // namespace JVMB_QUILLA
