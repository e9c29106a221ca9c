// The pixel size of image headers: the three formats, and damaged headers that must give no
// size without reading past their end (each case is copied into a buffer of its own length,
// so AddressSanitizer sees any read beyond it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/ImageSize.h"
#include "tests/platform/TempDir.h"

namespace {

using platform::ImageSize;
using platform::PixelSize;
using Bytes = std::vector<uint8_t>;

void append(Bytes& b, std::initializer_list<int> bytes) {
  for (int v : bytes) b.push_back(static_cast<uint8_t>(v));
}

// SOI, an APP0 segment, a DHT segment, then the frame (baseline or progressive) and a scan.
Bytes jpeg(uint16_t width, uint16_t height, int frameMarker = 0xC0) {
  Bytes b;
  append(b, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  append(b, {0xFF, 0xC4, 0x00, 0x03, 0x00});
  append(b, {0xFF, 0xFF, frameMarker, 0x00, 0x0B, 0x08, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 1, 1,
             0x11, 0});
  append(b, {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0, 0x12, 0x34, 0xFF, 0xD9});
  return b;
}

Bytes png(uint32_t width, uint32_t height) {
  Bytes b;
  append(b, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
  for (uint32_t v : {width, height})
    append(b, {int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
  append(b, {8, 2, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

// A little-endian TIFF: width as SHORT, height as LONG, one other tag between them.
Bytes tiffLittle(uint16_t width, uint32_t height) {
  Bytes b;
  append(b, {'I', 'I', 42, 0, 8, 0, 0, 0, 3, 0});
  append(b, {0x00, 0x01, 3, 0, 1, 0, 0, 0, width & 0xFF, width >> 8, 0, 0});
  append(b, {0x02, 0x01, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0});
  append(b, {0x01, 0x01, 4, 0, 1, 0, 0, 0, int(height & 0xFF), int((height >> 8) & 0xFF), int((height >> 16) & 0xFF),
             int(height >> 24)});
  append(b, {0, 0, 0, 0});
  return b;
}

// A big-endian TIFF whose directory lies after its image data.
Bytes tiffBig(uint32_t width, uint16_t height) {
  Bytes b;
  append(b, {'M', 'M', 0, 42, 0, 0, 0, 12, 0xAA, 0xBB, 0xCC, 0xDD, 0, 2});
  append(b, {0x01, 0x00, 0, 4, 0, 0, 0, 1, int(width >> 24), int((width >> 16) & 0xFF), int((width >> 8) & 0xFF),
             int(width & 0xFF)});
  append(b, {0x01, 0x01, 0, 3, 0, 0, 0, 1, height >> 8, height & 0xFF, 0, 0});
  return b;
}

std::optional<PixelSize> sizeOfExactly(const Bytes& bytes) {
  // A heap block of exactly the input's length: a read past it is an ASan error.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  return ImageSize::fromBytes(std::span<const uint8_t>(exact.get(), bytes.size()));
}

TEST(ImageSizeTest, ReadsTheSizeOfEachFormat) {
  struct Case {
    const char* what;
    Bytes bytes;
    PixelSize size;
  } cases[] = {
      {"baseline JPEG", jpeg(4000, 3000), {4000, 3000}},
      {"progressive JPEG", jpeg(640, 480, 0xC2), {640, 480}},
      {"PNG", png(1, 70000), {1, 70000}},
      {"little-endian TIFF", tiffLittle(300, 200000), {300, 200000}},
      {"big-endian TIFF", tiffBig(123456, 7), {123456, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sizeOfExactly(c.bytes), std::optional<PixelSize>(c.size));
  }
}

TEST(ImageSizeTest, EveryTruncationOfAHeaderGivesNoSizeAndStaysInside) {
  for (const Bytes& whole : {jpeg(64, 48), png(64, 48), tiffLittle(64, 48), tiffBig(64, 48)}) {
    std::optional<PixelSize> full = sizeOfExactly(whole);
    ASSERT_TRUE(full);
    // Cut short of the bytes the size needs, every prefix fails; the JPEG's scan and the
    // TIFF's trailing bytes are not needed, so only the cuts before the size are checked.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      std::optional<PixelSize> got = sizeOfExactly(Bytes(whole.begin(), whole.begin() + cut));
      EXPECT_TRUE(!got || got == full) << "cut at " << cut;
    }
  }
  Bytes j = jpeg(64, 48);
  EXPECT_FALSE(sizeOfExactly(Bytes(j.begin(), j.begin() + 33)));  // inside the frame's size fields
}

TEST(ImageSizeTest, DamagedHeadersGiveNoSize) {
  Bytes zeroJpeg = jpeg(0, 48), zeroPng = png(64, 0), zeroTiff = tiffLittle(0, 5);
  Bytes longSegment = jpeg(64, 48);
  longSegment[4] = 0xFF;  // the APP0 length runs far past the end
  longSegment[5] = 0xF0;
  Bytes shortSegment = jpeg(64, 48);
  shortSegment[5] = 0x01;  // a length below its own two bytes
  Bytes noFrame;
  append(noFrame, {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9});
  Bytes notAMarker = jpeg(64, 48);
  notAMarker[20] = 0x00;  // where the DHT marker should start
  Bytes shortFrame = jpeg(64, 48);
  shortFrame[29] = 0x05;  // a frame segment too short for its size fields
  Bytes farDirectory = tiffLittle(64, 48);
  farDirectory[4] = 0xF0;  // the first directory lies past the end
  farDirectory[7] = 0x7F;
  Bytes manyEntries = tiffBig(64, 48);
  manyEntries[12] = 0xFF;  // more entries than the bytes hold
  Bytes notIhdr = png(64, 48);
  notIhdr[12] = 'X';
  struct Case {
    const char* what;
    const Bytes& bytes;
  } cases[] = {
      {"zero JPEG width", zeroJpeg},     {"zero PNG height", zeroPng},        {"zero TIFF width", zeroTiff},
      {"segment past end", longSegment}, {"segment too short", shortSegment}, {"scan before frame", noFrame},
      {"no marker", notAMarker},         {"short frame", shortFrame},         {"directory past end", farDirectory},
      {"entries past end", manyEntries}, {"first chunk not IHDR", notIhdr},
  };
  for (const Case& c : cases) EXPECT_FALSE(sizeOfExactly(c.bytes)) << c.what;
  for (const char* foreign : {"", "GIF89a....", "BM......", "\xFF", "II*"}) {
    EXPECT_FALSE(
        ImageSize::fromBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(foreign), std::strlen(foreign))))
        << foreign;
  }
}

TEST(ImageSizeTest, FilesGiveTheSizeOfTheirHeaderAndOtherItemsNone) {
  TempDir dir;
  Bytes j = jpeg(320, 200);
  std::ofstream(dir.at("a.jpg"), std::ios::binary).write(reinterpret_cast<const char*>(j.data()), j.size());
  EXPECT_EQ(ImageSize::ofFileAtPath(dir.at("a.jpg")), std::optional<PixelSize>(PixelSize{320, 200}));
  EXPECT_FALSE(ImageSize::ofFileAtPath(dir.at("missing.jpg")));
  EXPECT_FALSE(ImageSize::ofFileAtPath(dir.path()));  // a folder, readable also as root
  ASSERT_EQ(::mkfifo(dir.at("pipe").c_str(), 0600), 0);
  EXPECT_FALSE(ImageSize::ofFileAtPath(dir.at("pipe")));  // answers at once, no writer needed
}

}  // namespace
