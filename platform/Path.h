#pragma once
// Path: the platform's rules for path strings, and file URLs to paths and back.
//
// Pure string operations: nothing here touches the file system, except that tilde
// expansion reads the home folder and a relative path made into a file URL is taken
// relative to the current directory.
//
//   Path::appendingPathComponent("/tmp/", "scratch.tiff");   // "/tmp/scratch.tiff"
//   Path::deletingLastPathComponent("/tmp/lock/");           // "/tmp"
//   Path::pathFromFileURL("file://localhost/a%20b/c.xml");   // "/a b/c.xml"
//
// Rules shared by the operations: "/" separates components; runs of "/" count as one;
// a trailing "/" is not a component (except in pathComponents, which marks it with a
// last "/"); the root "/" stays "/".
//
// Thread safety: all members are static and may be called from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Export.h"

namespace platform {

class QPLAT_API Path {
 public:
  Path() = delete;

  // Components.
  // "/tmp/scratch.tiff" -> "scratch.tiff", "/tmp/" -> "tmp", "/" -> "/", "" -> "".
  static std::string lastPathComponent(std::string_view path);
  // "/tmp/scratch.tiff" -> "/tmp", "/tmp" -> "/", "scratch.tiff" -> "".
  static std::string deletingLastPathComponent(std::string_view path);
  // The two joined by one "/", runs of "/" made one and a trailing "/" removed.
  static std::string appendingPathComponent(std::string_view path, std::string_view component);
  // "/tmp/scratch" -> {"/", "tmp", "scratch"}; "tmp/" -> {"tmp", "/"}; "" -> {}.
  static std::vector<std::string> pathComponents(std::string_view path);
  // The inverse of pathComponents.
  static std::string pathWithComponents(const std::vector<std::string>& components);
  // YES for a path that begins with "/" or "~".
  static bool isAbsolutePath(std::string_view path);

  // Extensions: the text after the last "." of the last component, unless that "."
  // begins the component. ".scratch.tiff" -> "tiff", ".tiff" -> "".
  static std::string pathExtension(std::string_view path);
  static std::string deletingPathExtension(std::string_view path);
  // nullopt for a path without a last component ("" or "/") or an extension with a "/".
  static std::optional<std::string> appendingPathExtension(std::string_view path, std::string_view extension);
  static std::optional<std::string> replacingPathExtension(std::string_view path, std::string_view extension);

  // Tilde and standard forms.
  // The home folder: $HOME, else the user database's entry, else "/".
  static std::string homeDirectory();
  // A leading "~" or "~user" becomes that home folder; an unknown user leaves the path as
  // it is.
  static std::string expandingTildeInPath(std::string_view path);
  // Expands the tilde, makes runs of "/" one, drops "." components (a leading "." of a
  // relative path stays), resolves ".." in absolute paths, removes a trailing "/".
  // ".." in a relative path stays, as nothing says what it stands for.
  static std::string standardizingPath(std::string_view path);

  // File URLs.
  // "file:///a%20b" for "/a b": bytes outside the URL path characters percent-encoded
  // (NUL as "%00"), a relative path taken from the current directory, a "/" added for a
  // directory.
  static std::string fileURLWithPath(std::string_view path, bool isDirectory = false);
  // The path of a "file://" or "file://localhost/" URL (scheme and host in any case),
  // percent-decoded, without query, fragment or trailing "/". nullopt for other schemes,
  // other hosts, a bad escape, or a NUL (raw or escaped).
  static std::optional<std::string> pathFromFileURL(std::string_view url);
};

}  // namespace platform
