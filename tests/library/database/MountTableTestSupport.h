#pragma once
// Replaces the process's mount table for one scope: the text that
// platform::MountTable::current() reads and the labels and UUIDs of its devices, so that tests can
// stand folders of a temp folder for mounted volumes.

#include <map>
#include <string>
#include <utility>

#include "platform/MountTable.h"

namespace librarytest {

class ScopedMountTable {
 public:
  // `labels` and `uuids`: the file-system label and UUID of each source that has one.
  explicit ScopedMountTable(std::string text, std::map<std::string, std::string> labels = {},
                            std::map<std::string, std::string> uuids = {}) {
    previousText_ = platform::MountTable::setTextSource([text] { return std::optional<std::string>(text); });
    previousLookup_ = platform::MountTable::setTagLookup(
        [labels, uuids](const platform::MountTable::Mount& m, const char* tag) -> std::optional<std::string> {
          const auto& tags = std::string(tag) == "LABEL" ? labels : uuids;
          auto found = tags.find(m.source);
          if ((std::string(tag) != "LABEL" && std::string(tag) != "UUID") || found == tags.end()) return std::nullopt;
          return found->second;
        });
  }
  ScopedMountTable(const ScopedMountTable&) = delete;
  ScopedMountTable& operator=(const ScopedMountTable&) = delete;
  ~ScopedMountTable() {
    platform::MountTable::setTextSource(std::move(previousText_));
    platform::MountTable::setTagLookup(std::move(previousLookup_));
  }

  // One line of the table. Devices are numbers no real disk has, so every path is placed
  // by the longest mount point that holds it.
  static std::string line(int id, const std::string& mountPoint, const std::string& fsType, const std::string& source,
                          const std::string& root = "/", const std::string& options = "rw,relatime") {
    std::string escaped;
    for (char c : mountPoint) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    return std::to_string(id) + " 1 4090:" + std::to_string(id) + " " + root + " " + escaped + " " + options + " - " +
           fsType + " " + source + " rw\n";
  }

 private:
  platform::MountTable::TextSource previousText_;
  platform::MountTable::TagLookup previousLookup_;
};

}  // namespace librarytest
