/*
 * Asks libmagic for a text describing a file's contents, with a database handle opened and freed
 * within each call.
 */
#include "platform/FileKind.h"

#include <magic.h>
#include <sys/stat.h>

#include <memory>

namespace platform {

std::optional<std::string> FileKind::kindOfFileAtPath(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  // MAGIC_ERROR turns a system error into a null answer; without it the error text could pass for
  // a kind.
  std::unique_ptr<struct magic_set, decltype(&magic_close)> cookie(magic_open(MAGIC_ERROR), &magic_close);
  if (!cookie || magic_load(cookie.get(), nullptr) != 0) return std::nullopt;
  const char* kind = magic_file(cookie.get(), path.c_str());
  if (!kind || !*kind) return std::nullopt;
  return std::string(kind);
}

}  // namespace platform
