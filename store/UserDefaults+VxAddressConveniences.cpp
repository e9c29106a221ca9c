// Addresses in the user defaults.
#include "platform/UserDefaults.h"
#include "store/UserDefaults+VxAddressConveniences.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

namespace {

// These spellings are the stored format and differ from the archive keys "databaseUuid" and
// "modelId" in VxAddress. Changing one would leave that part of earlier stored addresses unread.
constexpr const char* kDatabaseUuidKey = "databaseUUID";
constexpr const char* kModelIdKey = "modelID";

// Both parts that the address has: an address without a database uuid keeps its model id.
Value defaultsForm(const VxAddress& address) {
  Value form = Value::dictionary();
  if (!address.databaseUuid().isNil()) form.mutableDictionary()[Value(kDatabaseUuidKey)] = address.databaseUuid();
  if (!address.modelIdAsNumber().isNil()) form.mutableDictionary()[Value(kModelIdKey)] = address.modelIdAsNumber();
  return form;
}

Ref<VxAddress> addressFromForm(const Value& form) {
  return platform::makeRef<VxAddress>(form[Value(kDatabaseUuidKey)], form[Value(kModelIdKey)]);
}

}  // namespace

void setVxAddressForKey(platform::UserDefaults& defaults, const VxAddress* address, const std::string& key) {
  // A null address passes on a nil Value, which stays distinct from the empty dictionary made for
  // an address that has neither part.
  defaults.setObjectForKey(address ? defaultsForm(*address) : Value(), key);
}

Ref<VxAddress> VxAddressForKey(platform::UserDefaults& defaults, const std::string& key) {
  Value form = defaults.dictionaryForKey(key);
  return form.isDictionary() ? addressFromForm(form) : nullptr;
}

void setVxAddressesForKey(platform::UserDefaults& defaults, const std::vector<Ref<VxAddress>>& addresses,
                          const std::string& key) {
  Value forms = Value::array();
  for (const auto& a : addresses) {
    // Null entries are skipped, so positions can shift: {a, null, b} is stored as two
    // dictionaries.
    if (a) forms.mutableArray().push_back(defaultsForm(*a));
  }
  defaults.setObjectForKey(forms, key);
}

std::optional<std::vector<Ref<VxAddress>>> VxAddressesForKey(platform::UserDefaults& defaults, const std::string& key) {
  Value forms = defaults.arrayForKey(key);
  // A stored empty array passes this test and gives an empty vector, so callers can tell an empty
  // list from no list.
  if (!forms.isArray()) return std::nullopt;
  std::vector<Ref<VxAddress>> addresses;
  for (const auto& form : forms.arrayValue()) {
    // Elements of another type are dropped and the rest keep their order.
    if (form.isDictionary()) addresses.push_back(addressFromForm(form));
  }
  return addresses;
}

}  // namespace JVMB_QUILLA
