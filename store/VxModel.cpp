// The model base: id, entity, flag word, field access through the entity, persist and
// delete, equality, description and the flush rule.
#include "store/VxModel.h"

#include "store/VxAddress.h"
#include "store/VxDatabase.h"
#include "store/VxRecentChange.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxModel, platform::Object, [] { return Ref<platform::Object>(platform::makeRef<VxModel>()); },
                     nullptr)

VxModel::VxModel() {}  // TODO(model base)
VxModel::~VxModel() = default;

Ref<VxModel> VxModel::createOfClassWithModelIdInDatabase(const Class*, const Value&, VxDatabase*) {
  return nullptr;  // TODO(model base)
}
bool VxModel::initWithModelIdInDatabase(const Value&, VxDatabase*) { return false; }  // TODO(model base)
bool VxModel::initWithModelIdForEntity(const Value&, VxEntity*) { return false; }  // TODO(model base)
bool VxModel::initWithUuidInDatabase(const Value&, VxDatabase*) { return false; }

void VxModel::setModelId(uint64_t modelId) {
  if (_modelId.isNil()) _modelId = Value(modelId);
}
Ref<VxEntity> VxModel::databaseEntity() const {
  std::lock_guard<platform::SpinLock> g(_entityLock);
  return _entity;
}
void VxModel::setDatabaseEntity(Ref<VxEntity> entity) {
  std::lock_guard<platform::SpinLock> g(_entityLock);
  _entity.swap(entity);
}
Ref<VxDatabase> VxModel::database() const { return nullptr; }  // TODO(model base)
Ref<VxAddress> VxModel::address() const { return nullptr; }  // TODO(model base)
bool VxModel::isEqual(const platform::Object* other) const { return other == this; }  // TODO(model base)
size_t VxModel::hash() const { return _modelId.hash(); }
std::string VxModel::description() const { return {}; }  // TODO(model base)

void VxModel::setIsPersisted() {}  // TODO(model base)
void VxModel::setIsDeleted() {}  // TODO(model base)
bool VxModel::setNotifyOfChanges(bool) { return false; }  // TODO(model base)
void VxModel::setWasRecentlyUsed(bool) {}  // TODO(model base)
void VxModel::setModelFlagToForFlag(bool, uint32_t) {}  // TODO(model base)

Value VxModel::dataValueForField(const std::string&) const { return Value(); }  // TODO(model base)
Value VxModel::dateValueForField(const std::string&) const { return Value(); }  // TODO(model base)
Value VxModel::numberValueForField(const std::string&) const { return Value(); }  // TODO(model base)
Value VxModel::stringValueForField(const std::string&) const { return Value(); }  // TODO(model base)
void VxModel::writeValueToField(const Value& value, const std::string& field) {
  simpleWriteValueToFieldWithModDate(value, field, std::nullopt);
}
void VxModel::simpleWriteValueToField(const Value& value, const std::string& field) {
  simpleWriteValueToFieldWithModDate(value, field, std::nullopt);
}
void VxModel::simpleWriteValueToFieldWithModDate(const Value&, const std::string&, std::optional<platform::Date>) {
  // TODO(model base)
}
void VxModel::persist() {}  // TODO(model base)
void VxModel::wasPersisted() {}  // TODO(model base)
void VxModel::deleteModel() {}  // TODO(model base)
void VxModel::willBeDeleted() {}  // TODO(model base)
void VxModel::uncache() {}  // TODO(model base)

bool VxModel::flushModel() { return false; }  // TODO(model base)
void VxModel::setRecentChange(Ref<VxRecentChange>) {}
Ref<VxRecentChange> VxModel::recentChange() const { return nullptr; }
void VxModel::close() {}
void VxModel::open() {}
void VxModel::includeInOpenChanges(uint64_t) {}
uint64_t VxModel::setToClosed() { return 0; }
void VxModel::setIsOpen(bool) {}
bool VxModel::isOpen() const { return false; }
Value VxModel::uuid() const { return Value(); }
std::optional<platform::Date> VxModel::lastModifiedDate() const { return modDate(); }
std::optional<platform::Date> VxModel::modDate() const { return std::nullopt; }
void VxModel::cacheModDate(std::optional<platform::Date>) {}
std::optional<platform::Date> VxModel::createDate() const { return std::nullopt; }

void VxModel::sendModelsPropertyChangeForProperty(const VxModelCollection&, const std::string&) {}
void VxModel::sendModelContentsChanged(const VxModelCollection&) {}
void VxModel::sendModelsDeleted(const VxModelCollection&) {}
void VxModel::sendModelsCreated(const VxModelCollection&) {}
std::optional<VxModelSet> VxModel::modelsForUuidsFromDatabase(const Class*, const Value&, VxDatabase*) {
  return std::nullopt;  // TODO(model base)
}
Ref<VxModel> VxModel::modelForUuidFromDatabase(const Class*, const Value&, VxDatabase*) {
  return nullptr;  // TODO(model base)
}
void VxModel::prefetchAllObjectRelationships(const VxModelCollection&) {}
void VxModel::prefetchRelationshipsForObjects(const Value&, const VxModelCollection&) {}

}  // namespace JVMB_QUILLA
