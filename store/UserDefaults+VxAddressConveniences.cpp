#include "store/UserDefaults+VxAddressConveniences.h"

namespace JVMB_QUILLA {

using platform::Ref;

void setVxAddressForKey(platform::UserDefaults&, const VxAddress*, const std::string&) {}  // TODO(model addresses)
Ref<VxAddress> VxAddressForKey(platform::UserDefaults&, const std::string&) { return nullptr; }  // TODO(model addresses)
void setVxAddressesForKey(platform::UserDefaults&, const std::vector<Ref<VxAddress>>&, const std::string&) {
  // TODO(model addresses)
}
std::optional<std::vector<Ref<VxAddress>>> VxAddressesForKey(platform::UserDefaults&, const std::string&) {
  return std::nullopt;  // TODO(model addresses)
}

}  // namespace JVMB_QUILLA
