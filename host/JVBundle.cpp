/*
 * Opens a folder as a bundle and answers questions about it from two fields fixed at creation, the
 * path and the info dictionary. createWithPath reads the info file once; identifier, factory and
 * module lookups then go through infoText, while resource lookups ask the disk on every call.
 * Module and resource names must pass JVIsPlainFileName before they are joined to a path.
 */
#include "host/JVBundle.h"

#include <filesystem>

#include "platform/FileManager.h"
#include "platform/Path.h"
#include "platform/PropertyList.h"

using platform::FileManager;
using platform::Path;
using platform::Ref;
using platform::Value;

bool JVIsPlainFileName(std::string_view name) {
  // The explicit length 2 keeps the NUL in the searched set; a view made from the literal alone
  // would end before it and hold only "/".
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

Ref<JVBundle> JVBundle::createWithPath(const std::string& path) {
  FileManager& fm = FileManager::defaultManager();
  bool isDirectory = false;
  if (path.empty() || !fm.fileExistsAtPath(path, &isDirectory) || !isDirectory) return nullptr;
  std::string infoPath = Path::appendingPathComponent(path, kInfoFileName);
  Value info = Value::dictionary();
  if (fm.fileExistsAtPath(infoPath)) {
    info = platform::PropertyList::readFile(infoPath);
    if (!info.isDictionary()) return nullptr;
  }
  return Ref<JVBundle>(new JVBundle(path, std::move(info)));
}

std::string JVBundle::resourcePath() const { return Path::appendingPathComponent(path_, kResourcesFolderName); }

std::optional<std::string> JVBundle::infoText(const char* key) const {
  Value v = info_[Value(key)];
  if (!v.isText()) return std::nullopt;
  return v.text();
}

std::optional<std::string> JVBundle::bundleIdentifier() const { return infoText("identifier"); }

std::optional<std::string> JVBundle::factoryName() const { return infoText("factory"); }

std::optional<std::string> JVBundle::modulePath() const {
  std::optional<std::string> module = infoText("module");
  // Only the name is checked, not the disk, so a path comes back even when no module file is
  // there.
  if (!module || !JVIsPlainFileName(*module)) return std::nullopt;
  return Path::appendingPathComponent(path_, *module);
}

std::optional<std::string> JVBundle::pathForResourceOfType(std::string_view name, std::string_view type) const {
  std::string file(name);
  if (!type.empty()) {
    file += '.';
    file += type;
  }
  // The check sees the joined name, so a "/" in either part is refused: "a" with "png" passes as
  // "a.png", ".." with "" does not.
  if (!JVIsPlainFileName(file)) return std::nullopt;
  std::string path = Path::appendingPathComponent(resourcePath(), file);
  std::error_code error;
  // The error_code overload answers false on a failed lookup instead of throwing.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;  // follows links
  return path;
}
