#include "sql/VxSqlOperation.h"

#include "platform/Class.h"
#include "platform/Exception.h"
#include "sql/VxKDatabaseManager.h"

namespace JVMB_QUILLA {

using platform::Ref;

QUILLAN_DEFINE_CLASS(VxSqlOperation, XQOperation, nullptr, nullptr)

VxSqlOperation::VxSqlOperation(Ref<VxSqlWriteOwner> entity, VxKSqlSource updateSql, platform::Value args)
    : _entity(std::move(entity)), _updateSql(std::move(updateSql)), _args(std::move(args)) {}

bool VxSqlOperation::hasEntityAndSql(const Ref<VxSqlWriteOwner>& entity, const VxKSqlSource& sql) {
  return entity && (sql.isText() || sql.statement());
}

Ref<VxSqlOperation> VxSqlOperation::createWithEntityUpdateSqlArgs(Ref<VxSqlWriteOwner> entity, VxKSqlSource updateSql,
                                                                  platform::Value args) {
  if (!hasEntityAndSql(entity, updateSql)) return nullptr;
  return Ref<VxSqlOperation>(new VxSqlOperation(std::move(entity), std::move(updateSql), std::move(args)));
}

void VxSqlOperation::main() {
  // A failed statement is counted on the connection; the queue moves on to the next write.
  runUpdates([this](VxKPreparedSql& statement) { (void)statement.updateWithArgs(args()); });
}

void VxSqlOperation::runUpdates(const std::function<void(VxKPreparedSql& statement)>& updates) {
  Ref<VxSqlWriteOwner> entity = this->entity();
  if (!hasEntityAndSql(entity, updateSql())) return;

  // Declared first, so it runs last: after the unlock and after a one-off statement is gone.
  struct DecrementOnExit {
    VxSqlWriteOwner& owner;
    ~DecrementOnExit() { owner.decrementOutstandingWrites(); }
  } decrementOnExit{*entity};

  Ref<VxKDatabaseManager> db = entity->databaseMgr();
  if (!db) return;  // no connection: nothing can run
  // Text becomes a statement of its own, prepared for this run and finalized after it.
  Ref<VxKPreparedSql> statement = updateSql().statementOn(db);
  if (!statement) return;

  try {
    platform::MutexLock hold(db->databaseLock());
    updates(*statement);
  } catch (const platform::Exception&) {
    // A raised failure of the lock or of the statement is dropped: the next write runs.
  }
}

std::string VxSqlOperation::description() const {
  return _updateSql.isText() ? _updateSql.text() : _updateSql.statement()->description();
}

}  // namespace JVMB_QUILLA
