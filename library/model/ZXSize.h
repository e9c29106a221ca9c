#pragma once
// ZXSize: a pixel size of two unsigned 64-bit integers, width then height.

#include <cstdint>
#include <limits>

namespace QZN {

struct ZXSize_st {
  uint64_t width;
  uint64_t height;
  bool operator==(const ZXSize_st&) const = default;
};
using ZXSize = ZXSize_st;

// The size of that width and height.
constexpr ZXSize ZXMakeSize(uint64_t width, uint64_t height) { return ZXSize{width, height}; }
// 0 by 0.
inline constexpr ZXSize ZXZeroSize = ZXMakeSize(0, 0);

// Width divided by height, both unsigned; 0 when the height is 0.
constexpr double ZXSizeAspectRatio(ZXSize size) {
  return size.height == 0 ? 0.0 : static_cast<double>(size.width) / static_cast<double>(size.height);
}

// A stored pixel count as an unsigned integer, the fraction dropped. Converting a double
// outside the target's range is undefined, so a value that is no count (NaN, negative)
// gives 0 and one beyond the 64-bit range the largest count.
constexpr uint64_t ZXPixelsFromStored(double stored) {
  constexpr double kBeyond = 18446744073709551616.0;  // 2^64
  if (!(stored > 0)) return 0;
  if (stored >= kBeyond) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(stored);
}

}  // namespace QZN
