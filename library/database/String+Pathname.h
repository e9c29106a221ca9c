#pragma once
// Path questions on strings: how a path reads relative to its volume or to another path,
// and names from the platform's UTF-16 name records.
//
//   volumeRelativePath("/Volumes/Backup/Photos/a.jpg");   // "Photos/a.jpg"
//   pathRelativeToPath("/a/b/c", "/a/b");                  // "c"
//
// Threading: no state; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "platform/AliasRecord.h"

namespace QZN {

// The last component of the path without its last component: "/a/b/c" gives "b".
std::string parentPathComponent(std::string_view path);
// The path relative to its volume's root: under "/Volumes/<name>" the rest ("." for the
// volume's root itself), else pathRelativeToPath with the path's volumePath. Nil for an
// empty or relative path.
std::optional<std::string> volumeRelativePath(const std::string& path);
// volumePathForPath and volumeNameForPath of the default file manager.
std::optional<std::string> volumePath(const std::string& path);
std::optional<std::string> volumeName(const std::string& path);
// The rest of the path after the first occurrence of `base` and one "/" after it; "" when
// the base is empty, does not occur, or nothing follows it.
std::string pathRelativeToPath(std::string_view path, std::string_view base);
// The record's UTF-16 units as text: as many as its length says, at most 255.
std::string stringWithHFSUniStr255(const platform::HFSUniStr255& name);

}  // namespace QZN
