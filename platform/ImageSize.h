#pragma once
// ImageSize: the pixel size of an image file read from its header alone (JPEG frame
// markers, PNG header chunk, TIFF first image directory); the image is never decoded.
// Every length read from the bytes is checked against what is there, so a truncated,
// damaged or foreign file gives no size and nothing past its end is read.
//
//   std::optional<PixelSize> size = ImageSize::ofFileAtPath("/lib/Previews/a.jpg");
//
// Thread safety: every member may be called from any thread (each call has its own handle).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/Export.h"

namespace platform {

struct PixelSize {
  uint64_t width = 0;
  uint64_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

class QPLAT_API ImageSize {
 public:
  ImageSize() = delete;

  // The size the header in `bytes` gives; nil for a foreign or damaged header and for a zero
  // width or height.
  static std::optional<PixelSize> fromBytes(std::span<const uint8_t> bytes);
  // The same for the regular file at `path`, reading only the header's bytes; nil when the
  // path names no readable regular file (a folder, pipe or device gives nil at once).
  static std::optional<PixelSize> ofFileAtPath(const std::string& path);
};

}  // namespace platform
