// Image headers: each reader walks its format's structure through a bounded reader that
// answers false for any range past the end, so a length in the bytes never moves a read
// outside them.
#include "platform/ImageSize.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

// Reads ranges of an image's bytes; false for a range not wholly present.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  virtual bool read(uint64_t offset, uint8_t* out, size_t count) const = 0;

 protected:
  bool inside(uint64_t offset, size_t count) const { return offset <= size() && count <= size() - offset; }
};

class SpanSource : public ByteSource {
 public:
  explicit SpanSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read(uint64_t offset, uint8_t* out, size_t count) const override {
    if (!inside(offset, count)) return false;
    if (count) std::memcpy(out, bytes_.data() + offset, count);
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
};

class FileSource : public ByteSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t size() const override { return size_; }
  bool read(uint64_t offset, uint8_t* out, size_t count) const override {
    if (!inside(offset, count)) return false;
    size_t done = 0;
    while (done < count) {
      ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
      if (n <= 0) return false;  // an error, or the file shrank meanwhile
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

uint32_t be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t be32(const uint8_t* p) { return (be16(p) << 16) | be16(p + 2); }
uint32_t le16(const uint8_t* p) { return (uint32_t{p[1]} << 8) | p[0]; }
uint32_t le32(const uint8_t* p) { return (le16(p + 2) << 16) | le16(p); }

std::optional<PixelSize> nonZero(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  return PixelSize{width, height};
}

// The frame markers that carry the size: C0 to CF, less DHT (C4), JPG (C8) and DAC (CC).
bool isStartOfFrame(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<PixelSize> jpegSize(const ByteSource& src) {
  uint64_t at = 2;  // past the start-of-image marker
  uint8_t b[5];
  for (;;) {
    if (!src.read(at, b, 1) || b[0] != 0xFF) return std::nullopt;
    uint8_t marker = 0xFF;
    while (marker == 0xFF) {  // fill bytes may precede a marker
      if (!src.read(++at, &marker, 1)) return std::nullopt;
    }
    ++at;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // markers without a segment
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;           // image end or scan before any frame
    if (!src.read(at, b, 2)) return std::nullopt;
    uint32_t length = be16(b);
    if (length < 2) return std::nullopt;
    if (isStartOfFrame(marker)) {
      if (length < 7 || !src.read(at + 2, b, 5)) return std::nullopt;
      return nonZero(be16(b + 3), be16(b + 1));  // precision, height, width
    }
    at += length;
  }
}

std::optional<PixelSize> pngSize(const ByteSource& src) {
  uint8_t b[16];
  if (!src.read(8, b, 16)) return std::nullopt;
  if (be32(b) < 8 || std::memcmp(b + 4, "IHDR", 4) != 0) return std::nullopt;
  return nonZero(be32(b + 8), be32(b + 12));
}

std::optional<PixelSize> tiffSize(const ByteSource& src, bool little) {
  auto u16 = [little](const uint8_t* p) { return little ? le16(p) : be16(p); };
  auto u32 = [little](const uint8_t* p) { return little ? le32(p) : be32(p); };
  uint8_t b[12];
  if (!src.read(4, b, 4)) return std::nullopt;
  uint64_t directory = u32(b);
  if (!src.read(directory, b, 2)) return std::nullopt;
  uint32_t entries = u16(b);
  uint64_t width = 0, height = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    if (!src.read(directory + 2 + uint64_t{i} * 12, b, 12)) return std::nullopt;
    uint32_t tag = u16(b), type = u16(b + 2), count = u32(b + 4);
    if ((tag != 256 && tag != 257) || count < 1) continue;
    uint64_t value;
    if (type == 3)
      value = u16(b + 8);  // SHORT, left-justified in the value field
    else if (type == 4)
      value = u32(b + 8);  // LONG
    else
      continue;
    (tag == 256 ? width : height) = value;
  }
  return nonZero(width, height);
}

std::optional<PixelSize> sizeFrom(const ByteSource& src) {
  uint8_t head[8];
  if (src.read(0, head, 2) && head[0] == 0xFF && head[1] == 0xD8) return jpegSize(src);
  if (src.read(0, head, 8) && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return pngSize(src);
  if (src.read(0, head, 4)) {
    if (std::memcmp(head, "II*\0", 4) == 0) return tiffSize(src, true);
    if (std::memcmp(head, "MM\0*", 4) == 0) return tiffSize(src, false);
  }
  return std::nullopt;
}

}  // namespace

std::optional<PixelSize> ImageSize::fromBytes(std::span<const uint8_t> bytes) { return sizeFrom(SpanSource(bytes)); }

std::optional<PixelSize> ImageSize::ofFileAtPath(const std::string& path) {
  // Opened without blocking, so a pipe at the path cannot hold the caller.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<PixelSize> size;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = sizeFrom(FileSource(fd, static_cast<uint64_t>(st.st_size)));
  ::close(fd);
  return size;
}

}  // namespace platform
