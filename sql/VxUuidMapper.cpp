/*
 * Looks uuids up in a shared dictionary and, with forcing on, mints a replacement for an unknown
 * one. A known uuid is answered without the mint lock, which is taken only after a miss.
 */
#include "sql/VxUuidMapper.h"

#include "sql/VxUuidCreator.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(
    VxUuidMapper, platform::Object, [] { return platform::Ref<platform::Object>(new VxUuidMapper); }, nullptr)

VxUuidMapper::VxUuidMapper() : m_uuidMap(UuidMap::dictionary()) {}

std::optional<std::string> VxUuidMapper::convertUuid(const std::optional<std::string>& uuid) {
  if (!uuid) return std::nullopt;
  if (std::optional<std::string> mapped = m_uuidMap->objectForKey(*uuid)) return mapped;
  if (!forceUuidMapping()) return uuid;
  // Two threads may both have missed above. The second to get the lock must look again, or it
  // would overwrite the first one's fresh uuid and the two callers would hold different answers.
  platform::MutexLock guard(m_mintLock);
  if (std::optional<std::string> mapped = m_uuidMap->objectForKey(*uuid)) return mapped;  // minted meanwhile
  std::string fresh = VxUuidCreator::universallyUniqueString();
  m_uuidMap->setObjectForKey(fresh, *uuid);
  return fresh;
}

void VxUuidMapper::addMappingForUuidToUuid(const std::optional<std::string>& from,
                                           const std::optional<std::string>& to) {
  if (from && to) m_uuidMap->setObjectForKey(*to, *from);
}

void VxUuidMapper::clear() { m_uuidMap->removeAllObjects(); }

platform::Ref<VxUuidMapper::UuidMap> VxUuidMapper::uuidMapIncludingOldUuids() const {
  UuidMap::Map entries = m_uuidMap->plainDictionary();
  platform::Ref<UuidMap> all = UuidMap::dictionaryWithDictionary(entries);
  for (const auto& [uuid, mapped] : entries) {
    std::string old = *VxUuidCreator::convertToOldUniversallyUniqueString(uuid);
    // "a%b" mapped to X adds "a/b" mapped to X, replacing in the copy any entry that "a/b" had.
    if (old != uuid) all->setObjectForKey(mapped, old);
  }
  return all;
}

}  // namespace JVMB_QUILLA
