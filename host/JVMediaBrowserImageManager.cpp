/*
 * Finds the file behind an image name by asking the bundle for each known extension in turn, then
 * wraps its path and pixel size in a new JVImage. The size comes from the first 24 bytes of the
 * file, with no image decoding. No state is kept between calls, so each one searches and reads
 * again.
 */
#include "host/JVMediaBrowserImageManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/Path.h"

using platform::Ref;

JVMediaBrowserImageManager& JVMediaBrowserImageManager::sharedInstance() {
  static JVMediaBrowserImageManager* manager = new JVMediaBrowserImageManager;
  return *manager;
}

Ref<JVImage> JVMediaBrowserImageManager::imageNamedInBundle(std::string_view name, const Ref<JVBundle>& bundle) const {
  if (!bundle || !JVIsPlainFileName(name)) return nullptr;
  std::optional<std::string> path;
  for (const char* extension : kImageExtensions) {
    if ((path = bundle->pathForResourceOfType(name, extension))) break;
  }
  // The bare name is tried last, so for "a.png" a file "a.png.png" would win over "a.png".
  if (!path && !platform::Path::pathExtension(name).empty()) path = bundle->pathForResourceOfType(name, "");
  if (!path) return nullptr;
  return platform::makeRef<JVImage>(std::string(name), *path, pngSizeAtPath(*path));
}

Ref<JVImage> JVMediaBrowserImageManager::defaultFolderImage() const {
  return platform::makeRef<JVImage>(kDefaultFolderImageName, std::nullopt, kDefaultFolderImageSize);
}

JVSize JVMediaBrowserImageManager::pngSizeAtPath(const std::string& path) {
  // Signature (8 bytes), then the IHDR chunk: length (4), "IHDR", width and height (4 each,
  // big-endian).
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the regular-file test
  // below then turns such a path away.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  uint8_t header[24];
  struct stat st;
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::pread(fd, header, sizeof header, 0);
  ::close(fd);
  // A failed fstat leaves n at -1 and a short file gives fewer than 24 bytes. Testing n first
  // keeps the comparisons from reading bytes of header that were never filled.
  if (n != static_cast<ssize_t>(sizeof header) || std::memcmp(header, kSignature, 8) != 0 ||
      std::memcmp(header + 12, "IHDR", 4) != 0) {
    return {};
  }
  // Bytes are widened before the shift, since shifting a promoted int by 24 could reach its sign
  // bit. The bytes 00 00 01 02 give 258.
  auto word = [&](int at) {
    return (uint32_t{header[at]} << 24) | (uint32_t{header[at + 1]} << 16) | (uint32_t{header[at + 2]} << 8) |
           uint32_t{header[at + 3]};
  };
  return {static_cast<double>(word(16)), static_cast<double>(word(20))};
}
