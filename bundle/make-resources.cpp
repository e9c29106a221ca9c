// Writes the plug-in bundle's resources into the folder given as the one argument:
// placeholder images for every image the plug-in names, the country flags, "audio.tiff", and
// the English string table. Run at build time, so no binary file is kept in the repository.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Bitwise CRC-32 with the reflected polynomial, over the bytes from `from` to the end. The
// register starts as all ones and is inverted at the end, so an empty range gives 0. PNG readers
// check this value, so the start, the shift direction and the inversion must stay together.
uint32_t crc32(const std::vector<uint8_t>& bytes, size_t from) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    // `0u - (crc & 1u)` is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // mixed in only for a 1 bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Most significant byte first, whatever the machine's own order: 16 is appended as 00 00 00 10.
void putBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Appends length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data, which is why `start` is taken after the length has been written. `type` must have at
// least four characters; exactly four are copied.
void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  putBig32(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBig32(out, crc32(out, start));
}

// A valid 16 by 16 blank grey-scale PNG (the image data in one stored deflate block).
std::vector<uint8_t> placeholderPng() {
  constexpr uint32_t kSide = 16;
  std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  putBig32(header, kSide);
  putBig32(header, kSide);
  header.insert(header.end(), {8, 0, 0, 0, 0});  // depth 8, grey, deflate, no filter, no interlace
  putChunk(png, "IHDR", header);
  // 16 rows of 1 + 16 bytes make 272 bytes, all zero.
  std::vector<uint8_t> raw(kSide * (kSide + 1), 0);  // each row: filter 0, then its pixels
  // Adler-32 of the uncompressed bytes, which ends a zlib stream. With 272 zero bytes `a` stays 1
  // and `b` grows by 1 per byte to 272, so the sum is 0x01100001.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block holds its length in 16 bits, so a larger image must keep `raw` within 65535
  // bytes or be split into several blocks.
  const uint16_t len = static_cast<uint16_t>(raw.size());
  // Two bytes of zlib header, then 0x01 for a final stored block, then the length and its
  // complement, low byte first. For 272 (0x0110) these are 10 01 EF FE.
  std::vector<uint8_t> z = {0x78,
                            0x01,
                            0x01,
                            static_cast<uint8_t>(len),
                            static_cast<uint8_t>(len >> 8),
                            static_cast<uint8_t>(~len),
                            static_cast<uint8_t>(~len >> 8)};
  z.insert(z.end(), raw.begin(), raw.end());
  // The checksum goes high byte first, unlike the block length above.
  putBig32(z, (b << 16) | a);
  putChunk(png, "IDAT", z);
  putChunk(png, "IEND", {});
  return png;
}

// A little-endian TIFF header with no image directory entries: enough to be told a TIFF.
const unsigned char kPlaceholderTiff[] = {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Names without extension; main adds ".png" and writes the same placeholder under each.
const char* const kImages[] = {"sl-icon_album",
                               "sl-icon_events",
                               "sl-icon_photos",
                               "sl-icon_smartAlbum",
                               "sl-icon_people",
                               "sl-icon_cal",
                               "sl-icon_printer",
                               "sl-icon_lastimport",
                               "sl-icon_event",
                               "sl-icon_Nimbo",
                               "MBQuillaSubscriptions",
                               "sl-icon_subscribedAlbum",
                               "sl-icon_flag",
                               "MBQuillaSelectedEvent",
                               "sl-icon_folder",
                               "sl-icon_facebook",
                               "sl-icon_flickr",
                               "sl-icon_slideshow",
                               "sl-icon_book",
                               "sl-icon_places",
                               "sl-icon-small_places_country",
                               "sl-icon-small_places_province",
                               "sl-icon-small_places_city",
                               "sl-icon-small_places_userdefined",
                               "MBQuillanLibrary",
                               "MBQuillaPublishedBadge",
                               "MBQuillaPublishedBadgeH",
                               "MBQuillaPublishedBadgeD",
                               "flag-overlay-small",
                               "hide-overlay-small"};

// main puts the code between "country_flag_icon_" and ".png", so "AR" becomes
// "country_flag_icon_AR.png".
const char* const kCountryCodes[] = {"AR", "AU", "AT", "BE", "BR", "CA", "CN", "CZ", "DK", "FI", "FR", "DE",
                                     "GR", "HK", "IN", "IE", "IT", "JP", "MX", "NL", "NZ", "NO", "PL", "PT",
                                     "RU", "SG", "ZA", "ES", "SE", "CH", "TH", "TR", "GB", "US"};

const char kStrings[] =
    "\"QuillaApplicationName\" = \"Quilla\";\n"
    "\"OpenQuilla\" = \"Open Quilla\";\n"
    "\"OpenInQuilla\" = \"Open in Quilla\";\n"
    "\"ShowInFileViewer\" = \"Show in File Viewer\";\n"
    "\"eventString\" = \"event\";\n"
    "\"eventsString\" = \"events\";\n"
    "\"faceString\" = \"face\";\n"
    "\"facesString\" = \"faces\";\n"
    // The names of the built-in folders and albums, stored in the library as their keys.
    "\"libraryFolderTitle\" = \"Library\";\n"
    "\"allProjects\" = \"Events\";\n"
    "\"EventsContainer\" = \"Events\";\n"
    "\"allPhotosAlbum\" = \"Photos\";\n"
    "\"peopleAlbum\" = \"Faces\";\n"
    "\"allPlacedPhotosAlbum\" = \"Places\";\n"
    "\"lastNMonthsAlbum\" = \"Last 12 Months\";\n"
    "\"lastImportAlbum\" = \"Last Import\";\n"
    "\"flaggedAlbum\" = \"Flagged\";\n"
    "\"trashAlbum\" = \"Trash\";\n";

// Replaces an existing file. When the file cannot be opened the stream is already in its failed
// state, the write does nothing and the answer is false.
bool write(const std::filesystem::path& path, const void* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-resources <Resources folder>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::error_code error;
  // Makes the root folder too, as the parent of "en.lproj". Folders that already exist are no
  // error, so the program can be run again over its own output.
  std::filesystem::create_directories(root / "en.lproj", error);
  if (error) {
    std::fprintf(stderr, "make-resources: %s: %s\n", root.c_str(), error.message().c_str());
    return 1;
  }
  const std::vector<uint8_t> png = placeholderPng();
  bool ok = true;
  // `&=` does not short-circuit: after a failed file the remaining ones are still written, and the
  // failure shows in the exit code.
  for (const char* name : kImages) ok &= write(root / (std::string(name) + ".png"), png.data(), png.size());
  for (const char* code : kCountryCodes) {
    ok &= write(root / ("country_flag_icon_" + std::string(code) + ".png"), png.data(), png.size());
  }
  ok &= write(root / "audio.tiff", kPlaceholderTiff, sizeof kPlaceholderTiff);
  // One byte less than the array, to leave out the literal's terminating NUL. The TIFF array above
  // has no terminator and is written whole.
  ok &= write(root / "en.lproj" / "Localizable.strings", kStrings, sizeof kStrings - 1);
  if (!ok) std::fprintf(stderr, "make-resources: writing into %s failed\n", root.c_str());
  return ok ? 0 : 1;
}
