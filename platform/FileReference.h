#pragma once
// FileReference: an existing file-system item found from a path, the platform's
// file-system reference in our form: the item's real path (relative paths taken from the
// current directory, symbolic links resolved), its device and inode number, and whether
// it is a folder. Made only for items that exist.
//
//   if (auto ref = FileReference::fromPath("Photos/a.jpg")) use(ref->path());
//
// Thread safety: an immutable value.

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/Export.h"

namespace platform {

class QPLAT_API FileReference {
 public:
  // nullopt when nothing exists at the path (a dangling link included) or it is empty.
  static std::optional<FileReference> fromPath(const std::string& path);

  // The real path when the reference was made.
  const std::string& path() const { return path_; }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  bool isDirectory() const { return isDirectory_; }

 private:
  FileReference() = default;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool isDirectory_ = false;
};

}  // namespace platform
