#include "store/VxTriValueFlags.h"

#include "platform/Class.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxTriValueFlags, platform::Object,
                     [] { return platform::Ref<platform::Object>(platform::makeRef<VxTriValueFlags>()); }, nullptr)

VxTriValueFlags::~VxTriValueFlags() = default;
bool VxTriValueFlags::knowValueForFlag(uint64_t) const { return false; }  // TODO(model companions)
bool VxTriValueFlags::valueForFlag(uint64_t) const { return false; }  // TODO(model companions)
void VxTriValueFlags::setValueForFlag(bool, uint64_t) {}  // TODO(model companions)
void VxTriValueFlags::setToUnknownForFlag(uint64_t) {}  // TODO(model companions)
platform::Ref<VxTriValueFlags> VxTriValueFlags::copy() const { return nullptr; }  // TODO(model companions)

}  // namespace JVMB_QUILLA
