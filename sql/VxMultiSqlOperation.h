#pragma once
// VxMultiSqlOperation: one update statement run once for each argument array of a list,
// under one hold of the connection lock, so that no other statement of the connection
// runs between its elements. A raised failure ends the list (the rest is not run); a
// statement that merely fails does not. The owner's outstanding count drops by one for
// the whole list.
//
// Thread safety: as VxSqlOperation.
//
//   queue->addOperation(VxMultiSqlOperation::createWithEntityUpdateSqlArgs(
//       entity, insertSql, platform::Value::array({row1, row2, row3})));

#include "sql/VxSqlOperation.h"

namespace JVMB_QUILLA {

class VxMultiSqlOperation : public VxSqlOperation {
  QUILLAN_CLASS
 public:
  // nil when the entity or the SQL is nil. `args` is a collection (array or set) of
  // argument arrays, run in its iteration order; anything else runs nothing.
  [[nodiscard]] static platform::Ref<VxMultiSqlOperation> createWithEntityUpdateSqlArgs(
      platform::Ref<VxSqlWriteOwner> entity, VxKSqlSource updateSql, platform::Value args);

  void main() override;

 private:
  using VxSqlOperation::VxSqlOperation;
};

}  // namespace JVMB_QUILLA
