// The uuid model: the uuid field, its initializers, description and the class-side
// lookups by uuid.
#include "store/VxUuidModel.h"

#include "store/VxAddress.h"
#include "store/VxDatabase.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;
using Class = platform::Class;

QUILLAN_DEFINE_CLASS(VxUuidModel, VxModel,
                     [] { return Ref<platform::Object>(platform::makeRef<VxUuidModel>()); }, nullptr)

VxUuidModel::VxUuidModel() = default;
VxUuidModel::~VxUuidModel() = default;

Value VxUuidModel::infoDictionary() const { return Value(); }
Value VxUuidModel::infoDictionaryPath() const { return Value(); }
std::string VxUuidModel::description() const { return {}; }  // TODO(uuid model)
bool VxUuidModel::initWithUuidInDatabase(const Value&, VxDatabase*) { return false; }  // TODO(uuid model)
bool VxUuidModel::initWithAddressUuidInDatabase(VxAddress*, const Value&, VxDatabase*) { return false; }  // TODO(uuid model)

Ref<VxModel> VxUuidModel::modelForUuidFromDatabase(const Class*, const Value&, VxDatabase*) {
  return nullptr;  // TODO(uuid model)
}
std::optional<VxModelSet> VxUuidModel::modelsForUuidsFromDatabase(const Class*, const Value&, VxDatabase*) {
  return std::nullopt;  // TODO(uuid model)
}
std::optional<VxModelArray> VxUuidModel::orderedModelsForUuidsFromDatabase(const Class*, const Value&, VxDatabase*) {
  return std::nullopt;  // TODO(uuid model)
}
Value VxUuidModel::modelIdForUuidFromDatabase(const Class*, const Value&, VxDatabase*) { return Value(); }  // TODO(uuid model)
Value VxUuidModel::modelIdsForUuidsFromDatabase(const Class*, const Value&, VxDatabase*) {
  return Value::set();  // TODO(uuid model)
}
Ref<VxRidList> VxUuidModel::modelIdListForUuidsFromDatabase(const Class*, const Value&, VxDatabase*) {
  return platform::makeRef<VxRidList>();  // TODO(uuid model)
}
Value VxUuidModel::uuidsForModelIdsFromDatabase(const Class*, const Value&, VxDatabase*) {
  return Value::set();  // TODO(uuid model)
}
Value VxUuidModel::uuidsForModels(const VxModelCollection&) { return Value::set(); }  // TODO(uuid model)

}  // namespace JVMB_QUILLA
