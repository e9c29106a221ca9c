// Smart albums end to end: stored queries (keyed archives in the album rows) read by the
// album, translated and evaluated, against plain SQL written by hand over the same file.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "library/model/WZAlbum.h"
#include "platform/KeyedArchiver.h"
#include "query/QueryTestSupport.h"
#include "query/StoredQueryTestSupport.h"
#include "store/VxUuidModel.h"

namespace {

using platform::Ref;
using platform::Value;
using querytest::criterionEntry;
using querytest::filterEntry;

// The ids the statement answers on the library file, ascending.
std::vector<uint64_t> idsBySql(const std::string& library, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<uint64_t> out;
  if (sqlite3_open_v2((library + "/Database/Library.tsdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) out.push_back(static_cast<uint64_t>(sqlite3_column_int64(st, 0)));
    } else {
      ADD_FAILURE() << sqlite3_errmsg(db) << ": " << sql;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SmartAlbums, AnswerWhatPlainSqlAnswers) {
  // Versions of the rated library (ids 1-9; 8 is an original) gain image dates and keywords.
  querytest::RatedLibrary lib({.minorVersion = 92});
  auto& b = lib.builder();
  b.addRow("WZFolder", {{"modelId", 1}, {"uuid", "LibraryFolder"}, {"folderPath", "1/"}, {"folderType", 1}});
  b.addRow("WZKeyword", {{"modelId", 1}, {"uuid", "K1"}, {"name", "sea"}});
  for (int64_t v : {2, 5}) b.addRow("WZKeywordForVersion", {{"keywordId", 1}, {"versionId", v}});
  b.addRow("WZVersion",
           {{"modelId", 20}, {"name", "IMG_20"}, {"masterUuid", "M20"}, {"imageDate", platform::Date(5000)}});
  b.addRow("WZVersion",
           {{"modelId", 21}, {"name", "IMG_21"}, {"masterUuid", "M21"}, {"imageDate", platform::Date(100)}});
  struct Album {
    const char* name;
    Value stored;
    std::string sql;  // the versions it shows, by hand
  };
  const std::string visible = "select modelId from WZVersion where isOriginal = 0";
  const std::vector<Album> albums = {
      {"rated 3 or more", filterEntry({criterionEntry(5, "basicProperties.MainRating", 8, Value(3))}),
       visible + " and mainRating >= 3"},
      {"flagged", filterEntry({criterionEntry(22, "isFlagged", 5, Value(1))}), visible + " and isFlagged = 1"},
      {"flagged or hidden",
       filterEntry({criterionEntry(22, "isFlagged", 5, Value(1)), criterionEntry(58, "isHidden", 5, Value(1))}),
       visible + " and (isFlagged = 1 or isHidden = 1)"},
      {"rated 3 or more with a keyword",
       filterEntry({criterionEntry(5, "basicProperties.MainRating", 8, Value(3)), filterEntry({}, 4, 48)}, 1, 1),
       visible + " and mainRating >= 3 and modelId in (select versionId from WZKeywordForVersion)"},
      {"taken after a date",
       filterEntry({criterionEntry(6, "exifProperties.ImageDate", 16, Value(platform::Date(1000)))}),
       visible + " and imageDate > 1000"},
      {"any text", filterEntry({criterionEntry(11, "properties.any", 23, Value("sea"))}),
       visible + " and modelId in (select versionId from WZKeywordForVersion where keywordId in (select modelId from "
                 "WZKeyword where name like '%sea%'))"},
      {"not rated 3 or more", filterEntry({criterionEntry(5, "basicProperties.MainRating", 8, Value(3))}, 1, 16),
       visible + " and mainRating < 3"},
  };
  int64_t id = 100;
  for (const Album& a : albums) {
    std::optional<platform::Bytes> data = platform::KeyedArchiver::archivedDataWithRootObject(a.stored);
    ASSERT_TRUE(data) << a.name;
    b.addRow("WZAlbum", {{"modelId", id},
                         {"uuid", "album" + std::to_string(id)},
                         {"name", a.name},
                         {"albumSubclass", 2},
                         {"albumType", 1},
                         {"folderUuid", "LibraryFolder"},
                         {"queryFolderUuid", "LibraryFolder"},
                         {"queryData", Value::data(*data)}});
    ++id;
  }
  Ref<QZN::WZDatabase> db = lib.open();
  ASSERT_TRUE(db);
  id = 100;
  for (const Album& a : albums) {
    auto album = platform::refCast<QZN::WZAlbum>(JVMB_QUILLA::VxUuidModel::modelForUuidFromDatabase(
        QZN::WZAlbum::staticClass(), Value("album" + std::to_string(id++)), db.get()));
    ASSERT_TRUE(album) << a.name;
    std::vector<uint64_t> expected = idsBySql(lib.folder().path(), a.sql);
    EXPECT_FALSE(expected.empty()) << a.name;  // each album shows some versions and not others
    EXPECT_EQ(querytest::ids(album->versionIdsViaSqlRestrictedToIds(nullptr)), expected) << a.name;
  }
}

}  // namespace
