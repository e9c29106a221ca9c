#pragma once
// VxSqlCommitOperation: a commit of a connection run on its write queue, optionally
// beginning a new transaction, so that it lands after the writes queued before it. The
// connection's commit deals with its own errors.
//
// Thread safety: made by the connection's background commit, run once on the worker.
//
//   queue->addOperation(VxSqlCommitOperation::createWithDatabaseMgrBeginNewTransaction(db, true));

#include <atomic>
#include <string>

#include "platform/Object.h"
#include "sql/XQOperation.h"

namespace JVMB_QUILLA {

class VxKDatabaseManager;

class VxSqlCommitOperation : public XQOperation {
  QUILLAN_CLASS
 public:
  // initWithDatabaseMgr:beginNewTransaction:. nil when the connection is nil.
  [[nodiscard]] static platform::Ref<VxSqlCommitOperation> createWithDatabaseMgrBeginNewTransaction(
      platform::Ref<VxKDatabaseManager> dbMgr, bool beginNewTransaction);

  const platform::Ref<VxKDatabaseManager>& dbMgr() const { return _dbMgr; }
  bool beginNewTransaction() const { return _beginNewTransaction.load(); }
  void setBeginNewTransaction(bool begin) { _beginNewTransaction.store(begin); }

  // The queue's entry point: sends main().
  void run() override { main(); }
  // commitAndBeginNewTransaction() when beginNewTransaction(), else commit().
  virtual void main();

  // "commit of dbMgr: <connection>".
  std::string description() const override;

 private:
  VxSqlCommitOperation(platform::Ref<VxKDatabaseManager> dbMgr, bool beginNewTransaction);

  platform::Ref<VxKDatabaseManager> _dbMgr;
  std::atomic<bool> _beginNewTransaction;
};

}  // namespace JVMB_QUILLA
