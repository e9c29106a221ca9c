/*
 * Answers file-system questions by direct system calls and hands whole-file reads and writes to
 * the detail functions. Nothing is cached, so an answer holds only for the moment of its call.
 * Link resolution builds on the link-reading method and the Path helpers, and directory creation
 * ends by asking the existence check.
 */
#include "platform/FileManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/FileIo.h"
#include "platform/Path.h"

namespace platform {

namespace {
// Symbolic links followed in one resolution, at most (as the kernel's own limit).
constexpr int kMaxLinkHops = 40;

Date modificationDateOf(const struct stat& st) {
  return Date::fromUnix(static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9);
}
}  // namespace

FileManager& FileManager::defaultManager() {
  // Never deleted, so the reference stays valid even while other static objects are being
  // destroyed at exit.
  static FileManager* fm = new FileManager;
  return *fm;
}

bool FileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return true;
}

bool FileManager::isReadableFileAtPath(const std::string& path) const {
  return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

std::optional<FileAttributes> FileManager::attributesOfItemAtPath(const std::string& path) const {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
  FileAttributes a;
  a.type = S_ISREG(st.st_mode)   ? FileAttributes::Type::Regular
           : S_ISDIR(st.st_mode) ? FileAttributes::Type::Directory
           : S_ISLNK(st.st_mode) ? FileAttributes::Type::SymbolicLink
                                 : FileAttributes::Type::Other;
  a.size = static_cast<uint64_t>(st.st_size);
  a.modificationDate = modificationDateOf(st);
  // The mask drops the file-type bits but keeps set-user-ID, set-group-ID and sticky beside the
  // nine access bits.
  a.permissions = st.st_mode & 07777;
  return a;
}

std::optional<std::string> FileManager::destinationOfSymbolicLinkAtPath(const std::string& path) const {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    // readlink cuts a long target silently, so a result that fills the buffer may be incomplete
    // and is read again at twice the size, from 4096 bytes up to 1 MiB.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    if (buf.size() >= (size_t{1} << 20)) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

std::string FileManager::currentDirectoryPath() const {
  std::vector<char> buf(4096);
  while (!::getcwd(buf.data(), buf.size())) {
    // Only ERANGE means the buffer was too small; any other error ends with the empty string.
    if (errno != ERANGE || buf.size() >= (size_t{1} << 20)) return "";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// Walks the path one component at a time, with `resolved` holding the part already free of links.
// If /a/b links to ../x, then /a/b/c reaches "/a", queues ".." and "x" ahead of "c", steps back to
// "/" and ends as /x/c.
std::string FileManager::resolvingSymlinksInPath(std::string_view path) const {
  std::string expanded = Path::expandingTildeInPath(path);
  if (expanded.empty() || expanded.front() != '/') return Path::standardizingPath(expanded);
  // Components still to walk, the next one last.
  std::vector<std::string> todo = Path::pathComponents(expanded);
  std::erase(todo, "/");
  std::reverse(todo.begin(), todo.end());
  std::string resolved = "/";
  int hops = 0;
  while (!todo.empty()) {
    std::string part = std::move(todo.back());
    todo.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      resolved = Path::deletingLastPathComponent(resolved);
      continue;
    }
    std::string candidate = Path::appendingPathComponent(resolved, part);
    std::optional<std::string> target;
    if (hops < kMaxLinkHops) target = destinationOfSymbolicLinkAtPath(candidate);
    if (!target || target->empty()) {
      resolved = candidate;
      continue;
    }
    ++hops;
    // The link's target takes its place: from the root when absolute, else beside it.
    std::vector<std::string> parts = Path::pathComponents(*target);
    std::erase(parts, "/");
    // Pushed in reverse because the next component is taken from the back.
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
    if (target->front() == '/') resolved.assign(1, '/');
  }
  return resolved;
}

std::optional<Bytes> FileManager::contentsAtPath(const std::string& path) const {
  return detail::readWholeFile(path, kMaxContentsBytes);
}

bool FileManager::createFileAtPath(const std::string& path, std::span<const uint8_t> contents) const {
  return detail::writeFileAtomically(path, contents);
}

bool FileManager::createNewFileAtPath(const std::string& path, std::span<const uint8_t> contents, bool* exists) const {
  return detail::writeNewFile(path, contents, exists);
}

bool FileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories) const {
  if (path.empty()) return false;
  if (!withIntermediateDirectories) return ::mkdir(path.c_str(), 0755) == 0;
  std::string built;
  for (const std::string& part : Path::pathComponents(path)) {
    if (part == "/" && !built.empty()) continue;  // a trailing "/"
    built = built.empty() ? part : Path::appendingPathComponent(built, part);
    if (built == "/") continue;
    // EEXIST is accepted for whatever holds the name, a plain file included, so the check after
    // the loop decides whether the path really is a directory.
    if (::mkdir(built.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  bool isDirectory = false;
  return fileExistsAtPath(path, &isDirectory) && isDirectory;
}

}  // namespace platform
