// Background writing of the connection: the write queue on which updates and commits run.
// Without a queue, commits run at once on the calling thread.

#include "sql/VxKDatabaseManager.h"

namespace JVMB_QUILLA {

// TODO(background writing): the write queue; until it lands background writing stays off.
VxSqlOperationQueue* VxKDatabaseManager::backgroundWriteQueue() const { return nullptr; }

bool VxKDatabaseManager::backgroundWritingEnabled() const { return false; }

void VxKDatabaseManager::setBackgroundWritingEnabled(bool) {}  // TODO(background writing)

void VxKDatabaseManager::setBackgroundWritingEnabledOnQueue(bool, VxSqlOperationQueue*) {
  // TODO(background writing): keep or make the queue, one operation at a time.
}

void VxKDatabaseManager::backgroundCommit() {
  if (readOnly()) return;
  commit();  // TODO(background writing): queue a commit operation when there is a queue.
}

void VxKDatabaseManager::backgroundCommitAndBeginNewTransaction() {
  if (readOnly()) return;
  commitAndBeginNewTransaction();  // TODO(background writing): queue it when there is a queue.
}

void VxKDatabaseManager::waitForBackgroundWriteQueue() {}  // TODO(background writing)

}  // namespace JVMB_QUILLA
