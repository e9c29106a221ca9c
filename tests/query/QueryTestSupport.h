#pragma once
// Fixtures of the query tests: a small library of versions rated -1 to 5 (one original, one
// with the placeholder master, two flagged, one hidden), written by the fixture builder and
// opened through the library database with the query layer registered, read-only unless a
// test writes.
//
//   querytest::RatedLibrary lib({.minorVersion = 92});
//   Ref<QZN::WZDatabase> db = lib.open();

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "query/QueryClasses.h"
#include "store/VxRidList.h"
#include "tools/fixture/LibraryFixture.h"

namespace querytest {

using platform::makeRef;
using platform::Ref;
using platform::Value;

// The open options of the plug-in: read-only.
inline constexpr JVMB_QUILLA::VxDatabaseOptions kReadOnly = 0x30;
inline constexpr JVMB_QUILLA::VxDatabaseOptions kWritable = 0x20;

// The ids of a list, ascending; empty for nil.
inline std::vector<uint64_t> ids(const JVMB_QUILLA::VxRidList* list) {
  std::vector<uint64_t> out;
  if (!list) return out;
  for (const Value& v : list->asArrayOfNumbers()) out.push_back(v.unsignedLongLongValue());
  std::sort(out.begin(), out.end());
  return out;
}
inline std::vector<uint64_t> ids(const Ref<JVMB_QUILLA::VxRidList>& list) { return ids(list.get()); }

inline Ref<JVMB_QUILLA::VxRidList> listOf(std::initializer_list<uint64_t> members) {
  auto list = makeRef<JVMB_QUILLA::VxRidList>();
  for (uint64_t id : members) list->setRid(id);
  return list;
}

// One version row of the fixture.
struct VersionRow {
  int64_t id;
  int64_t rating;
  bool original = false;
  bool blankMaster = false;
  bool flagged = false;
  bool hidden = false;
};

// Ids 1..7 rated -1..5; 8 an original (rated 5); 9 rated 2 with the placeholder master;
// 3 and 6 flagged; 4 hidden.
inline std::vector<VersionRow> standardVersions() {
  return {{1, -1},
          {2, 0, false, false, false, false},
          {3, 1, false, false, true},
          {4, 2, false, false, false, true},
          {5, 3},
          {6, 4, false, false, true},
          {7, 5},
          {8, 5, true},
          {9, 2, false, true}};
}

// A library folder of the versions, written on construction.
class RatedLibrary {
 public:
  explicit RatedLibrary(libraryfixture::Options options, std::vector<VersionRow> versions = standardVersions())
      : builder_(options) {
    QZN::registerQueryClasses();
    for (const VersionRow& v : versions) {
      builder_.addRow("WZVersion",
                      {{"modelId", v.id},
                       {"name", "IMG_" + std::to_string(v.id)},
                       {"mainRating", v.rating},
                       {"isOriginal", v.original},
                       {"isFlagged", v.flagged},
                       {"isHidden", v.hidden},
                       {"masterUuid", v.blankMaster ? Value("blankMaster") : Value("M" + std::to_string(v.id))}});
    }
  }
  libraryfixture::LibraryBuilder& builder() { return builder_; }
  const librarytest::LibraryFolder& folder() const { return folder_; }

  // Writes the folder (once) and opens a library database on it.
  Ref<QZN::WZDatabase> open(JVMB_QUILLA::VxDatabaseOptions options = kReadOnly) {
    if (!written_) {
      written_ = true;
      if (!folder_.write(builder_)) return nullptr;
    }
    auto db = makeRef<QZN::WZDatabase>(folder_.path());
    if (!db->openDatabaseWithOptions(options)) {
      ADD_FAILURE() << "the library did not open";
      return nullptr;
    }
    return db;
  }

 private:
  libraryfixture::LibraryBuilder builder_;
  librarytest::LibraryFolder folder_;
  bool written_ = false;
};

// The bytes of every file of the library's "Database" folder, by name.
inline std::map<std::string, std::string> databaseFiles(const librarytest::LibraryFolder& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder.path() + "/Database")) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// Statements that change a file, among traced statements.
inline std::vector<std::string> writes(const std::vector<std::string>& statements) {
  std::vector<std::string> out;
  for (const std::string& s : statements) {
    std::string head = s.substr(0, s.find_first_of(" \n"));
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head == "insert" || head == "update" || head == "delete" || head == "replace" || head == "create" ||
        head == "drop")
      out.push_back(s);
  }
  return out;
}

}  // namespace querytest
