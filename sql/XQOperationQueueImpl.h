#pragma once
// XQOperationQueueImpl: the engine of an XQOperationQueue: two lock-free lanes (high
// priority and normal), a wake-up latch and one worker thread that runs the operations
// one at a time, in order of arrival within a lane, the high-priority lane first.
//
// Lifetime: the public queue holds this object and so does the worker, from its start
// until it ends, so the implementation outlives both. Operations still queued when the
// worker ends are released without running: those in the worker's private lists by the
// worker, those in the shared lists by the destructor.
//
// Thread safety: adds and stop() from any thread; everything else runs on the worker.
//
//   auto impl = platform::makeRef<XQOperationQueueImpl>();
//   impl->start();
//   impl->addOperation(op);
//   impl->stop();
//   impl->joinWorker();

#include <atomic>
#include <thread>

#include "platform/Object.h"
#include "sql/XQAtomicList.h"
#include "sql/XQLatchTrigger.h"
#include "sql/XQOperation.h"

namespace JVMB_QUILLA {

class XQOperationQueueImpl : public platform::Object {
  QUILLAN_CLASS
 public:
  // Makes the latch. The worker starts with start().
  XQOperationQueueImpl();
  // Joins a worker that was stopped and not yet joined; then releases, without running
  // them, the operations still in the shared lists (normal lane first).
  ~XQOperationQueueImpl() override;

  // Starts the worker thread, which holds a reference to this object until it ends.
  // REQUIRES: called once, on an object already held by a Ref (asserted).
  void start();

  // Queue an operation on the normal or the high-priority lane; nil is ignored. Never
  // blocks. Throws std::bad_alloc when no list node can be allocated (nothing queued).
  void addOperation(const platform::Ref<XQOperation>& operation);
  void addHighPriorityOperation(const platform::Ref<XQOperation>& operation);

  // Sets the worker's cancelled flag and wakes it. The worker finishes the pass under way
  // (at most one more operation) and ends.
  void stop();

  // Waits for a stopped worker to end. Called on the worker itself (an operation that lets
  // the last reference to its queue go), the worker is detached instead: it ends on its
  // own once the pass under way is over.
  void joinWorker();

  // YES on the worker thread of this queue.
  bool isCurrentThreadWorker() const;

 private:
  static void threadMain(platform::Ref<XQOperationQueueImpl> self);
  // REQUIRES: operation not null (asserted).
  void addOperationToList(const platform::Ref<XQOperation>& operation, XQAtomicList* list);
  // Worker only. Pops a private list and hands over the node's reference; null when empty.
  platform::Ref<XQOperation> popOperation(XQAtomicListNode** list);
  // Worker only. Runs the next operation of one lane, refilling the private list from the
  // shared one when it is used up; YES when an operation ran.
  bool runOperationFromListSourceList(XQAtomicListNode** list, XQAtomicList* sourceList);
  // The worker body.
  void workThread();

  std::thread _thread;
  platform::Ref<XQLatchTrigger> _trigger;
  XQAtomicList _operationList{nullptr};
  XQAtomicList _highPriorityOperationList{nullptr};
  std::atomic<bool> _cancelled{false};
  std::atomic<std::thread::id> _workerThreadId{};  // set by the worker when it starts
};

}  // namespace JVMB_QUILLA
