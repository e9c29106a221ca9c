#pragma once
// VxUuidMapper: a map from uuid text to the uuid text that replaces it, which can mint a
// fresh uuid for every uuid it does not know yet (forcing on).
//
// Threading: any thread may use a mapper; the map is a locked dictionary. With forcing on,
// the look-up and the insert of a fresh uuid happen as one step, so two threads that
// convert the same unmapped uuid at once receive the same fresh uuid.
//
//   auto mapper = platform::makeRef<VxUuidMapper>();
//   mapper->setForceUuidMapping(true);
//   auto fresh = mapper->convertUuid(oldUuid);   // the same fresh uuid on every call

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/Class.h"
#include "platform/Locks.h"
#include "platform/Object.h"
#include "sql/VxLockedDictionary.h"

namespace JVMB_QUILLA {

class VxUuidMapper : public platform::Object {
  QUILLAN_CLASS
 public:
  using UuidMap = VxLockedDictionary<std::string, std::string>;

  // An empty map, forcing off.
  VxUuidMapper();

  // The mapped uuid; unmapped, the uuid itself (forcing off) or a fresh uuid that is
  // recorded (forcing on). Nil answers nil.
  std::optional<std::string> convertUuid(const std::optional<std::string>& uuid) EXCLUDES(m_mintLock);
  // convertUuid of each element of `uuids` (any range of texts), in order.
  template <class Range>
  std::vector<std::string> convertUuids(const Range& uuids) {
    std::vector<std::string> out;
    if constexpr (requires { uuids.size(); }) out.reserve(uuids.size());
    for (const auto& uuid : uuids)
      if (std::optional<std::string> mapped = convertUuid(uuid)) out.push_back(std::move(*mapped));
    return out;
  }
  // Records (or replaces) the mapping; nothing when either is nil.
  void addMappingForUuidToUuid(const std::optional<std::string>& from, const std::optional<std::string>& to);
  void clear();

  const platform::Ref<UuidMap>& uuidMap() const { return m_uuidMap; }
  // A copy of the map with, for every uuid holding "%", its older form mapped to the same
  // uuid as well.
  platform::Ref<UuidMap> uuidMapIncludingOldUuids() const;

  bool forceUuidMapping() const { return m_forceUuidMapping.load(std::memory_order_relaxed); }
  void setForceUuidMapping(bool force) { m_forceUuidMapping.store(force, std::memory_order_relaxed); }

 private:
  const platform::Ref<UuidMap> m_uuidMap;
  std::atomic<bool> m_forceUuidMapping{false};
  platform::Mutex m_mintLock;  // makes look-up and insert of a fresh uuid one step
};

}  // namespace JVMB_QUILLA
