/*
 * Wraps a commit of a database manager as an operation, so it takes its turn in the queue's order;
 * the factory guarantees the manager that main() and description() use unchecked.
 */
#include "sql/VxSqlCommitOperation.h"

#include "platform/Class.h"
#include "sql/VxKDatabaseManager.h"

namespace JVMB_QUILLA {

using platform::Ref;

QUILLAN_DEFINE_CLASS(VxSqlCommitOperation, XQOperation, nullptr, nullptr)

VxSqlCommitOperation::VxSqlCommitOperation(Ref<VxKDatabaseManager> dbMgr, bool beginNewTransaction)
    : _dbMgr(std::move(dbMgr)), _beginNewTransaction(beginNewTransaction) {}

Ref<VxSqlCommitOperation> VxSqlCommitOperation::createWithDatabaseMgrBeginNewTransaction(Ref<VxKDatabaseManager> dbMgr,
                                                                                         bool beginNewTransaction) {
  if (!dbMgr) return nullptr;
  return Ref<VxSqlCommitOperation>(new VxSqlCommitOperation(std::move(dbMgr), beginNewTransaction));
}

void VxSqlCommitOperation::main() {
  // The connection deals with its own failures: a failed commit leaves the transaction open.
  if (beginNewTransaction())
    (void)_dbMgr->commitAndBeginNewTransaction();
  else
    (void)_dbMgr->commit();
}

std::string VxSqlCommitOperation::description() const { return "commit of dbMgr: " + _dbMgr->description(); }

}  // namespace JVMB_QUILLA
