// Entity writes and model ids: the single write path through the connection's write
// queue, per-field writes and reads, the entity side of deletes, model-id allocation.
#include "store/VxEntity.h"

#include "sql/VxKDatabaseManager.h"
#include "store/VxModel.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

void VxEntity::executeUpdateWithArgs(const VxKSqlSource&, const Value&) {}  // TODO(entity writes)
void VxEntity::executeMultiUpdateWithListOfArgs(const Ref<VxKPreparedSql>&, const Value&) {}  // TODO(entity writes)
void VxEntity::incrementOutstandingWrites() { _numOutstandingWrites.fetch_add(1); }
void VxEntity::decrementOutstandingWrites() { _numOutstandingWrites.fetch_sub(1); }
void VxEntity::waitForOutstandingWrites() {}  // TODO(entity writes)

void VxEntity::writeValueToFieldForModelIdWithModDate(const Value&, const std::string&, const Value&,
                                                      std::optional<platform::Date>) {
  // TODO(entity writes)
}
void VxEntity::updateWithDataForModelId(const Ref<VxKPreparedSql>&, const Value&, const Value&) {}  // TODO(entity writes)
int64_t VxEntity::intValueForFieldForModelId(const std::string&, const Value&) { return -1; }  // TODO(entity writes)
bool VxEntity::boolValueForFieldForModelId(const std::string&, const Value&) { return false; }  // TODO(entity writes)
Value VxEntity::dataValueForFieldForModelId(const std::string&, const Value&) { return Value(); }  // TODO(entity writes)
Value VxEntity::dateValueForFieldForModelId(const std::string&, const Value&) { return Value(); }  // TODO(entity writes)
Value VxEntity::numberValueForFieldForModelId(const std::string&, const Value&) { return Value(); }  // TODO(entity writes)
Value VxEntity::stringValueForFieldForModelId(const std::string&, const Value&) { return Value(); }  // TODO(entity writes)

void VxEntity::deleteModels(const VxModelCollection&) {}  // TODO(entity writes)
void VxEntity::deleteOfModelsWithIds(const Value&) {}  // TODO(entity writes)
void VxEntity::deleteOfModelObjectWithId(const Value&) {}  // TODO(entity writes)
void VxEntity::willDeleteModel(VxModel*) {}

uint64_t VxEntity::nextModelId() { return 0; }  // TODO(entity writes)
void VxEntity::usedModelId(uint64_t) {}  // TODO(entity writes)
void VxEntity::recomputeNextModelId() {}  // TODO(entity writes)
void VxEntity::saveNextModelId() {}  // TODO(entity writes)
void VxEntity::persistModel(VxModel*) {}

}  // namespace JVMB_QUILLA
