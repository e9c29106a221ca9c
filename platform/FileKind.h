#pragma once
// FileKind: the kind text of a file (what a file viewer shows for it), the platform's kind
// lookup in our form, read from the file's contents by the system's file-type database.
//
//   std::optional<std::string> kind = FileKind::kindOfFileAtPath("/photos/a.jpg");
//   // "JPEG image data, ..."
//
// Thread safety: every member may be called from any thread (each call has its own handle).

#include <optional>
#include <string>

#include "platform/Export.h"

namespace platform {

class QPLAT_API FileKind {
 public:
  FileKind() = delete;

  // The kind text of the file at `path`; nil when it cannot be read or the lookup fails.
  static std::optional<std::string> kindOfFileAtPath(const std::string& path);
};

}  // namespace platform
