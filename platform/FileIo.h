#pragma once
// Whole-file reads and atomic writes, shared by the property lists, the user defaults and
// the file manager. Internal to the platform layer (not exported).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/Value.h"

namespace platform::detail {

// The bytes of a regular file, or nullopt when it is missing, not a regular file (a FIFO
// or device is refused without blocking), unreadable or larger than maxBytes.
std::optional<Bytes> readWholeFile(const std::string& path, size_t maxBytes);

// Writes the bytes to a new file beside `path` and renames it over `path`, so a reader
// sees the old file or the new one, never a part. Answers NO on any failure, leaving no
// temporary file behind.
bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace platform::detail
