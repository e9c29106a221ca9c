/*
 * Builds a reference from one stat call, which supplies the identity and folder flag, and from the
 * file manager, which supplies the resolved path.
 */
#include "platform/FileReference.h"

#include <sys/stat.h>

#include "platform/FileManager.h"
#include "platform/Path.h"

namespace platform {

std::optional<FileReference> FileReference::fromPath(const std::string& path) {
  struct stat st;
  // stat follows links, so device and inode belong to the final target, not the link.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  const FileManager& fm = FileManager::defaultManager();
  std::string absolute = path.front() == '/' ? path : Path::appendingPathComponent(fm.currentDirectoryPath(), path);
  FileReference ref;
  ref.path_ = fm.resolvingSymlinksInPath(absolute);
  ref.device_ = st.st_dev;
  ref.inode_ = st.st_ino;
  ref.isDirectory_ = S_ISDIR(st.st_mode);
  return ref;
}

}  // namespace platform
