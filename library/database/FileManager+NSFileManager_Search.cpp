/*
 * Tells which volume holds a path, by name, by root folder or both, through one shared lookup. A
 * path that exists is matched against the mounts read at that moment. One that does not is judged
 * by its text alone, so a volume that is not mounted still gets an answer.
 */
#include <vector>

#include "library/database/FileManager+NSFileManager_Search.h"
#include "platform/FileManager.h"
#include "platform/MountTable.h"
#include "platform/Path.h"

namespace QZN {

namespace {

// The volume of the path: its root, and its name when asked for (reading the name may
// probe the device, so the root alone does not).
bool lookUpVolume(const platform::FileManager& fileManager, const std::string& path, std::string* name,
                  std::string* root) {
  if (fileManager.fileExistsAtPath(path)) {
    platform::MountTable table = platform::MountTable::current();
    const platform::MountTable::Mount* mount = table.mountForPath(path);
    // An existing path without a mount fails here; it does not fall back to the text.
    if (!mount) return false;
    if (name) *name = table.volumeName(*mount);
    *root = mount->mountPoint;
    return true;
  }
  std::vector<std::string> parts = platform::Path::pathComponents(path);
  // "/Volumes/" must lose its last "/" to be left with two parts and fail the next test; otherwise
  // "/" would pass as a volume name. The size check keeps the path "/" itself intact.
  if (parts.size() > 1 && parts.back() == "/") parts.pop_back();  // a trailing "/" names no component
  if (parts.size() <= 2 || parts[0] != "/" || parts[1] != "Volumes") return false;
  if (name) *name = parts[2];
  *root = "/" + parts[1] + "/" + parts[2];
  return true;
}

}  // namespace

std::optional<std::string> volumeNameForPathRootDirectory(const platform::FileManager& fileManager,
                                                          const std::string& path, std::string* rootDirectory) {
  if (rootDirectory) rootDirectory->clear();
  std::string name, root;
  // The lookup fills locals, so on failure the caller's root stays cleared.
  if (!lookUpVolume(fileManager, path, &name, &root)) return std::nullopt;
  if (rootDirectory) *rootDirectory = std::move(root);
  return name;
}

std::optional<std::string> volumeNameForPath(const platform::FileManager& fileManager, const std::string& path) {
  return volumeNameForPathRootDirectory(fileManager, path, nullptr);
}

std::optional<std::string> volumePathForPath(const platform::FileManager& fileManager, const std::string& path) {
  std::string root;
  if (!lookUpVolume(fileManager, path, nullptr, &root)) return std::nullopt;
  return root;
}

int16_t volumeRefNumForPath(const platform::FileManager&, const std::string&) { return 0; }

}  // namespace QZN
