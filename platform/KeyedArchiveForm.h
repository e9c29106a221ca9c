#pragma once
// What the keyed archiver and unarchiver agree on beyond the property list itself.
// Internal to the platform layer.

#include <string>
#include <string_view>

namespace platform::detail {

// The "$objects" entry that a reference to nil points at.
inline constexpr const char* kArchiveNullMarker = "$null";

// Keys that begin with "$" are kept with one more "$", clear of the archive's own keys.
inline std::string archivedKey(std::string_view key) {
  std::string stored;
  stored.reserve(key.size() + 1);
  if (key.starts_with('$')) stored.push_back('$');
  stored.append(key);
  return stored;
}

}  // namespace platform::detail
