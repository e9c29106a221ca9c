#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileManager.h"
#include "platform/Path.h"
#include "store/FileManager+Creation.h"

namespace JVMB_QUILLA {

bool ensureDirectoryExists(const std::string& path) {
  std::string expanded = platform::Path::expandingTildeInPath(path);
  platform::FileManager& fm = platform::FileManager::defaultManager();
  bool isDirectory = false;
  // A plain file where a folder is wanted is no folder: the caller could not write into it.
  if (fm.fileExistsAtPath(expanded, &isDirectory)) return isDirectory;
  return fm.createDirectoryAtPath(expanded, true);
}

int openDirectoryWithoutFollowingLinks(const std::string& path, int parent, bool create) {
  if (path.empty()) return -1;
  const int at = parent < 0 ? AT_FDCWD : parent;
  // mkdirat never follows a link at the last component: whatever stands there stays.
  if (create) ::mkdirat(at, path.c_str(), 0777);
  int fd;
  do {
    fd = ::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void closeDirectory(int directory) {
  if (directory >= 0) ::close(directory);
}

bool writeFileInDirectoryWithoutFollowingLinks(int directory, const std::string& name, std::string_view text) {
  if (directory < 0 || name.empty() || name.find('/') != std::string::npos) return false;
  // O_NONBLOCK keeps a FIFO planted at the name from blocking the open; the type check
  // below refuses it before anything is written.
  int fd;
  do {
    fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace JVMB_QUILLA
