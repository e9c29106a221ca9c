#pragma once
// String tables for one test: resources folders with "<lang>.lproj/Localizable.strings"
// files, installed as the plug-in's and the host's roots while in scope, with the language
// variables cleared (so only "en" is tried unless a test sets them).

#include <filesystem>
#include <fstream>
#include <string>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "platform/StringsTable.h"

class ScopedStringsTables {
 public:
  ScopedStringsTables()
      : oldPlugin_(platform::StringsTable::resourceRoot(platform::StringsTable::Bundle::Plugin)),
        oldHost_(platform::StringsTable::resourceRoot(platform::StringsTable::Bundle::Host)) {
    platform::StringsTable::setResourceRoots(pluginRoot(), hostRoot());
  }
  ScopedStringsTables(const ScopedStringsTables&) = delete;
  ScopedStringsTables& operator=(const ScopedStringsTables&) = delete;
  ~ScopedStringsTables() { platform::StringsTable::setResourceRoots(oldPlugin_, oldHost_); }

  std::string pluginRoot() const { return dir_.at("plugin"); }
  std::string hostRoot() const { return dir_.at("host"); }

  // Writes `bytes` as the table of `language` under `root`.
  static void write(const std::string& root, const std::string& language, const std::string& bytes,
                    const std::string& table = "Localizable") {
    std::filesystem::path folder = std::filesystem::path(root) / (language + ".lproj");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (table + ".strings"), std::ios::binary) << bytes;
    platform::StringsTable::flushCache();
  }

 private:
  TempDir dir_;
  ScopedEnv language_{"LANGUAGE", nullptr}, all_{"LC_ALL", nullptr}, messages_{"LC_MESSAGES", nullptr},
      lang_{"LANG", nullptr};
  std::string oldPlugin_, oldHost_;
};
