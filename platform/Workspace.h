#pragma once
// Workspace: the desktop's file viewer in our form. Asking it to select a file is recorded
// and handed to a replaceable handler (none at first; the command-line host prints what was
// asked). Nothing is ever run through a shell.
//
//   Workspace::selectFileInFileViewerRootedAtPath("/photos/a.jpg", "");
//   std::vector<Workspace::Selection> asked = Workspace::selections();
//
// Thread safety: every member may be called from any thread; the handler runs on the
// asking thread, outside the workspace's lock.

#include <functional>
#include <string>
#include <vector>

#include "platform/Export.h"

namespace platform {

class QPLAT_API Workspace {
 public:
  struct Selection {
    std::string path;
    std::string rootPath;  // "" for no root folder
    bool operator==(const Selection&) const = default;
  };
  using Handler = std::function<void(const Selection&)>;

  Workspace() = delete;

  // Records the request and hands it to the handler. YES.
  static bool selectFileInFileViewerRootedAtPath(const std::string& path, const std::string& rootPath);
  // Replaces the handler (empty: none). Answers the previous one.
  static Handler setSelectionHandler(Handler handler);
  // The requests so far, oldest first; and forgetting them.
  static std::vector<Selection> selections();
  static void clearSelections();
};

}  // namespace platform
