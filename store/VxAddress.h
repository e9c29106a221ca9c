#pragma once
// VxAddress: names one record independently of any open connection: the uuid of its
// database and its model id. Addresses are immutable values: copied, compared, hashed,
// archived in keyed form ("databaseUuid", "modelId") and kept in the user defaults
// (UserDefaults+VxAddressConveniences.h).
//
// Threading: immutable; safe from any thread.
//
//   auto a = platform::makeRef<VxAddress>(Value("db-uuid"), Value(42));
//   a->isEqual(other.get());

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"

namespace platform {
class KeyedArchiver;
class KeyedUnarchiver;
}  // namespace platform

namespace JVMB_QUILLA {

class VxRidList;

class VxAddress : public platform::Object {
  QUILLAN_CLASS
 public:
  using Value = platform::Value;
  template <class T>
  using Ref = platform::Ref<T>;

  // initWithDatabaseUuid:modelId:; either may be nil.
  VxAddress(Value databaseUuid, Value modelId);
  ~VxAddress() override;

  // The database uuid (a text), or nil.
  const Value& databaseUuid() const { return _databaseUuid; }
  const Value& modelIdAsNumber() const { return _modelId; }
  uint64_t modelId() const { return _modelId.unsignedLongLongValue(); }
  // Addresses never change: a copy is the address itself.
  Ref<VxAddress> copy() { return Ref<VxAddress>(this); }

  size_t hash() const override;
  // YES for another address with an equal id and the same database uuid text.
  bool isEqual(const platform::Object* other) const override;
  std::string description() const override;  // "VxAddress<id,db=uuid>"

  // The keyed archive form: "databaseUuid", then "modelId". A coder that does not allow
  // keyed coding raises an invalid-argument exception.
  void encodeWithCoder(platform::KeyedArchiver& coder) const;
  [[nodiscard]] static Ref<VxAddress> createWithCoder(platform::KeyedUnarchiver& coder);
  // Registers the encoder and decoder of addresses (written as kArchivedClassName, read
  // also as "VxAddress") with the keyed archivers; the constructor and
  // registerStoreClasses() do it.
  static void registerArchiving();
  static constexpr const char* kArchivedClassName = "JVMB_QUILLA_VxAddress";

  // A new row-id list of every address's id, whatever its database; nil when empty.
  static Ref<VxRidList> modelIdListForAddresses(const std::vector<Ref<VxAddress>>& addresses);
  // The set of every address's id number.
  static Value modelIdsForAddresses(const std::vector<Ref<VxAddress>>& addresses);

 private:
  Value _modelId;
  Value _databaseUuid;
};

// Sets of addresses compare by value.
struct VxAddressHash {
  size_t operator()(const platform::Ref<VxAddress>& a) const { return a ? a->hash() : 0; }
};
struct VxAddressEqual {
  bool operator()(const platform::Ref<VxAddress>& a, const platform::Ref<VxAddress>& b) const {
    return a == b || (a && b && a->isEqual(b.get()));
  }
};
using VxAddressSet = std::unordered_set<platform::Ref<VxAddress>, VxAddressHash, VxAddressEqual>;

}  // namespace JVMB_QUILLA
