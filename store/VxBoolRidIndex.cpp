#include "store/VxBoolRidIndex.h"

#include "platform/Class.h"

#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;

QUILLAN_DEFINE_CLASS(VxBoolRidIndex, VxRidIndex, nullptr, nullptr)

VxBoolRidIndex::~VxBoolRidIndex() = default;
std::string VxBoolRidIndex::convertBoolValueToIndexKey(bool value) { return value ? "1" : "0"; }
Ref<VxRidList> VxBoolRidIndex::indexForBoolValue(bool) const { return nullptr; }  // TODO(row-id indexes)
void VxBoolRidIndex::setIndexForBoolValue(VxRidList*, bool) {}  // TODO(row-id indexes)
void VxBoolRidIndex::setReturnIdForValue(uint64_t, bool) {}  // TODO(row-id indexes)
uint64_t VxBoolRidIndex::count() const { return 0; }  // TODO(row-id indexes)

}  // namespace JVMB_QUILLA
