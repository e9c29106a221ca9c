// Model loading: rows to cached models, lookups by id, uuid, id list and uuid collection.
#include "store/VxEntity.h"

#include "sql/VxKResultSet.h"
#include "store/VxModel.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

std::optional<VxModelSet> VxEntity::loadModelsFromResultSetLimit(VxKResultSet*, uint64_t) {
  return std::nullopt;  // TODO(model loading)
}
std::optional<VxModelArray> VxEntity::loadArrayOfModelsFromResultSetLimit(VxKResultSet*, uint64_t) {
  return std::nullopt;  // TODO(model loading)
}
VxModelSet VxEntity::loadModelsFromIdResultSetLimit(VxKResultSet*, uint64_t) { return {}; }  // TODO(model loading)
Ref<VxModel> VxEntity::loadModelFromResultSet(VxKResultSet*) { return nullptr; }
Value VxEntity::objectFromResultSetForTypeForColumnIndex(VxKResultSet*, int32_t, int64_t) {
  return Value();  // TODO(model loading)
}
Ref<VxModel> VxEntity::modelForId(const Value&) { return nullptr; }  // TODO(model loading)
Ref<VxModel> VxEntity::modelForUuid(const std::string&) { return nullptr; }  // TODO(model loading)
std::optional<VxModelSet> VxEntity::modelsForIdListWithCanceler(VxRidList*, VxKCanceler*) {
  return std::nullopt;  // TODO(model loading)
}
std::optional<VxModelSet> VxEntity::modelsForIdList(VxRidList* ids) { return modelsForIdListWithCanceler(ids, nullptr); }
std::optional<VxModelSet> VxEntity::modelsForIds(const Value& ids) { return modelsForIdsWithCanceler(ids, nullptr); }
std::optional<VxModelSet> VxEntity::modelsForUuids(const Value& uuids) {
  return modelsForUuidsWithCanceler(uuids, nullptr);
}
std::optional<VxModelSet> VxEntity::modelsForIdsWithCanceler(const Value&, VxKCanceler*) {
  return std::nullopt;  // TODO(model loading)
}
std::optional<VxModelSet> VxEntity::modelsForUuidsWithCanceler(const Value&, VxKCanceler*) {
  return std::nullopt;  // TODO(model loading)
}

}  // namespace JVMB_QUILLA
