// Model addresses: a database uuid and a model id, compared as values.
#include "store/VxAddress.h"

#include <mutex>

#include "platform/Class.h"
#include "platform/Exception.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "store/StoreClasses.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxAddress, platform::Object, nullptr, nullptr)

namespace {
constexpr const char* kNonKeyedReason = "VxAddress does not support non-keyed encoding";
// Encoding and decoding share these keys, and they are part of the archive format, so existing
// archives depend on their spelling.
constexpr const char* kDatabaseUuidKey = "databaseUuid";
constexpr const char* kModelIdKey = "modelId";

std::string textOf(const Value& v) { return v.isNil() ? std::string("(null)") : v.stringValue(); }
}  // namespace

VxAddress::VxAddress(Value databaseUuid, Value modelId)
    : _modelId(std::move(modelId)), _databaseUuid(std::move(databaseUuid)) {
  // Done on construction so that an existing address can be archived even when
  // registerStoreClasses() has not run. Decoding before an address was ever made still needs that
  // call.
  registerArchiving();
}

VxAddress::~VxAddress() = default;

// Uses the same two values that isEqual() compares. VxAddressSet relies on this to find equal
// addresses, given that Value's hash agrees with its ==.
size_t VxAddress::hash() const { return _modelId.hash() + _databaseUuid.hash(); }

bool VxAddress::isEqual(const platform::Object* other) const {
  if (other == this) return true;
  // Only another address can be equal (the class is tested).
  const auto* address = dynamic_cast<const VxAddress*>(other);
  // A null other fails the cast as well and gives NO. Two nil parts are compared like other
  // values.
  return address && _modelId == address->_modelId && _databaseUuid == address->_databaseUuid;
}

std::string VxAddress::description() const {
  // Id 42 with uuid "db-uuid" gives "VxAddress<42,db=db-uuid>"; a nil part shows as "(null)".
  return getClass()->name() + "<" + textOf(_modelId) + ",db=" + textOf(_databaseUuid) + ">";
}

void VxAddress::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeObjectForKey(_databaseUuid, kDatabaseUuidKey);
  coder.encodeObjectForKey(_modelId, kModelIdKey);
}

Ref<VxAddress> VxAddress::createWithCoder(platform::KeyedUnarchiver& coder) {
  if (!coder.allowsKeyedCoding()) throw platform::Exception(platform::kInvalidArgumentException, kNonKeyedReason);
  Value modelId = coder.decodeObjectForKey(kModelIdKey);
  Value databaseUuid = coder.decodeObjectForKey(kDatabaseUuidKey);
  // The constructor takes the uuid first, the reverse of the decoding order above. Both are of
  // type Value, so swapped arguments would still compile.
  return platform::makeRef<VxAddress>(std::move(databaseUuid), std::move(modelId));
}

void VxAddress::registerArchiving() {
  static std::once_flag once;
  // Runs for each address constructed, so the flag keeps the coders from being registered again.
  std::call_once(once, [] {
    registerStoreArchiveCoders(
        staticClass(), "VxAddress",
        [](platform::KeyedArchiver& coder, const platform::Object& o) {
          static_cast<const VxAddress&>(o).encodeWithCoder(coder);
        },
        [](platform::KeyedUnarchiver& coder) { return Value(createWithCoder(coder)); });
  });
}

Ref<VxRidList> VxAddress::modelIdListForAddresses(const std::vector<Ref<VxAddress>>& addresses) {
  // Only an empty vector gives null; a vector holding nothing but null references gives an empty
  // list.
  if (addresses.empty()) return nullptr;
  auto ids = platform::makeRef<VxRidList>();
  for (const auto& a : addresses) {
    if (a) ids->setRid(a->modelId());
  }
  return ids;
}

Value VxAddress::modelIdsForAddresses(const std::vector<Ref<VxAddress>>& addresses) {
  Value ids = Value::set();
  for (const auto& a : addresses) {
    // The set merges repeats: addresses with id 42 in two databases leave a single 42. Nil ids are
    // left out.
    if (a && !a->modelIdAsNumber().isNil()) ids.mutableSet().insert(a->modelIdAsNumber());
  }
  return ids;
}

}  // namespace JVMB_QUILLA
