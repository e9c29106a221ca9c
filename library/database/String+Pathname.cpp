#include <vector>

#include "library/database/FileManager+NSFileManager_Search.h"
#include "library/database/String+Pathname.h"
#include "platform/FileManager.h"
#include "platform/Path.h"

namespace QZN {

using platform::Path;

std::string parentPathComponent(std::string_view path) {
  return Path::lastPathComponent(Path::deletingLastPathComponent(path));
}

std::optional<std::string> volumeRelativePath(const std::string& path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string> parts = Path::pathComponents(path);
  if (parts.size() > 1 && parts.back() == "/") parts.pop_back();  // a trailing "/" names no component
  if (parts.size() > 2 && parts[1] == "Volumes") {
    if (parts.size() < 4) return std::string(".");
    return Path::pathWithComponents(std::vector<std::string>(parts.begin() + 3, parts.end()));
  }
  std::optional<std::string> root = volumePath(path);
  return pathRelativeToPath(path, root ? *root : std::string());
}

std::optional<std::string> volumePath(const std::string& path) {
  return volumePathForPath(platform::FileManager::defaultManager(), path);
}

std::optional<std::string> volumeName(const std::string& path) {
  return volumeNameForPath(platform::FileManager::defaultManager(), path);
}

std::string pathRelativeToPath(std::string_view path, std::string_view base) {
  // The base is looked for anywhere in the path, not only at its start ("/x/a/b/c"
  // against "/a/b" gives "c"). Callers pass the path's own volume root, which the path
  // begins with, so the first occurrence is the leading one.
  if (base.empty()) return "";
  size_t found = path.find(base);
  if (found == std::string_view::npos) return "";
  size_t index = found + base.size();
  if (index < path.size() && path[index] == '/') ++index;
  return index < path.size() ? std::string(path.substr(index)) : std::string();
}

std::string stringWithHFSUniStr255(const platform::HFSUniStr255& name) {
  return platform::stringFromHFSUniStr255(name);
}

}  // namespace QZN
