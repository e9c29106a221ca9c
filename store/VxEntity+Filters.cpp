// The entity's way to the in-memory filter language.
#include "store/VxEntity.h"
#include "store/VxModelFilter.h"

namespace JVMB_QUILLA {

platform::Ref<VxModelFilter> VxEntity::createModelFilterForWhere(const std::string& where) {
  return VxModelFilter::createFilterForEntityWhere(this, where);
}

}  // namespace JVMB_QUILLA
