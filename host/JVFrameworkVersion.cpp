/*
 * Parses version texts into two ints and keeps the linked framework version in one process-wide
 * atomic. The parser moves a single index over blanks, sign, major digits, dot and minor digits,
 * gathering each number in 64 bits before it is clamped to int.
 */
#include "host/JVFrameworkVersion.h"

#include <atomic>
#include <climits>
#include <cstdint>

namespace {

std::atomic<int> gLinkedVersion{JVMBFrameworkVersion_200};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads digits at `i` into a saturated magnitude; answers NO when there are none.
bool scanDigits(std::string_view s, size_t& i, int64_t& magnitude) {
  size_t start = i;
  magnitude = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    // Growth stops once the value passes INT_MAX, so it stays below 2.2e10 and cannot overflow;
    // the remaining digits are still consumed, which leaves i on the ".".
    if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (s[i] - '0');
  }
  return i > start;
}

int saturate(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

void JVVersionFromString(std::string_view s, int* major, int* minor) {
  int maj = 0, min = 0;
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t magnitude = 0;
  if (scanDigits(s, i, magnitude)) {
    // The sign applies to the major number alone: "-9.4" gives -9 and 4.
    maj = saturate(negative ? -magnitude : magnitude);
    if (i < s.size() && s[i] == '.') {
      ++i;
      if (scanDigits(s, i, magnitude)) min = saturate(magnitude);
    }
  }
  if (major) *major = maj;
  if (minor) *minor = min;
}

bool JVLinkedToFrameworkVersionOrLater(int version) {
  return gLinkedVersion.load(std::memory_order_relaxed) >= version;
}

void JVSetLinkedFrameworkVersion(int version) { gLinkedVersion.store(version, std::memory_order_relaxed); }
