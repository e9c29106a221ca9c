#include "store/VxModelPredicate.h"

#include "store/VxModelFilterPending.h"

namespace JVMB_QUILLA {

platform::Value VxModelPredicate::bindingForArguments(const platform::Value&) const {
  return {};  // TODO(filter evaluation)
}

void VxModelPredicate::appendArgumentsToArgs(const platform::Value&,
                                             platform::ValueArray&) const {}  // TODO(filter evaluation)

bool VxModelPredicate::modelPassesFilterWithArguments(const VxModel*,
                                                      const platform::Value&) const {
  return false;  // TODO(filter evaluation)
}

platform::Ref<VxRidList> VxModelPredicate::idListForArgsLimitedToIds(
    const platform::Value&, const platform::Ref<VxRidList>&) const {
  return nullptr;  // TODO(filter evaluation)
}

std::string VxModelPredicate::sql() const { return {}; }  // TODO(filter evaluation)

platform::Value VxModelPredicate::valueOfModel(const VxModel*) const { return {}; }

int compareUsingLike(const char*, const char*) { return 0; }  // TODO(filter evaluation)

}  // namespace JVMB_QUILLA
