// Image headers, as the library's preview files carry them: a size read is never zero, and
// bytes after the input never change it (every range the reader used lay inside the input).
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/ImageSize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::ImageSize;
  std::optional<platform::PixelSize> got = ImageSize::fromBytes(fuzz::bytesOf(data, size));
  if (!got) return 0;
  fuzz::require(got->width != 0 && got->height != 0, "a size with a zero side");
  std::vector<uint8_t> longer(data, data + size);
  longer.resize(size + 64, 0xFF);
  fuzz::require(ImageSize::fromBytes(longer) == got, "a size that depends on bytes after the input");
  return 0;
}
