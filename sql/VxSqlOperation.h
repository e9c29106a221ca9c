#pragma once
// VxSqlOperation: one update statement with its arguments, written on behalf of an owner
// (the entity) that counts it as outstanding. The owner queues it on its connection's
// write queue, or sends it main() at once when the connection has no queue.
//
// main() takes the connection lock around the statement only. A failed statement is left
// to the statement and the connection (they count it); a raised platform::Exception is
// swallowed; any other failure travels on once the lock is released. On every path the
// owner's outstanding count drops by exactly one.
//
// Thread safety: made on the owner's thread, run once on the worker (or the caller).
//
//   entity->incrementOutstandingWrites();
//   queue->addOperation(VxSqlOperation::createWithEntityUpdateSqlArgs(
//       entity, "update T set name=? where rowId=?", platform::Value::array({"x", 7})));

#include <functional>
#include <string>

#include "platform/Value.h"
#include "sql/VxKPreparedSql.h"
#include "sql/VxSqlWriteOwner.h"
#include "sql/XQOperation.h"

namespace JVMB_QUILLA {

class VxSqlOperation : public XQOperation {
  QUILLAN_CLASS
 public:
  // initWithEntity:updateSql:args:. nil when the entity or the SQL is nil. `args` is the
  // argument array, or nil.
  [[nodiscard]] static platform::Ref<VxSqlOperation> createWithEntityUpdateSqlArgs(
      platform::Ref<VxSqlWriteOwner> entity, VxKSqlSource updateSql, platform::Value args);

  const platform::Ref<VxSqlWriteOwner>& entity() const { return _entity; }
  const VxKSqlSource& updateSql() const { return _updateSql; }
  const platform::Value& args() const { return _args; }

  // The queue's entry point: sends main().
  void run() override { main(); }
  // Runs the update once with args() under the connection lock (see above).
  virtual void main();

  // The SQL text itself, or the statement's description.
  std::string description() const override;

 protected:
  VxSqlOperation(platform::Ref<VxSqlWriteOwner> entity, VxKSqlSource updateSql, platform::Value args);

  // YES when both are given: the condition of the factories and of main().
  static bool hasEntityAndSql(const platform::Ref<VxSqlWriteOwner>& entity, const VxKSqlSource& sql);

  // The frame of main(): nothing when the entity or the SQL is nil; otherwise `updates`
  // runs with the statement under the connection lock, a platform::Exception it raises is
  // swallowed, and the entity's outstanding count drops once on every path.
  void runUpdates(const std::function<void(VxKPreparedSql& statement)>& updates);

 private:
  platform::Ref<VxSqlWriteOwner> _entity;
  VxKSqlSource _updateSql;
  platform::Value _args;
};

}  // namespace JVMB_QUILLA
