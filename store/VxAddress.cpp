// Model addresses: database uuid and model id.
#include "store/VxAddress.h"

#include "platform/Class.h"

#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxAddress, platform::Object, nullptr, nullptr)

VxAddress::VxAddress(Value databaseUuid, Value modelId)
    : _modelId(std::move(modelId)), _databaseUuid(std::move(databaseUuid)) {}
VxAddress::~VxAddress() = default;
size_t VxAddress::hash() const { return _modelId.hash() + _databaseUuid.hash(); }
bool VxAddress::isEqual(const platform::Object* other) const { return other == this; }  // TODO(model addresses)
std::string VxAddress::description() const { return {}; }  // TODO(model addresses)
void VxAddress::encodeWithCoder(platform::KeyedArchiver&) const {}  // TODO(model addresses)
Ref<VxAddress> VxAddress::createWithCoder(platform::KeyedUnarchiver&) { return nullptr; }  // TODO(model addresses)
Ref<VxRidList> VxAddress::modelIdListForAddresses(const std::vector<Ref<VxAddress>>&) { return nullptr; }  // TODO(model addresses)
Value VxAddress::modelIdsForAddresses(const std::vector<Ref<VxAddress>>&) { return Value::set(); }  // TODO(model addresses)

}  // namespace JVMB_QUILLA
