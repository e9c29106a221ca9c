#pragma once
// Directory creation and link-safe file writing for the entity code generator. (Beside the
// store rather than the platform's file manager, like the other categories the store
// writes.)
//
// The generator writes into folders that other users may reach (its default root is
// "/tmp"), so its writes never follow a symbolic link: a folder is opened as a directory
// only when its last component is no link, and files are made inside the open folder
// (relative to it, so a folder swapped after the check is not written through) without
// following a link either.
//
// Threading: no state; any thread.
//
//   int dir = openDirectoryWithoutFollowingLinks("/tmp/Entities");
//   if (dir >= 0) { writeFileInDirectoryWithoutFollowingLinks(dir, "A.h", text); closeDirectory(dir); }

#include <string>
#include <string_view>

namespace JVMB_QUILLA {

// Expands a leading "~"; YES when a directory (or a link to one) stands at the path
// already, NO when anything else does; else creates the directory with its missing parents
// and answers whether that worked.
bool ensureDirectoryExists(const std::string& path);

// The descriptor of the directory `path` (relative to the directory `parent` when given, a
// descriptor from this function); -1 when it is missing, no directory, or a symbolic link.
// With `create`, a missing directory is made first (the folders above it must exist).
// The caller closes it with closeDirectory.
int openDirectoryWithoutFollowingLinks(const std::string& path, int parent = -1, bool create = false);
void closeDirectory(int directory);

// Creates the file `name` in the open directory, or empties the regular file there, and
// writes `text` to it. NO (nothing written) for a name that is empty or holds "/", for a
// symbolic link or anything but a regular file at the name, and when a write fails.
bool writeFileInDirectoryWithoutFollowingLinks(int directory, const std::string& name, std::string_view text);

}  // namespace JVMB_QUILLA
