#pragma once
// JVBundle: a plug-in bundle, a folder holding an info file, the module and its resources.
//
//   <bundle>/Info.plist    XML property list: "identifier", "module" (the module's file name
//                          in the bundle folder), "factory" (the module's factory symbol)
//   <bundle>/<module>
//   <bundle>/Resources/    images, and <lang>.lproj/Localizable.strings
//
//   Ref<JVBundle> bundle = JVBundle::createWithPath(dir);
//   if (bundle && bundle->modulePath()) load(*bundle->modulePath(), bundle->factoryName());
//
// Thread safety: immutable after creation.

#include <optional>
#include <string>
#include <string_view>

#include "host/Export.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QHOST_API JVBundle : public platform::Object {
 public:
  static constexpr const char* kInfoFileName = "Info.plist";
  static constexpr const char* kResourcesFolderName = "Resources";

  // The bundle at `path`: nil when no folder is there or its info file exists but is no
  // readable dictionary. A bundle without an info file has an empty info dictionary.
  static platform::Ref<JVBundle> createWithPath(const std::string& path);

  const std::string& bundlePath() const { return path_; }
  // <bundle>/Resources.
  std::string resourcePath() const;
  // The info dictionary (never nil).
  const platform::Value& infoDictionary() const { return info_; }

  // The info file's texts; nil when missing or not a text.
  std::optional<std::string> bundleIdentifier() const;
  std::optional<std::string> factoryName() const;
  // The module's path: nil unless "module" is a plain file name (no "/", not "." or "..").
  std::optional<std::string> modulePath() const;

  // The path of the resource file "<name>.<type>" (type "" for a name with its extension)
  // in Resources/, when a regular file (or a link to one) is there; nil otherwise, and for names that are
  // no plain file names.
  std::optional<std::string> pathForResourceOfType(std::string_view name, std::string_view type) const;

 private:
  JVBundle(std::string path, platform::Value info) : path_(std::move(path)), info_(std::move(info)) {}
  std::optional<std::string> infoText(const char* key) const;

  const std::string path_;
  const platform::Value info_;
};

// YES for a text that names one entry of a folder: not empty, no "/" or NUL, not "." or "..".
QHOST_API bool JVIsPlainFileName(std::string_view name);
