// Entity bulk copy, update and delete.
#include "store/VxEntity.h"

#include "store/VxModel.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

void VxEntity::copyRecordsToEntityWithCancelerWhereArgs(VxEntity*, VxKCanceler*, const std::string&, const Value&) {
  // TODO(bulk writes)
}
void VxEntity::copyRecordsToEntityWhereArgs(VxEntity* target, const std::string& where, const Value& args) {
  copyRecordsToEntityWithCancelerWhereArgs(target, nullptr, where, args);
}
Ref<VxKPreparedSql> VxEntity::readForDupSqlWhere(const std::string&) { return nullptr; }  // TODO(bulk writes)
void VxEntity::copyFieldsToEntityWithInsertSqlWhereArgs(const std::vector<std::string>&, VxEntity*,
                                                        const VxKSqlSource&, const std::string&, const Value&) {
  // TODO(bulk writes)
}
void VxEntity::updateColumnToValueWhereArgs(const std::string&, const Value&, const std::string&, const Value&) {
  // TODO(bulk writes)
}
bool VxEntity::deleteModelsWhereArgs(const std::string&, const Value&) { return false; }  // TODO(bulk writes)
void VxEntity::deleteModelsForIdList(VxRidList*) {}  // TODO(bulk writes)
void VxEntity::deleteModelsForIds(const Value&) {}  // TODO(bulk writes)
void VxEntity::deleteModel(VxModel*) {}  // TODO(bulk writes)

}  // namespace JVMB_QUILLA
