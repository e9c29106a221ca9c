#pragma once
// Unsigned LEB128 varints of the row-id list's byte form: 7 bits per byte, least
// significant group first, bit 7 set on every byte but the last. Internal to store/.

#include <cstdint>

#include "platform/Value.h"

namespace JVMB_QUILLA::ridvarint {

inline void append(platform::Bytes& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

// Reads one varint at *p, never at or past `end`. NO (cursor unspecified) when the data
// ends inside the varint or the value needs more than 64 bits.
inline bool read(const uint8_t** p, const uint8_t* end, uint64_t* out) {
  const uint8_t* q = *p;
  uint64_t v = 0;
  for (unsigned shift = 0; shift < 64; shift += 7) {
    if (q == end) return false;
    uint8_t b = *q++;
    uint64_t group = b & 0x7F;
    if (shift == 63 && group > 1) return false;  // the tenth byte holds only bit 63
    v |= group << shift;
    if (!(b & 0x80)) {
      *p = q;
      *out = v;
      return true;
    }
  }
  return false;
}

}  // namespace JVMB_QUILLA::ridvarint
