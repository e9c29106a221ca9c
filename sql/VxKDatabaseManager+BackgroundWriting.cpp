// Background writing of the connection: the write queue on which updates and commits run.
// Without a queue, commits run at once on the calling thread.

#include "sql/VxKDatabaseManager.h"
#include "sql/VxSqlCommitOperation.h"
#include "sql/VxSqlOperationQueue.h"

namespace JVMB_QUILLA {

using platform::Ref;

VxSqlOperationQueue* VxKDatabaseManager::backgroundWriteQueue() const {
  platform::MutexLock lock(_backgroundWriteQueueLock);
  return static_cast<VxSqlOperationQueue*>(_backgroundWriteQueue.get());
}

bool VxKDatabaseManager::backgroundWritingEnabled() const { return backgroundWriteQueue() != nullptr; }

void VxKDatabaseManager::setBackgroundWritingEnabled(bool enabled) {
  setBackgroundWritingEnabledOnQueue(enabled, nullptr);
}

void VxKDatabaseManager::setBackgroundWritingEnabledOnQueue(bool enabled, VxSqlOperationQueue* queue) {
  if (!enabled || backgroundWriteQueue()) return;
  // Made outside the spin lock (it starts a thread); dropped again when another thread
  // set a queue meanwhile.
  Ref<VxSqlOperationQueue> chosen = queue ? Ref<VxSqlOperationQueue>(queue) : platform::makeRef<VxSqlOperationQueue>();
  {
    platform::MutexLock lock(_backgroundWriteQueueLock);
    if (_backgroundWriteQueue) return;
    _backgroundWriteQueue = chosen;
  }
  chosen->setMaxConcurrentOperationCount(1);
}

void VxKDatabaseManager::backgroundCommit() {
  if (readOnly()) return;
  if (VxSqlOperationQueue* queue = backgroundWriteQueue())
    queue->addOperation(VxSqlCommitOperation::createWithDatabaseMgrBeginNewTransaction(Ref(this), false));
  else
    (void)commit();  // a failed commit leaves the transaction open for the next one
}

void VxKDatabaseManager::backgroundCommitAndBeginNewTransaction() {
  if (readOnly()) return;
  if (VxSqlOperationQueue* queue = backgroundWriteQueue())
    queue->addOperation(VxSqlCommitOperation::createWithDatabaseMgrBeginNewTransaction(Ref(this), true));
  else
    (void)commitAndBeginNewTransaction();
}

void VxKDatabaseManager::waitForBackgroundWriteQueue() {
  VxSqlOperationQueue* queue = backgroundWriteQueue();
  // On the queue's own worker (an operation let the last reference to this connection go,
  // or closes it) the worker cannot wait for itself. Everything queued before that
  // operation has run; what is queued behind it runs later and finds the connection closed.
  if (!queue || queue->isCurrentThreadWorker()) return;
  queue->waitUntilAllOperationsAreFinished();
}

}  // namespace JVMB_QUILLA
