// Paths and file URLs: the string operations on any text, and the round trips between a
// path and its file URL.
#include "fuzz/FuzzSupport.h"
#include "platform/Path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::Path;
  std::string text(fuzz::textOf(data, size));
  // Tilde expansion reads the user database; the rest is pure string work.
  if (!text.starts_with('~')) {
    std::string standard = Path::standardizingPath(text);
    fuzz::require(Path::standardizingPath(standard) == standard, "a standard path that is not standard");
  }
  std::string joined = Path::pathWithComponents(Path::pathComponents(text));
  fuzz::require(Path::pathWithComponents(Path::pathComponents(joined)) == joined, "components that do not come back");
  (void)Path::lastPathComponent(text);
  (void)Path::deletingLastPathComponent(text);
  (void)Path::pathExtension(text);
  (void)Path::deletingPathExtension(text);
  (void)Path::appendingPathExtension(text, "xml");
  (void)Path::appendingPathComponent(text, text);
  // A path as a URL and back; a URL as a path and back.
  if (text.starts_with('/')) {
    std::optional<std::string> back = Path::pathFromFileURL(Path::fileURLWithPath(text));
    fuzz::require(text.find('\0') == std::string::npos ? back.has_value() : !back,
                  "a path whose URL does not read back");
  }
  if (std::optional<std::string> path = Path::pathFromFileURL(text)) {
    fuzz::require(path->find('\0') == std::string::npos, "a path with a NUL from a URL");
    fuzz::require(Path::pathFromFileURL(Path::fileURLWithPath(*path)) == path, "a URL's path that does not come back");
  }
  return 0;
}
