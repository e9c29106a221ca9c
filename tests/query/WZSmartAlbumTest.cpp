// Smart albums end to end: stored queries (keyed archives in the album rows) read by the
// album, translated and evaluated, against plain SQL written by hand over the same file.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library/model/WZAlbum.h"
#include "platform/KeyedArchiver.h"
#include "query/QueryTestSupport.h"
#include "query/StoredQueryTestSupport.h"
#include "query/WZRatingIndex.h"
#include "store/VxUuidModel.h"

namespace {

using platform::Ref;
using platform::Value;
using querytest::criterionEntry;
using querytest::filterEntry;

// The ids the statement answers on the library file (the properties and faces files attached,
// so their tables are named bare), ascending.
std::vector<uint64_t> idsBySql(const std::string& library, const std::string& sql) {
  // The handle starts null so that the close at the end has a defined argument whatever the open
  // does: SQLite may hand back a handle even when opening fails, and closing a null one does
  // nothing.
  sqlite3* db = nullptr;
  std::vector<uint64_t> out;
  const std::string folder = library + "/Database/";
  // Opened read-only, so the check can't change the file that the album under test is reading. A
  // failed open records no failure here and answers an empty list, which the caller's check for a
  // non-empty expectation then reports.
  if (sqlite3_open_v2((folder + "Library.tsdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    for (const char* file : {"Properties.tsdb", "Faces.db"}) {
      // The schema name is the file name, quoted because it holds a dot, as in "Faces.db". SQLite
      // looks a bare table name up in the main file first and then in the attached ones, so
      // statements need no prefix.
      std::string attach = "attach database '" + folder + file + "' as \"" + file + "\"";
      if (sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db);
    }
    sqlite3_stmt* st = nullptr;
    // A statement that doesn't compile leaves st null, which sqlite3_finalize accepts, so both
    // branches share the cleanup below.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) out.push_back(static_cast<uint64_t>(sqlite3_column_int64(st, 0)));
    } else {
      ADD_FAILURE() << sqlite3_errmsg(db) << ": " << sql;
    }
    // Finalizing must come before the close: sqlite3_close refuses a connection that still has an
    // open statement.
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  // The statements carry no "order by", so SQLite may answer the rows in whatever order its plan
  // gives. The vectors are later compared element by element, which needs one fixed order.
  std::sort(out.begin(), out.end());
  return out;
}

// One case: the same question asked twice, as a stored query for the album to read and as SQL for
// SQLite. The name becomes the album's name and labels the failures of its case.
struct Album {
  const char* name;
  // The root object of the query as a plain value; it is archived only when the album row is
  // written.
  Value stored;
  std::string sql;  // the versions it shows, by hand
};

// Writes each album (a smart album in the library folder, its stored query archived) into the
// library, opens it and checks each album shows the versions its hand-written SQL answers:
// with no limit, or, with `shownOnly`, limited as the host limits it, to the versions shown
// (originals left out).
void expectAlbumsAnswerSql(querytest::RatedLibrary& lib, const std::vector<Album>& albums, bool shownOnly = false) {
  auto& b = lib.builder();
  // Album ids count up from 100 and the uuid is built from the id, so the first album is
  // "album100" and the second "album101". The second loop derives the same uuids again instead of
  // keeping a list.
  int64_t id = 100;
  for (const Album& a : albums) {
    std::optional<platform::Bytes> data = platform::KeyedArchiver::archivedDataWithRootObject(a.stored);
    // A fatal assertion leaves only this function. A query that can't be archived therefore ends
    // the run before the database is opened, and no album is checked.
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
  // All the album rows are in place before the library is opened, so the opened database finds the
  // complete set.
  Ref<QZN::WZDatabase> db = lib.open();
  ASSERT_TRUE(db);
  // The list is held here for the whole loop below, because the albums get only a raw pointer to
  // it. Without `shownOnly` that pointer is null, which stands for no limit.
  Ref<JVMB_QUILLA::VxRidList> shown = shownOnly ? db->ratingIndex()->allVersionIds() : nullptr;
  id = 100;
  for (const Album& a : albums) {
    // The post-increment steps the id as the uuid is built, so this loop must walk the albums in
    // the same order as the writing loop; otherwise an album would be checked against the SQL of
    // another.
    auto album = platform::refCast<QZN::WZAlbum>(JVMB_QUILLA::VxUuidModel::modelForUuidFromDatabase(
        QZN::WZAlbum::staticClass(), Value("album" + std::to_string(id++)), db.get()));
    ASSERT_TRUE(album) << a.name;
    // The expectation comes over a separate SQLite connection, so it shares neither the
    // translation nor the evaluation code with the album's answer.
    std::vector<uint64_t> expected = idsBySql(lib.folder().path(), a.sql);
    // Without this check an album that answers nothing would pass whenever its SQL also answered
    // nothing, for instance because the fixture has no fitting row.
    EXPECT_FALSE(expected.empty()) << a.name;  // each album shows some versions and not others
    EXPECT_EQ(querytest::ids(album->versionIdsViaSqlRestrictedToIds(shown.get())), expected) << a.name;
  }
}

TEST(SmartAlbums, AnswerWhatPlainSqlAnswers) {
  // Versions of the rated library (ids 1-9; 8 is an original) gain image dates and keywords.
  querytest::RatedLibrary lib({.minorVersion = 92});
  auto& b = lib.builder();
  // The album rows name this folder in both folderUuid and queryFolderUuid, so its uuid has to be
  // exactly "LibraryFolder".
  b.addRow("WZFolder", {{"modelId", 1}, {"uuid", "LibraryFolder"}, {"folderPath", "1/"}, {"folderType", 1}});
  b.addRow("WZKeyword", {{"modelId", 1}, {"uuid", "K1"}, {"name", "sea"}});
  // Keyword 1, "sea", goes on versions 2 and 5. They serve both the album that asks for the
  // presence of a keyword and the one that searches for the text "sea".
  for (int64_t v : {2, 5}) b.addRow("WZKeywordForVersion", {{"keywordId", 1}, {"versionId", v}});
  // The two dates lie on either side of the bound of 1000 used below: version 20 with 5000 is
  // later, version 21 with 100 is earlier.
  b.addRow("WZVersion",
           {{"modelId", 20}, {"name", "IMG_20"}, {"masterUuid", "M20"}, {"imageDate", platform::Date(5000)}});
  b.addRow("WZVersion",
           {{"modelId", 21}, {"name", "IMG_21"}, {"masterUuid", "M21"}, {"imageDate", platform::Date(100)}});
  // Each statement of this test continues this prefix with " and ...", so a condition that
  // contains "or" must bring its own parentheses, or it would let originals back in.
  const std::string visible = "select modelId from WZVersion where isOriginal = 0";
  // The SQL beside each entry shows what the numbers are expected to mean: qualifier 8 is >=, 5 is
  // equality, 16 is "after" and 23 is "contains". A filter without further arguments joins its
  // criteria with "or", the pair 1, 1 joins them with "and", and 1, 16 negates the result. The
  // inner filter with 4, 48 has no criteria of its own and asks for any keyword.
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
  // No limit is passed, so the albums themselves have to leave out the originals, as the prefix of
  // the SQL does.
  expectAlbumsAnswerSql(lib, albums);
}

TEST(SmartAlbums, PlaceAndFaceCriteriaAnswerWhatPlainSqlAnswers) {
  // Places: the city Paris (named "Paris" and "Parigi") in France; versions 1 in both, 2 in
  // France, 5 and 8 (an original, which the host's limit leaves out) in Paris. Persons: Ann (face key 1) on the masters
  // of 3 and, rejected, 6; Bob ("Robert Stone", key 2) on 5; an unnamed face (key 9) on 7 and an ignored one of Bob on
  // 4; the faces of versions by key: 3 and 6 show Ann, 5 Bob.
  querytest::RatedLibrary lib({.minorVersion = 92});
  auto& b = lib.builder();
  b.addRow("WZFolder", {{"modelId", 1}, {"uuid", "LibraryFolder"}, {"folderPath", "1/"}, {"folderType", 1}});
  // The criterion stores the uuid of the place, while the rows that tie versions to places use its
  // row id. The uuid is made up front so that the row and the stored query carry the same one.
  const std::string parisUuid = b.makeUuid();
  int64_t france = b.addRow("WZPlace", {{"defaultName", "France"}, {"type", 1}});
  int64_t paris = b.addRow("WZPlace", {{"uuid", parisUuid}, {"defaultName", "Paris"}, {"type", 16}});
  // Two names for one place make "par" match twice, in "Paris" and "Parigi", since LIKE ignores
  // the case of ASCII letters. A version in Paris must still be answered once.
  b.addRow("WZPlaceName", {{"placeId", paris}, {"language", "en"}, {"description", "Paris"}});
  b.addRow("WZPlaceName", {{"placeId", paris}, {"language", "it"}, {"description", "Parigi"}});
  b.addRow("WZPlaceName", {{"placeId", france}, {"language", "en"}, {"description", "France"}});
  // Version 1 is in both places, so "is not France" has to drop it although Paris alone would fit:
  // the negation applies to the version, not to each of its places.
  for (auto [v, p] :
       std::vector<std::pair<int64_t, int64_t>>{{1, paris}, {1, france}, {2, france}, {5, paris}, {8, paris}})
    b.addRow("WZPlaceForVersion", {{"versionId", v}, {"placeId", p}});
  // Ann and Bob differ in what "rob" can find: only the full name "Robert Stone" holds it, so a
  // search of the short name alone would miss version 5.
  b.addRow("WZFaceName", {{"faceKey", 1}, {"name", "Ann"}, {"fullName", "Ann Lee"}, {"email", "ann@example.org"}});
  b.addRow("WZFaceName", {{"faceKey", 2}, {"name", "Bob"}, {"fullName", "Robert Stone"}});
  b.addRow("WZDetectedFace", {{"masterUuid", "M3"}, {"faceKey", 1}});
  // A rejected face doesn't count for the "faces" criteria, yet version 6 still has a row for key
  // 1 in WZVersionFaceContent. So "person named Ann" answers 3, while "face of Ann" answers 3 and
  // 6.
  b.addRow("WZDetectedFace", {{"masterUuid", "M6"}, {"faceKey", 1}, {"rejected", true}});
  b.addRow("WZDetectedFace", {{"masterUuid", "M5"}, {"faceKey", 2}});
  b.addRow("WZDetectedFace", {{"masterUuid", "M4"}, {"faceKey", 2}, {"ignore", true}});
  // Key 9 has no row in WZFaceName, and that absence is what makes a face unnamed in the SQL
  // below.
  b.addRow("WZDetectedFace", {{"masterUuid", "M7"}, {"faceKey", 9}});
  for (auto [v, k] : std::vector<std::pair<int64_t, int64_t>>{{3, 1}, {6, 1}, {5, 2}})
    b.addRow("WZVersionFaceContent", {{"versionId", v}, {"faceKey", k}, {"isNamed", true}});

  const std::string visible = "select modelId from WZVersion where isOriginal = 0";
  // The text leaves one parenthesis open. Each use adds a list in its own parentheses and one more
  // to close, as in "(" + paId + "))".
  const std::string inPlaces = " modelId in (select versionId from WZPlaceForVersion where placeId in ";
  // This one also ends inside an open parenthesis, so a condition on faceKey can be added before
  // the closing one.
  const std::string withFaces =
      " masterUuid in (select masterUuid from WZDetectedFace where rejected = 0 and ignore = 0";
  const std::string paId = std::to_string(paris);
  // The negations keep versions that have nothing to compare: "not in Paris" also answers versions
  // without a place. "All faces named" needs two conditions, a counted face and no unnamed one, or
  // versions without faces would slip in; of the faces added above that leaves 3 and 5 and drops
  // 7.
  const std::vector<Album> albums = {
      {"place name contains par", filterEntry({criterionEntry(32, "placeName", 23, Value("par"))}),
       visible + " and" + inPlaces + "(select placeId from WZPlaceName where description like '%par%'))"},
      {"place name is not France", filterEntry({criterionEntry(32, "placeName", 26, Value("France"))}),
       visible + " and not" + inPlaces + "(select placeId from WZPlaceName where description like 'France'))"},
      {"with a place name", filterEntry({criterionEntry(32, "placeName", 30)}),
       visible + " and modelId in (select versionId from WZPlaceForVersion)"},
      {"in Paris", filterEntry({criterionEntry(33, "placeUuid", 25, Value(parisUuid))}),
       visible + " and" + inPlaces + "(" + paId + "))"},
      {"not in Paris", filterEntry({criterionEntry(33, "placeUuid", 26, Value(parisUuid))}),
       visible + " and not" + inPlaces + "(" + paId + "))"},
      {"person named Ann", filterEntry({criterionEntry(40, "faces", 25, Value("Ann"))}),
       visible + " and" + withFaces + " and faceKey in (select faceKey from WZFaceName where name like 'Ann'))"},
      {"person contains rob", filterEntry({criterionEntry(40, "faces", 23, Value("rob"))}),
       visible + " and" + withFaces +
           " and faceKey in (select faceKey from WZFaceName where name like '%rob%' or fullName like '%rob%' or "
           "email like '%rob%'))"},
      {"with faces", filterEntry({criterionEntry(40, "faces", 61)}), visible + " and" + withFaces + ")"},
      {"without faces", filterEntry({criterionEntry(40, "faces", 62)}), visible + " and not" + withFaces + ")"},
      {"with unnamed faces", filterEntry({criterionEntry(40, "faces", 60)}),
       visible + " and" + withFaces + " and faceKey not in (select faceKey from WZFaceName))"},
      {"all faces named", filterEntry({criterionEntry(40, "faces", 63)}),
       visible + " and" + withFaces + ") and not" + withFaces +
           " and faceKey not in (select faceKey from WZFaceName))"},
      {"face of Ann", filterEntry({criterionEntry(41, "faceKey", 5, Value(1))}),
       visible + " and modelId in (select versionId from WZVersionFaceContent where faceKey = 1)"},
      {"in Paris with Bob",
       filterEntry({criterionEntry(33, "placeUuid", 25, Value(parisUuid)), criterionEntry(41, "faceKey", 5, Value(2))},
                   1, 1),
       visible + " and" + inPlaces + "(" + paId +
           ")) and modelId in (select versionId from WZVersionFaceContent where faceKey = 2)"},
      {"named France or with Ann",
       filterEntry(
           {criterionEntry(32, "placeName", 25, Value("France")), criterionEntry(40, "faces", 25, Value("Ann"))}),
       visible + " and (" + inPlaces + "(select placeId from WZPlaceName where description like 'France')) or" +
           withFaces + " and faceKey in (select faceKey from WZFaceName where name like 'Ann')))"},
  };
  // With the limit on, the original 8 is left out of the Paris albums although it has a place row.
  expectAlbumsAnswerSql(lib, albums, /*shownOnly=*/true);
}
}  // namespace
