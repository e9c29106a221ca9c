/*
 * Two parallel 32-bit words hold each flag's state: one marks which bits are known, the other
 * their values. The setter writes both and setToUnknownForFlag only the first, so a value means
 * something only after knowValueForFlag answers YES.
 */
#include "store/VxTriValueFlags.h"

#include "platform/Class.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(
    VxTriValueFlags, platform::Object,
    [] { return platform::Ref<platform::Object>(platform::makeRef<VxTriValueFlags>()); }, nullptr)

VxTriValueFlags::~VxTriValueFlags() = default;

bool VxTriValueFlags::knowValueForFlag(uint64_t mask) const { return (_flagIsSet & static_cast<uint32_t>(mask)) != 0; }

bool VxTriValueFlags::valueForFlag(uint64_t mask) const { return (_flags & static_cast<uint32_t>(mask)) != 0; }

void VxTriValueFlags::setValueForFlag(bool value, uint64_t mask) {
  auto bits = static_cast<uint32_t>(mask);
  _flags = value ? (_flags | bits) : (_flags & ~bits);
  _flagIsSet |= bits;
}

// After setValueForFlag(true, 4) and this call with 4, valueForFlag(4) still answers YES.
void VxTriValueFlags::setToUnknownForFlag(uint64_t mask) { _flagIsSet &= ~static_cast<uint32_t>(mask); }

platform::Ref<VxTriValueFlags> VxTriValueFlags::copy() const {
  auto c = platform::makeRef<VxTriValueFlags>();
  c->_flagIsSet = _flagIsSet;
  c->_flags = _flags;
  return c;
}

}  // namespace JVMB_QUILLA
