#pragma once
// FileManager: the file-system questions and the few writes the system needs, the
// platform's file manager in our form. Paths are byte strings as the system takes them.
//
//   FileManager& fm = FileManager::defaultManager();
//   bool isDir = false;
//   if (fm.fileExistsAtPath(path, &isDir) && !isDir) read(fm.contentsAtPath(path));
//
// Failures answer NO, nullopt or the input unchanged; nothing raises or logs.
// Thread safety: the manager holds no state; every member may be called from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Date.h"
#include "platform/Export.h"
#include "platform/Value.h"

namespace platform {

struct FileAttributes {
  enum class Type { Regular, Directory, SymbolicLink, Other };
  Type type = Type::Other;
  uint64_t size = 0;
  Date modificationDate;
  uint32_t permissions = 0;  // the mode's permission bits
};

class QPLAT_API FileManager {
 public:
  // Files larger than this are not read whole.
  static constexpr size_t kMaxContentsBytes = size_t{1} << 31;

  static FileManager& defaultManager();

  // Questions. These follow symbolic links.
  bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;
  bool isReadableFileAtPath(const std::string& path) const;
  // The item itself: a symbolic link is described, not followed.
  std::optional<FileAttributes> attributesOfItemAtPath(const std::string& path) const;
  std::optional<std::string> destinationOfSymbolicLinkAtPath(const std::string& path) const;
  std::string currentDirectoryPath() const;

  // The path with a leading tilde expanded and every symbolic link in it resolved, and
  // ".." resolved against what the links lead to. Components that do not exist are kept
  // as they are; a relative path is only standardised.
  std::string resolvingSymlinksInPath(std::string_view path) const;

  // Reading and writing.
  // The bytes of a regular file; nullopt when it is missing, no regular file or too large.
  std::optional<Bytes> contentsAtPath(const std::string& path) const;
  // Writes a new file (or replaces one) atomically.
  [[nodiscard]] bool createFileAtPath(const std::string& path, std::span<const uint8_t> contents) const;
  // Writes a new file whole under a name nothing holds yet: NO when the name exists (with
  // *exists set) or the write fails; an existing item is never replaced.
  [[nodiscard]] bool createNewFileAtPath(const std::string& path, std::span<const uint8_t> contents,
                                         bool* exists = nullptr) const;
  // Makes the directory. With intermediates, also the missing folders above it, and an
  // existing directory is success; without, the parent must exist and the path must not.
  bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories) const;
};

}  // namespace platform
