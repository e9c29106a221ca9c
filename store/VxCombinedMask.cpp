/*
 * Supplies the class definition and out-of-line destructor; mask access is inline in the header.
 */
#include "store/VxCombinedMask.h"

#include "platform/Class.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxCombinedMask, platform::Object, nullptr, nullptr)

VxCombinedMask::~VxCombinedMask() = default;

}  // namespace JVMB_QUILLA
