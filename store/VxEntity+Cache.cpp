// Entity model cache: id and uuid maps, id list, the set under its read-write lock, the
// batched lookups with misses and the incremental flush sweep.
#include "store/VxEntity.h"

#include "sql/VxLockedDictionary.h"
#include "store/VxAddress.h"
#include "store/VxLockedRidList.h"
#include "store/VxModel.h"
#include "store/VxRidIter.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

void VxEntity::cacheModel(const Ref<VxModel>&) {}  // TODO(model cache)
void VxEntity::uncacheModel(VxModel*) {}  // TODO(model cache)
void VxEntity::uncacheModels(const VxModelCollection&) {}  // TODO(model cache)
void VxEntity::uncacheAllModels() {}  // TODO(model cache)

Ref<VxModel> VxEntity::cachedModelForIdNumber(const Value&) { return nullptr; }  // TODO(model cache)
Ref<VxModel> VxEntity::cachedModelForId(uint64_t) { return nullptr; }  // TODO(model cache)
Ref<VxModel> VxEntity::cachedModelForUuid(const std::string&) { return nullptr; }  // TODO(model cache)
Ref<VxModel> VxEntity::hasCachedModelForModelId(const Value&) const { return nullptr; }  // TODO(model cache)
std::optional<VxModelSet> VxEntity::cachedModelsForIdListNotFound(VxRidList*, Ref<VxRidList>*) {
  return std::nullopt;  // TODO(model cache)
}
std::optional<VxModelSet> VxEntity::cachedModelsForIdsNotFound(const Value&, Ref<VxRidList>*) {
  return std::nullopt;  // TODO(model cache)
}
std::optional<VxModelSet> VxEntity::cachedModelsForUuidsUuidsNotFound(const Value&, platform::ValueSet*) {
  return std::nullopt;  // TODO(model cache)
}
VxModelArray VxEntity::allCachedModels() const { return {}; }  // TODO(model cache)
uint64_t VxEntity::cachedModelCount() const { return 0; }  // TODO(model cache)
std::vector<Ref<VxAddress>> VxEntity::addressesForModelIds(const Value&) { return {}; }  // TODO(model cache)

void VxEntity::setCanFlushModels(bool yes) { _canFlushModels.store(yes); }  // TODO(model cache)
void VxEntity::flushModels() {}  // TODO(model cache)
void VxEntity::flushAllModels() {}  // TODO(model cache)
void VxEntity::flushModels(const VxModelCollection&) {}  // TODO(model cache)
void VxEntity::setEntityIsClosing(bool yes) { _entityIsClosing.store(yes); }
void VxEntity::resetUuidForModelFromUuid(VxModel*, const std::string&) {}  // TODO(model cache)

}  // namespace JVMB_QUILLA
