#pragma once
// Volume questions on the file manager: which volume holds a path, its name and its
// root folder. A volume is a mount of platform::MountTable (the mount holding the path's
// real path on its device); its name is the file system's label, else the last component
// of its mount point. A path that does not exist has a volume only under "/Volumes":
// "/Volumes/Backup/Photos/a.jpg" is on "Backup", rooted at "/Volumes/Backup".
//
//   std::string root;
//   auto name = volumeNameForPathRootDirectory(platform::FileManager::defaultManager(), path, &root);
//
// Threading: no state of its own; any thread (the mount table is read on each call).

#include <cstdint>
#include <optional>
#include <string>

namespace platform {
class FileManager;
}

namespace QZN {

// The name of the volume that holds the path, or nil. The root folder goes to
// `rootDirectory` when one is given: cleared first, set only when a name is answered.
std::optional<std::string> volumeNameForPathRootDirectory(const platform::FileManager& fileManager,
                                                          const std::string& path, std::string* rootDirectory);
// The same without the root folder.
std::optional<std::string> volumeNameForPath(const platform::FileManager& fileManager, const std::string& path);
// The volume's root folder, or nil.
std::optional<std::string> volumePathForPath(const platform::FileManager& fileManager, const std::string& path);
// Volume reference numbers do not exist here: always 0 ("unknown").
int16_t volumeRefNumForPath(const platform::FileManager& fileManager, const std::string& path);

}  // namespace QZN
