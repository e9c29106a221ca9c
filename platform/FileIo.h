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

// Writes the bytes to a new file beside `path` and links it in under `path`, so the name
// appears whole or not at all and an existing item of that name is never replaced.
// Answers NO on any failure, with *exists set when the name was taken; no temporary file
// is left behind.
bool writeNewFile(const std::string& path, std::span<const uint8_t> bytes, bool* exists = nullptr);

}  // namespace platform::detail
