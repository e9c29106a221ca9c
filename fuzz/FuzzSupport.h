#pragma once
// What the fuzz targets share: a check that stops the run with a message (libFuzzer then
// keeps the input that broke it), and the values and texts their seeds and targets use.

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace fuzz {

// Ends the run, as a crash, when a property every accepted input must have fails.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline std::span<const uint8_t> bytesOf(const uint8_t* data, size_t size) { return {data, size}; }

inline std::string_view textOf(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

}  // namespace fuzz
