#pragma once
// ZXSize: a pixel size of two unsigned 64-bit integers, width then height.

#include <cstdint>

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

}  // namespace QZN
