#pragma once
// ApplicationLookup: finds an installed application by its four-character creator code,
// the platform's application lookup in our form. This platform has no catalogue of
// creator codes, so the applications are those a host registers: a code answers its
// registered path while an item exists there. None is registered at first.
//
//   ApplicationLookup::registerApplication(fourCharCode("ABCD"), "/opt/app");
//   if (auto path = ApplicationLookup::applicationPathForCreatorCode(fourCharCode("ABCD"))) ...
//
// Thread safety: every member may be called from any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Export.h"

namespace platform {

// The code of four characters, the first in the highest byte.
constexpr uint32_t fourCharCode(const char (&text)[5]) {
  return (uint32_t{static_cast<uint8_t>(text[0])} << 24) | (uint32_t{static_cast<uint8_t>(text[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(text[2])} << 8) | uint32_t{static_cast<uint8_t>(text[3])};
}

class QPLAT_API ApplicationLookup {
 public:
  ApplicationLookup() = delete;

  // The path of the application registered for the code, when an item exists there.
  static std::optional<std::string> applicationPathForCreatorCode(uint32_t creatorCode);
  // Registers the application's path for the code (an empty path removes it).
  static void registerApplication(uint32_t creatorCode, std::string path);
};

}  // namespace platform
