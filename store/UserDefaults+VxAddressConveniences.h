#pragma once
// Addresses in the user defaults: one address as a dictionary with "databaseUUID" and
// "modelID", a list as an array of such dictionaries in order. (These live beside the
// store rather than the platform's defaults, since the platform layer cannot see store
// classes.)
//
//   setVxAddressForKey(platform::UserDefaults::standardUserDefaults(), address, "LastAlbum");

#include <optional>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "store/VxAddress.h"

namespace platform {
class UserDefaults;
}

namespace JVMB_QUILLA {

void setVxAddressForKey(platform::UserDefaults& defaults, const VxAddress* address, const std::string& key);
// Nil when nothing (or no dictionary) is stored under the key.
platform::Ref<VxAddress> VxAddressForKey(platform::UserDefaults& defaults, const std::string& key);
// An empty collection stores an empty array.
void setVxAddressesForKey(platform::UserDefaults& defaults, const std::vector<platform::Ref<VxAddress>>& addresses,
                          const std::string& key);
// Nil (nullopt) when no array is stored under the key.
std::optional<std::vector<platform::Ref<VxAddress>>> VxAddressesForKey(platform::UserDefaults& defaults,
                                                                       const std::string& key);

}  // namespace JVMB_QUILLA
