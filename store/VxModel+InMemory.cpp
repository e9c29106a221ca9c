// The in-memory family of the model classes: filtering a collection of models of one
// entity with the entity's in-memory filter of a where text, without SQL.
#include "store/VxModel.h"

#include "store/VxModelFilter.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;
using Class = platform::Class;

std::optional<VxModelSet> VxModel::setOfModelsWhereArgs(const VxModelCollection&, const std::string&, const Value&) {
  return std::nullopt;  // TODO(filter language)
}
std::optional<VxModelArray> VxModel::arrayOfModelsWhereArgs(const VxModelCollection&, const std::string&,
                                                            const Value&) {
  return std::nullopt;  // TODO(filter language)
}
Ref<VxModel> VxModel::anyOfModelsWhereArgs(const VxModelCollection&, const std::string&, const Value&) {
  return nullptr;  // TODO(filter language)
}
bool VxModel::modelExistsInModelsWhereArgs(const VxModelCollection&, const std::string&, const Value&) {
  return false;  // TODO(filter language)
}
Value VxModel::selectDistinctFromModelsWhereArgs(const Class*, const std::string&, const VxModelCollection&,
                                                 const std::string&, const Value&) {
  return Value();  // TODO(filter language)
}
Value VxModel::dictionaryOfSetsForKeyValueDefaultValueFromModelsWhereArgs(const std::string&, const std::string&,
                                                                          const Value&, const VxModelCollection&,
                                                                          const std::string&, const Value&) {
  return Value();  // TODO(filter language)
}
Value VxModel::dictionaryForKeyValueFromModelsWhereArgs(const std::string&, const std::string&,
                                                        const VxModelCollection&, const std::string&, const Value&) {
  return Value();  // TODO(filter language)
}

}  // namespace JVMB_QUILLA
