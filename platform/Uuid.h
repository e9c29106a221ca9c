#pragma once
// Random UUID bytes, as the platform's UUID creation makes them.

#include <array>
#include <cstdint>
#include <string>

#include "platform/Export.h"

namespace platform {

using UuidBytes = std::array<uint8_t, 16>;

// 16 random bytes with the version-4 and RFC 4122 variant bits set.
QPLAT_API UuidBytes randomUuidBytes();
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper-case hex.
QPLAT_API std::string uuidString(const UuidBytes& b);

}  // namespace platform
