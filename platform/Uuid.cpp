/*
 * Fills 16 bytes from the kernel's random source, or from std::random_device when that fails,
 * stamps the version and variant bits and formats such bytes as text.
 */
#include "platform/Uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace platform {

UuidBytes randomUuidBytes() {
  UuidBytes b{};
  size_t got = 0;
  while (got < b.size()) {
    ssize_t n = getrandom(b.data() + got, b.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::random_device rd;  // getrandom unavailable: fall back to the device
      for (; got < b.size(); ++got) b[got] = static_cast<uint8_t>(rd());
      break;
    }
    // getrandom may return fewer bytes than asked for, so the loop goes on from `got`.
    got += static_cast<size_t>(n);
  }
  // Only the high bits change: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  return b;
}

std::string uuidString(const UuidBytes& b) {
  char buf[37];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return buf;
}

}  // namespace platform
