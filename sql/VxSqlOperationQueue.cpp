/*
 * Adds a hold-back to a one-at-a-time queue: while _blockedAdds has a value, new operations
 * collect there instead of entering the lane. Both waits rest on a barrier operation that finishes
 * only after those ahead of it.
 */
#include "sql/VxSqlOperationQueue.h"

#include <cassert>

#include "platform/Class.h"
#include "sql/XQWaitableSelectorOperation.h"

namespace JVMB_QUILLA {

using platform::Ref;

QUILLAN_DEFINE_CLASS(VxSqlOperationQueue, XQOperationQueue, nullptr, nullptr)

VxSqlOperationQueue::VxSqlOperationQueue() = default;

VxSqlOperationQueue::~VxSqlOperationQueue() = default;

void VxSqlOperationQueue::addOperation(const Ref<XQOperation>& operation) {
  if (!operation) return;
  // Check and hand-over share one lock, so an add lands either ahead of the barrier or in the
  // hold-back list.
  platform::MutexLock lock(_addLock);
  if (_blockedAdds)
    _blockedAdds->push_back(operation);
  else
    XQOperationQueue::addOperation(operation);
}

void VxSqlOperationQueue::waitUntilAllOperationsAreFinished() {
  assert(!isCurrentThreadWorker() && "waiting for a queue from one of its own operations");
  auto barrier = platform::makeRef<XQWaitableSelectorOperation>(nullptr, "", platform::Value());
  XQOperationQueue::addOperation(barrier);  // straight to the lane, never held back
  barrier->waitUntilDone();
}

void VxSqlOperationQueue::waitForOutstandingOperations() {
  assert(!isCurrentThreadWorker() && "waiting for a queue from one of its own operations");
  // A second waiter getting past this point would replace the list and lose the operations held in
  // it.
  platform::MutexLock waitLock(_waitLock);
  {
    platform::MutexLock lock(_addLock);
    _blockedAdds.emplace();
  }
  // The held-back operations are queued again also when the barrier fails.
  try {
    waitUntilAllOperationsAreFinished();
  } catch (...) {
    queueBlockedAdds();
    throw;
  }
  queueBlockedAdds();
}

void VxSqlOperationQueue::queueBlockedAdds() {
  platform::MutexLock lock(_addLock);
  // Calls the base version, since this class's own would take _addLock again. Holding the lock
  // until the reset keeps a new add from slipping in between: with B and C held, a later D follows
  // C.
  for (const Ref<XQOperation>& operation : *_blockedAdds) XQOperationQueue::addOperation(operation);
  _blockedAdds.reset();
}

uint64_t VxSqlOperationQueue::blockedOperationCount() const {
  platform::MutexLock lock(_addLock);
  return _blockedAdds ? _blockedAdds->size() : 0;
}

}  // namespace JVMB_QUILLA
