/*
 * Runs one statement over a whole collection by handing runUpdates() a callback that loops over
 * args(), so the statement, the lock and the outstanding-count drop are shared by all elements.
 */
#include "sql/VxMultiSqlOperation.h"

#include "platform/Class.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxMultiSqlOperation, VxSqlOperation, nullptr, nullptr)

Ref<VxMultiSqlOperation> VxMultiSqlOperation::createWithEntityUpdateSqlArgs(Ref<VxSqlWriteOwner> entity,
                                                                            VxKSqlSource updateSql, Value args) {
  if (!hasEntityAndSql(entity, updateSql)) return nullptr;
  return Ref<VxMultiSqlOperation>(new VxMultiSqlOperation(std::move(entity), std::move(updateSql), std::move(args)));
}

void VxMultiSqlOperation::main() {
  // A failed statement is counted on the connection; the rest of the list still runs.
  runUpdates([this](VxKPreparedSql& statement) {
    // With three argument arrays, updateWithArgs() is called three times on the same statement.
    // Args that are neither array nor set match no branch, yet the owner's count still drops.
    if (const platform::ValueArray* list = args().arrayIf()) {
      for (const Value& one : *list) (void)statement.updateWithArgs(one);
    } else if (const platform::ValueSet* set = args().setIf()) {
      for (const Value& one : *set) (void)statement.updateWithArgs(one);
    }
  });
}

}  // namespace JVMB_QUILLA
