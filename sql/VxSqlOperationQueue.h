#pragma once
// VxSqlOperationQueue: a connection's background write queue. An XQOperationQueue, so its
// writes and commits run one at a time on one worker thread in order of arrival, with two
// ways to wait:
// - waitUntilAllOperationsAreFinished(): a barrier; returns once everything queued before
//   it has run.
// - waitForOutstandingOperations(): the same, while operations added meanwhile are held
//   back and queued when the wait ends, in their order and ahead of later adds. One
//   waiter at a time runs it; others wait their turn.
//
// Thread safety: all members from any thread. Lock order: the wait lock before the add
// lock; the add lock is never held across a wait, so adds never wait for running
// operations. REQUIRES of both waits: not called from an operation of this queue (the
// worker would wait for itself; asserted in debug builds).
//
//   auto queue = platform::makeRef<VxSqlOperationQueue>();
//   queue->addOperation(writeOperation);
//   queue->waitForOutstandingOperations();   // the write has run

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Locks.h"
#include "sql/XQOperationQueue.h"

namespace JVMB_QUILLA {

class VxSqlOperationQueue : public XQOperationQueue {
  QUILLAN_CLASS
 public:
  // Starts the worker. No hold-back list until a wait runs.
  VxSqlOperationQueue();
  // Stops the worker (XQOperationQueue); operations still queued are released unrun.
  ~VxSqlOperationQueue() override;

  // Queues an operation on the normal lane, or holds it back while a wait runs. nil is
  // ignored.
  void addOperation(const platform::Ref<XQOperation>& operation) override EXCLUDES(_addLock);

  // The barrier: returns when every operation queued before it has run. Never held back.
  void waitUntilAllOperationsAreFinished();
  // Returns when every operation queued before the call has run; adds made meanwhile are
  // held back and queued afterwards.
  void waitForOutstandingOperations() EXCLUDES(_waitLock, _addLock);
  // The number of held-back operations; 0 while no wait runs.
  uint64_t blockedOperationCount() const EXCLUDES(_addLock);

  // Stored and answered only: the queue always runs one operation at a time.
  uint64_t maxConcurrentOperationCount() const { return _maxConcurrentOperationCount.load(); }
  void setMaxConcurrentOperationCount(uint64_t count) { _maxConcurrentOperationCount.store(count); }

 private:
  // Hands the held-back operations to the lane in their order and ends the hold-back.
  void queueBlockedAdds() REQUIRES(_waitLock) EXCLUDES(_addLock);

  platform::Mutex _waitLock;  // one waiter at a time runs waitForOutstandingOperations
  mutable platform::Mutex _addLock ACQUIRED_AFTER(_waitLock);
  std::optional<std::vector<platform::Ref<XQOperation>>> _blockedAdds GUARDED_BY(_addLock);  // only while a wait runs
  std::atomic<uint64_t> _maxConcurrentOperationCount{0};
};

}  // namespace JVMB_QUILLA
