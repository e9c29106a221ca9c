// The table classes of the library file over fixture libraries: the schema they declare
// against the file's, columns and row-id indexes by schema minor version, the flags,
// derived fields and filters of each table, and every loaded column reaching its own field.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "library/entities/LibraryFileTablesTestSupport.h"
#include "library/entities/WZSchemaChanges.h"
#include "sql/VxKResultSet.h"
#include "store/VxFieldDef.h"
#include "store/VxModelFilter.h"
#include "store/VxRidIndex.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidList.h"

namespace {

using namespace JVMB_QUILLA;
using namespace QZN;
using libraryfixture::DbFile;
using libraryfixture::Row;
using librarytest::LibraryFolder;
using librarytest::TestLibraryDatabase;
using platform::Date;
using platform::Ref;
using platform::Value;

// These tables drive the loops of the tests below. The row-id-index tables are left out and found
// by their name ending instead. The list holds the same tables as `libraryFileTables()`; a table
// class added there is not looped over until its name is added here too.
const char* const kTables[] = {
    WZAlbumTableName,          WZAlbumVersionTableName, WZCustomSortOrderTableName,   WZFolderTableName,
    WZImportGroupTableName,    WZKeywordTableName,      WZKeywordForVersionTableName, WZMasterTableName,
    WZStackContentTableName,   WZStackStateTableName,   WZVersionTableName,           WZVolumeTableName,
    WZPlaceForVersionTableName};

// The library database of the folder, with every table class of the library file; a
// writable one made in an empty folder creates the tables.
Ref<TestLibraryDatabase> openLibrary(const LibraryFolder& folder, int64_t minor, bool readOnly = true) {
  // SQLite creates a missing file but not a missing directory, so the directory has to exist
  // before a writable open.
  if (!readOnly) std::filesystem::create_directories(folder.path() + "/Database");
  auto db = platform::makeRef<TestLibraryDatabase>(folder.path(), minor, librarytest::libraryFileTables());
  // A fatal assertion can't stand in a function that returns a value, so a failed open is recorded
  // and the database is returned all the same.
  EXPECT_TRUE(db->openDatabaseWithOptions(readOnly ? kOpenReadOnly : 0));
  return db;
}

// Writes a library file of schema minor version `minor` holding `rows` (table, row).
bool writeLibrary(const LibraryFolder& folder, int64_t minor, const std::vector<std::pair<std::string, Row>>& rows,
                  bool reorderedColumns = false) {
  libraryfixture::Options options;
  options.minorVersion = minor;
  options.reorderedColumns = reorderedColumns;
  // Only the library file is built; the tests here need no other database file.
  options.files = {DbFile::Library};
  libraryfixture::LibraryBuilder builder(options);
  // A row the builder refuses is recorded as a failure without stopping the loop, so the file is
  // still written with the remaining rows. The returned value tells only whether the write
  // succeeded.
  for (const auto& [table, row] : rows)
    if (!builder.addRow(table, row)) ADD_FAILURE() << builder.error();
  return folder.write(builder);
}

// A table as a file holds it: its columns with their declared types, its indexes by name.
struct FileTable {
  // A vector, because column order is part of what the tests compare.
  std::vector<std::pair<std::string, std::string>> columns;
  // Index names only, in a set: the order in which the indexes were created doesn't count.
  std::set<std::string> indexes;
  bool operator==(const FileTable&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints columns and
// indexes instead of raw bytes.
void PrintTo(const FileTable& t, std::ostream* os) {
  for (const auto& [name, type] : t.columns) *os << name << " " << type << ", ";
  for (const std::string& index : t.indexes) *os << "[" << index << "] ";
}

// Reads one table's shape out of SQLite's own catalogue. A failed query or an absent table leaves
// the lists empty and reports nothing here, so the caller's comparison has to show the difference.
FileTable fileTable(VxKDatabaseManager* db, const std::string& table) {
  FileTable t;
  auto rs = db->query("select name, type from pragma_table_info(?)", table);
  while (rs && rs->next())
    t.columns.emplace_back(rs->stringForColumnIndex(0).value_or(""), rs->stringForColumnIndex(1).value_or(""));
  if (rs) rs->close();
  // SQLite stores a null `sql` for the indexes it makes itself for UNIQUE and PRIMARY KEY
  // constraints, so this condition keeps just the ones made by a CREATE INDEX statement.
  rs = db->query("select name from sqlite_master where type='index' and tbl_name=? and sql is not null", table);
  while (rs && rs->next()) t.indexes.insert(rs->stringForColumnIndex(0).value_or(""));
  if (rs) rs->close();
  return t;
}

// Picks the row-id-index tables by name ending, so a new one is compared without being listed
// anywhere.
std::set<std::string> ridIndexTablesOf(VxKDatabaseManager* db) {
  std::set<std::string> tables;
  for (const std::string& t : storetest::schemaNames(db, "table"))
    if (t.ends_with("_RidIndexes")) tables.insert(t);
  return tables;
}

// Reads the whole file so that two states of it can be compared byte for byte. Binary mode
// prevents newline translation; a file that can't be opened gives an empty string.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The schema a writable library database creates from the declarations is the library
// file's, table by table (columns, types, indexes), with the row-id-index tables from 92;
// and each entity's columns are those of the file, in order.
TEST(LibraryFileTables, TheDeclaredSchemaIsTheFilesSchema) {
  // One version on each side of 92, so the schema is compared both without and with the
  // row-id-index tables.
  for (int64_t minor : {89, 93}) {
    SCOPED_TRACE(minor);
    // Two separate folders: in the first the table classes create the file, in the second the
    // fixture builder does. Neither side sees the other's schema before the comparison.
    LibraryFolder created, fixture;
    auto made = openLibrary(created, minor, false);
    ASSERT_TRUE(writeLibrary(fixture, minor, {}));
    auto file = openLibrary(fixture, minor);
    VxKDatabaseManager* createdFile = made->connection("Library.tsdb").get();
    VxKDatabaseManager* fixtureFile = file->connection("Library.tsdb").get();
    for (const char* table : kTables) {
      SCOPED_TRACE(table);
      FileTable expected = fileTable(fixtureFile, table);
      EXPECT_EQ(fileTable(createdFile, table), expected);
      std::vector<std::string> names;
      for (const auto& column : expected.columns) names.push_back(column.first);
      // Both sides are ordered lists, so a column declared in the wrong place fails even when the
      // sets of names agree.
      EXPECT_EQ(file->entityForTable(table)->fieldNames(), names);
    }
    std::set<std::string> ridTables = ridIndexTablesOf(fixtureFile);
    // Comparing the name sets first catches a table that only the created file has; the loop after
    // it takes its names from the fixture and would miss it.
    EXPECT_EQ(ridIndexTablesOf(createdFile), ridTables);
    for (const std::string& table : ridTables) EXPECT_EQ(fileTable(createdFile, table), fileTable(fixtureFile, table));
  }
}

// One file of minor version 93 is opened under several lower versions. The version given to the
// database, not the file's content, decides which columns and indexes the entities declare, so
// each threshold can be tested on the same data.
TEST(LibraryFileTables, ColumnsAndRowIdIndexesFollowTheMinorVersion) {
  LibraryFolder folder;
  ASSERT_TRUE(writeLibrary(folder, 93, {}));
  struct RidTable {
    const char* table;
    const char* ridTable;
    // The column whose values the index hands back. It is the model id for masters and versions,
    // but `versionId` for album versions.
    const char* returnsIdColumn;
    // True for album versions, where the same version id may stand in several rows, one for each
    // album holding it.
    bool allowsDuplicateIds;
    // The columns that must have a row-id index once the minor version reaches 92.
    std::vector<std::string> indexed;
  };
  const RidTable ridTables[] = {
      {WZAlbumVersionTableName, WZAlbumVersion_RidIndexesTableName, "versionId", true, {"albumId"}},
      {WZMasterTableName,
       WZMaster_RidIndexesTableName,
       VxModelId,
       false,
       {"projectUuid", "fileVolumeUuid", "type", "fileIsReference", "isTrulyRaw", "isMissing", "hasAttachments",
        "hasNotes", "isInTrash", "faceDetectionState"}},
      {WZVersionTableName,
       WZVersion_RidIndexesTableName,
       VxModelId,
       false,
       {"projectUuid", "isFlagged", "isOriginal", "isInTrash"}},
  };
  // 89 lies below both thresholds, 91 has the columns added at 90 but not yet the indexes, and 92
  // has both.
  for (int64_t minor : {89, 91, 92}) {
    SCOPED_TRACE(minor);
    auto db = openLibrary(folder, minor);
    auto versions = db->entityForTable(WZVersionTableName);
    auto keywords = db->entityForTable(WZKeywordTableName);
    // The field list is kept in a local so that both iterators come from the same vector.
    auto selects = [](const Ref<VxEntity>& e, const std::string& column) {
      std::vector<std::string> loaded = e->autoLoadFields();
      return std::find(loaded.begin(), loaded.end(), column) != loaded.end();
    };
    EXPECT_EQ(selects(versions, "masterId"), minor >= 90);
    EXPECT_EQ(selects(keywords, "shortcut"), minor >= 90);
    // Later columns keep their order, whatever the minor version.
    EXPECT_TRUE(selects(versions, "rawMasterUuid"));
    for (const RidTable& r : ridTables) {
      SCOPED_TRACE(r.table);
      Ref<VxEntity> entity = db->entityForTable(r.table);
      Ref<VxRidIndexEntity> rid = entity->ridIndexEntity();
      // Checked in both directions: below 92 an entity that has a row-id-index entity fails too.
      ASSERT_EQ(static_cast<bool>(rid), minor >= 92);
      if (rid) {
        EXPECT_EQ(rid->tableName(), r.ridTable);
        EXPECT_EQ(rid->returnsIdColumn(), r.returnsIdColumn);
        EXPECT_EQ(rid->allowsDuplicateIds(), r.allowsDuplicateIds);
      }
      // The same columns are asked for at each version; below 92 the lookup must come back empty
      // rather than give an index without a table behind it.
      for (const std::string& column : r.indexed)
        EXPECT_EQ(static_cast<bool>(entity->ridIndexForFieldName(column)), minor >= 92) << column;
    }
    // A plain column index is no row-id index; the other tables keep none.
    EXPECT_FALSE(versions->ridIndexForFieldName("isHidden"));
    for (const char* table : kTables) {
      std::string t = table;
      // These are the tables of `ridTables` above; the two places must change together.
      bool hasRid = t == WZAlbumVersionTableName || t == WZMasterTableName || t == WZVersionTableName;
      if (!hasRid) {
        EXPECT_FALSE(db->entityForTable(t)->ridIndexEntity()) << t;
      }
    }
  }
}

// The album-version index answers, for an album id, the ids of the versions in it; one
// version stands in the lists of several albums.
TEST(LibraryFileTables, TheAlbumMemberIndexListsVersionIdsPerAlbum) {
  LibraryFolder folder;
  // Version 11 is in both albums and version 10 only in the first, so the two expected lists
  // differ and one of them overlaps the other.
  ASSERT_TRUE(writeLibrary(folder, 93,
                           {{WZAlbumVersionTableName, {{"versionId", 10}, {"albumId", 1}}},
                            {WZAlbumVersionTableName, {{"versionId", 11}, {"albumId", 1}}},
                            {WZAlbumVersionTableName, {{"versionId", 11}, {"albumId", 2}}}}));
  auto db = openLibrary(folder, 93);
  Ref<VxRidIndex> members = db->entityForTable(WZAlbumVersionTableName)->ridIndexForFieldName("albumId");
  ASSERT_TRUE(members);
  struct Case {
    int64_t album;
    std::set<uint64_t> versions;
  };
  for (const Case& c : {Case{1, {10, 11}}, Case{2, {11}}}) {
    SCOPED_TRACE(c.album);
    Ref<VxRidList> ids = members->indexForValue(Value(c.album));
    ASSERT_TRUE(ids);
    std::set<uint64_t> got;
    // Ids 1 and 2 are the album ids. Probing them shows an index that answers the looked-up column
    // instead of `versionId`.
    for (uint64_t id : {1, 2, 3, 10, 11})
      if (ids->isSet(id)) got.insert(id);
    EXPECT_EQ(got, c.versions);
  }
}

// Compares each entity with a row of expected settings, and checks that looking it up by table and
// by record class leads to the same entity.
TEST(LibraryFileTables, EachTableHasItsFlags) {
  struct Case {
    const char* table;
    const platform::Class* modelClass;
    bool hasInfoDictionary;
    bool canFlushModels;
    uint64_t flushModelCount;
    bool canCreateModels;
  };
  // The flags vary independently: a table that can't flush still reports the default flush count,
  // and only albums have a count of their own, 2. The three tables that can't create models are
  // also the ones the column test further down skips.
  const Case cases[] = {
      {WZAlbumTableName, WZAlbum::staticClass(), true, true, 2, true},
      {WZAlbumVersionTableName, WZAlbumVersion::staticClass(), false, false, kDefaultFlushModelCount, false},
      {WZCustomSortOrderTableName, WZCustomSortEntry::staticClass(), false, true, kDefaultFlushModelCount, true},
      {WZFolderTableName, WZFolder::staticClass(), true, false, kDefaultFlushModelCount, true},
      {WZImportGroupTableName, WZImportGroup::staticClass(), false, false, kDefaultFlushModelCount, true},
      {WZKeywordTableName, WZKeyword::staticClass(), false, false, kDefaultFlushModelCount, true},
      {WZKeywordForVersionTableName, WZKeywordForVersion::staticClass(), false, false, kDefaultFlushModelCount, false},
      {WZMasterTableName, WZMaster::staticClass(), true, true, kDefaultFlushModelCount, true},
      {WZStackContentTableName, WZStackEntry::staticClass(), false, true, kDefaultFlushModelCount, true},
      {WZStackStateTableName, WZStackState::staticClass(), false, true, kDefaultFlushModelCount, true},
      {WZVersionTableName, WZVersion::staticClass(), true, true, kDefaultFlushModelCount, true},
      {WZVolumeTableName, WZVolume::staticClass(), true, false, kDefaultFlushModelCount, true},
      {WZPlaceForVersionTableName, WZPlaceForVersion::staticClass(), false, false, kDefaultFlushModelCount, false},
  };
  LibraryFolder folder;
  ASSERT_TRUE(writeLibrary(folder, 93, {}));
  auto db = openLibrary(folder, 93);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    Ref<VxEntity> entity = db->entityForTable(c.table);
    ASSERT_TRUE(entity);
    EXPECT_EQ(db->entityForClass(c.modelClass), entity);
    EXPECT_EQ(entity->modelClass(), c.modelClass);
    EXPECT_EQ(entity->hasInfoDictionary(), c.hasInfoDictionary);
    EXPECT_EQ(entity->canFlushModels(), c.canFlushModels);
    EXPECT_EQ(entity->flushModelCount(), c.flushModelCount);
    EXPECT_EQ(entity->canCreateModels(), c.canCreateModels);
  }
}

TEST(LibraryFileTables, DerivedFieldsSelectOneValueOverTheRows) {
  LibraryFolder folder;
  // The row order is chosen so that the answers can't come from simply taking the first row: the
  // highest version number, 7, and the earliest date, 1000, are in the second row, and the latest
  // date, 9000, is in the third.
  ASSERT_TRUE(writeLibrary(folder, 93,
                           {{WZVersionTableName, {{"versionNumber", 3}, {"imageDate", Date(5000.0)}}},
                            {WZVersionTableName, {{"versionNumber", 7}, {"imageDate", Date(1000.0)}}},
                            {WZVersionTableName, {{"versionNumber", 5}, {"imageDate", Date(9000.0)}}},
                            {WZStackStateTableName, {{"stackUuid", "S1"}, {"albumUuid", "A1"}}}}));
  auto db = openLibrary(folder, 93);
  auto versions = db->entityForTable(WZVersionTableName);
  struct Case {
    Ref<VxEntity> entity;
    const char* expression;
    int32_t type;
    Value value;
  };
  // Turns a date into its seconds since the reference date and passes other values through, so the
  // expected dates can be written as plain numbers, such as 1000.0.
  auto seconds = [](const Value& v) { return v.isDate() ? Value(v.date().timeIntervalSinceReferenceDate()) : v; };
  for (const Case& c :
       {Case{versions, WZMaxVersionNumber, kInteger, Value(7)},
        Case{versions, WZMinImageDate, kTimestamp, Value(1000.0)},
        Case{versions, WZMaxImageDate, kTimestamp, Value(9000.0)},
        Case{db->entityForTable(WZStackStateTableName), WZStackStateStackUuidAlbumUuid, kVarchar, Value("S1#A1")}}) {
    SCOPED_TRACE(c.expression);
    // The expression text itself is the field name under which the derived field is found.
    Ref<VxFieldDef> def = c.entity->fieldDefForField(c.expression);
    ASSERT_TRUE(def);
    EXPECT_EQ(def->fieldType(), c.type);
    EXPECT_TRUE(def->isLazyLoaded());  // never part of a loaded row
    EXPECT_EQ(seconds(c.entity->selectOneObjectWhere(c.expression, "")), c.value);
  }
}

// Each table class registers exactly its own where texts: every one answers a filter, and
// none of another table's texts does.
TEST(LibraryFileTables, EachTableRegistersExactlyItsFilters) {
  // Expected where texts by table. A table of `kTables` without an entry here must answer none of
  // the texts.
  const std::map<std::string, std::vector<std::string>> filters = {
      {WZAlbumTableName,
       {"isInTrash=1 and albumSubclass in (2,3)", "folderUuid in (#?) and albumSubclass=? and isInTrash=0",
        "albumType=?", "folderUuid in (#?) and isInTrash=0 and isHidden=0", "uuid in (#?) and name like ? escape '\\'",
        "folderUuid=? and uuid in (#?)", "isFavorite=1 and isInTrash=0",
        "(isFavorite=1) and isInTrash=0 and isHidden=0", "(uuid in (#?)) and isInTrash=0 and isHidden=0"}},
      {WZFolderTableName,
       {"isInTrash=1", "name=? and isMagic=1",
        "parentFolderUuid=? and isInTrash=? and isHidden=0 and folderPath in (#?)", "isFavorite=1 and isInTrash=0",
        "folderType=2 and isHidden=0 and isMagic=0 and isInTrash=0", "folderType=2 and isMagic=0 and isInTrash=0",
        "uuid in (#?) and name like ? escape '\\'", "(isFavorite=1) and isInTrash=0 and isHidden=0",
        "uuid in (#?) and isInTrash=0 and isHidden=0", "isInTrash=0 and isHidden=0"}},
      {WZKeywordTableName, {"parentId is null", "name=? and parentId is null"}},
      {WZMasterTableName,
       {"projectUuid in (#?)", "projectUuid=?",
        "(fileVolumeUuid in (#?) or fileIsReference=0) and isInTrash=0 and isMissing=0",
        "fileIsReference=0 and isInTrash=0 and isMissing=0", "fileVolumeUuid=?"}},
      {WZVersionTableName,
       {"projectUuid in (#?)", "projectUuid in (#?) and isOriginal=0", "projectUuid in (#?) and isInTrash=0",
        "projectUuid in (#?) and isOriginal=0 and isInTrash=0", "projectUuid=? and isOriginal=0 and isInTrash=0"}},
      {WZVolumeTableName, {"isOffline=?"}},
  };
  // A set, since some texts belong to several tables: "projectUuid in (#?)" is listed for masters
  // and for versions.
  std::set<std::string> every;
  for (const auto& [table, texts] : filters) every.insert(texts.begin(), texts.end());
  LibraryFolder folder;
  ASSERT_TRUE(writeLibrary(folder, 93, {}));
  auto db = openLibrary(folder, 93);
  for (const char* table : kTables) {
    SCOPED_TRACE(table);
    auto own = filters.find(table);
    Ref<VxEntity> entity = db->entityForTable(table);
    // Each table is asked for each text, including those of other tables. The match has to be
    // exact: albums use "(uuid in (#?)) and isInTrash=0 and isHidden=0" while folders use the same
    // condition without the outer parentheses, and neither may answer the other's.
    for (const std::string& text : every) {
      // The end check comes first because a table without an entry has no list to search.
      bool listed =
          own != filters.end() && std::find(own->second.begin(), own->second.end(), text) != own->second.end();
      EXPECT_EQ(static_cast<bool>(entity->entityMemoryFilterForWhere(text)), listed) << text;
    }
  }
}

// ----- rows ---------------------------------------------------------------------------------

// Columns of the record tables that the record keeps no field for (besides lazy blobs).
const std::set<std::string> kColumnsWithoutField = {"showInLibrary", "renderVersion", "adjSeqNum"};
// Indexed by the sentinel row, so there must be at least `kSentinelRows` names.
const char* const kZoneNames[] = {"Europe/Paris", "Asia/Tokyo", "America/New_York", "Australia/Sydney"};
// Four rows give four bits per flag, enough for the first 15 flags of a table to have distinct
// patterns that are each true at least once. A seventeenth flag would repeat the first one's
// pattern.
constexpr int kSentinelRows = 4;

// A value of `def`'s column in sentinel row `r`, distinct from every other column's: texts
// and numbers name the column, the flags of a table spell their position in binary over the
// rows. The version number goes past 32 bits.
Value sentinel(const std::string& table, const VxFieldDef& def, size_t column, int flag, int r) {
  const std::string& name = def.fieldName();
  // Rows count from 0 and ids from 1. The NULL row, with r = 4, therefore gets id 5.
  if (name == VxModelId) return Value(r + 1);
  // A real zone name is used here in place of the generated text, which names no time zone.
  if (table == WZVersionTableName && name == "imageTimeZoneName") return Value(kZoneNames[r]);
  // 2^33 + r cut to 32 bits would leave just r, so a narrowing anywhere on the way shows up as a
  // wrong value.
  if (table == WZVersionTableName && name == "versionNumber") return Value((int64_t{1} << 33) + r);
  // Column 3 in row 2 gives 402. The step of 100 between columns keeps the values apart as long as
  // there are fewer than 100 rows.
  double unique = 100.0 * static_cast<double>(column + 1) + r;
  switch (def.fieldType()) {
    case kVarchar:
      return Value(table + "." + name + "." + std::to_string(r));
    case kBool:
      // Bit r of flag + 1. Flag 4 gives 5, binary 0101, and so reads true, false, true, false over
      // rows 0 to 3.
      return Value((((flag + 1) >> r) & 1) != 0);
    case kTimestamp:
      return Value(Date(1.0e8 + unique));
    case kDecimalAsNumber:
      // A quarter is exact in binary floating point, so equality holds after a round trip, while a
      // conversion to an integer would lose it.
      return Value(unique + 0.25);
    case kDataBlob:
      // The same four bytes for each blob column; the uniqueness of the other sentinels doesn't
      // extend to blobs.
      return Value::data("blob", 4);
    default:
      return Value(static_cast<int64_t>(unique));
  }
}

// Every column of every record table reaches its own field: a row of sentinels per table and
// a row of NULLs, at minor 93 and at 89 (no "masterId", no "shortcut": later columns one place
// earlier), the columns stored in the table's order and in another. The file is not written.
TEST(LibraryFileTables, EveryLoadedColumnReachesItsOwnField) {
  for (int64_t minor : {89, 93}) {
    for (bool reordered : {false, true}) {
      SCOPED_TRACE(testing::Message() << "minor " << minor << (reordered ? ", columns reordered" : ""));
      // The declarations at this minor version, from a library made empty.
      LibraryFolder scratch, folder;
      // This library serves only to supply the field definitions; the rows made from them go into
      // a different folder.
      auto declared = openLibrary(scratch, minor, false);
      std::vector<std::pair<std::string, Row>> rows;
      for (const char* table : kTables) {
        Ref<VxEntity> entity = declared->entityForTable(table);
        if (!entity->canCreateModels()) continue;
        // Rows 1 to kSentinelRows of sentinels, then one of NULLs.
        for (int r = 0; r <= kSentinelRows; ++r) {
          Row row;
          // Restarts for each row so that a given flag column has the same number in all rows;
          // otherwise its bits would not form one pattern.
          int flag = 0;
          const auto& defs = entity->fieldDefs();
          for (size_t i = 0; i < defs.size(); ++i) {
            // The id stays set in the NULL row, because the record is fetched by it later.
            bool null = r == kSentinelRows && defs[i]->fieldName() != VxModelId;
            // In the NULL row `sentinel` is called for the id alone, and the id returns before the
            // zone names are indexed, so r = 4 never reads past their end.
            row.emplace_back(defs[i]->fieldName(), null ? Value() : sentinel(table, *defs[i], i, flag, r));
            if (defs[i]->fieldType() == kBool) ++flag;
          }
          rows.emplace_back(table, row);
        }
      }
      declared->closeDatabase();
      ASSERT_TRUE(writeLibrary(folder, minor, rows, reordered));
      // Taken after the fixture is complete and before the library opens it.
      std::string before = fileBytes(folder.databaseFile("Library.tsdb"));

      auto db = openLibrary(folder, minor);
      for (const auto& [table, row] : rows) {
        Ref<VxEntity> entity = db->entityForTable(table);
        // Relies on the model id being the first declared column of each table, since the rows
        // were built in declaration order.
        int64_t id = row.front().second.longLongValue();
        SCOPED_TRACE(testing::Message() << table << " row " << id);
        Ref<VxModel> record = entity->modelForId(Value(id));
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->isPersisted());
        // Row r has id r + 1, so the row of NULLs, r = 4, is the one with id 5.
        bool nullRow = id == kSentinelRows + 1;
        for (const auto& [column, stored] : row) {
          // Getters are looked up by column name, so the test needs no list of fields for each
          // record class.
          const platform::Class::Getter* getter = record->getClass()->getter(column);
          Ref<VxFieldDef> def = entity->fieldDefForField(column);
          // Columns that are not loaded with the row, or that the record ignores, must have no
          // getter, and their stored values are not compared. The id column is exempt from that
          // expectation.
          if (def->isLazyLoaded() || kColumnsWithoutField.count(column)) {
            EXPECT_FALSE(getter && column != VxModelId) << column << " has a getter";
            continue;
          }
          ASSERT_TRUE(getter) << column;
          Value got = getter->fn(*record);
          if (nullRow && column != VxModelId) {
            // Zero is accepted beside nil because a plain number or flag field has no way to hold
            // a missing value.
            EXPECT_TRUE(got.isNil() || got == Value(0)) << column << " reads " << got.description();
          } else {
            EXPECT_TRUE(got == stored) << column << " reads " << got.description() << ", stored "
                                       << stored.description();
          }
        }
      }
      db->closeDatabase();
      // Compared after closing, so that anything written during the close would show as well.
      EXPECT_EQ(fileBytes(folder.databaseFile("Library.tsdb")), before);
    }
  }
}

// A library of minor 89 opened as 92: the version and keyword tables lack a declared column,
// so their queries fail and answer nothing; the other tables still load.
TEST(LibraryFileTables, ATableLackingADeclaredColumnAnswersNothing) {
  LibraryFolder folder;
  // Each table gets a row with id 1, so an empty answer can't be explained by a missing row.
  ASSERT_TRUE(writeLibrary(folder, 89,
                           {{WZVersionTableName, {{"modelId", 1}, {"name", "IMG_1"}}},
                            {WZKeywordTableName, {{"modelId", 1}, {"name", "Travel"}}},
                            {WZAlbumTableName, {{"modelId", 1}, {"name", "Trip"}}}}));
  // The reverse of the earlier tests that open a newer file under a lower version: here the
  // declarations ask for columns the file doesn't have.
  auto db = openLibrary(folder, 92);
  for (const char* table : {WZVersionTableName, WZKeywordTableName}) {
    SCOPED_TRACE(table);
    Ref<VxEntity> entity = db->entityForTable(table);
    EXPECT_FALSE(entity->modelsWhere(""));
    EXPECT_FALSE(entity->modelForId(Value(1)));
    EXPECT_FALSE(entity->anyModelWhere("name=?", "IMG_1"));
    // A failed load must not leave a partly filled record in the cache.
    EXPECT_EQ(entity->cachedModelCount(), 0u);
  }
  EXPECT_TRUE(db->entityForTable(WZAlbumTableName)->modelForId(Value(1)));
}

// ----- albums -------------------------------------------------------------------------------

TEST(LibraryFileTables, AlbumsShareSortKeyPathsSkipBlobsAndFlushTwoPerPass) {
  constexpr int kAlbums = 6;
  std::vector<std::pair<std::string, Row>> rows;
  for (int i = 1; i <= kAlbums; ++i)
    rows.push_back({WZAlbumTableName,
                    {{"modelId", i},
                     {"sortKeyPath", std::string("basicProperties.ImageDate")},
                     {"filterData", Value::data("f", 1)},
                     {"viewData", Value::data("v", 1)}}});
  LibraryFolder folder;
  ASSERT_TRUE(writeLibrary(folder, 93, rows));
  auto db = openLibrary(folder, 93);
  Ref<VxEntity> albums = db->entityForTable(WZAlbumTableName);
  for (const char* blob : {"filterData", "queryData", "viewData", "selectedVersionIds"}) {
    std::vector<std::string> loaded = albums->autoLoadFields();
    EXPECT_EQ(std::find(loaded.begin(), loaded.end(), blob), loaded.end()) << blob;
  }
  {
    // The two references live only in this block, so they are released before flushing begins.
    auto first = refCast<WZAlbum>(albums->modelForId(Value(1)));
    auto second = refCast<WZAlbum>(albums->modelForId(Value(2)));
    ASSERT_TRUE(first && second);
    // Checked first, because two absent texts would also compare equal.
    ASSERT_TRUE(first->sortKeyPath().textIf());
    EXPECT_EQ(first->sortKeyPath().textIf(), second->sortKeyPath().textIf());
  }
  std::optional<JVMB_QUILLA::VxModelSet> all = albums->modelsWhere("");
  ASSERT_TRUE(all);
  ASSERT_EQ(albums->cachedModelCount(), static_cast<uint64_t>(kAlbums));
  // An album never leaves the cache; a flush that reaches it drops its manual order, which
  // then no longer points back at it. Each pass examines two albums: the first turn only
  // marks them as not recently used.
  std::vector<Ref<QZN::WZCustomSortOrder>> orders;
  // Asking each album for its manual order attaches one to it. The vector keeps these orders
  // alive, so they can still be examined after an album has let go of them.
  for (const auto& m : *all) orders.push_back(refCast<WZAlbum>(m)->customSortOrder());
  // Releases the test's references to the albums before the first flush.
  all.reset();
  // Counts the orders that still have a change observer, which is how an order points back at its
  // album.
  auto held = [&] {
    return static_cast<uint64_t>(std::count_if(
        orders.begin(), orders.end(), [](const auto& order) { return !order->changeObserversForTesting().empty(); }));
  };
  // Despite the name, this is the number of orders still attached, not of cached albums.
  uint64_t cached = held();
  // Six albums at two per pass need three passes for a full turn and six for two turns. The limit
  // of 24 leaves room to spare and keeps the loop from running forever if nothing is dropped.
  for (int pass = 0; pass < 4 * kAlbums && cached > 0; ++pass) {
    albums->flushModels();
    uint64_t now = held();
    // The counts are unsigned, so a rise would wrap to a huge difference and fail here too.
    EXPECT_LE(cached - now, 2u);
    cached = now;
  }
  // The loop can also end at its limit, so reaching zero has to be checked separately.
  EXPECT_EQ(cached, 0u);
  EXPECT_EQ(albums->cachedModelCount(), static_cast<uint64_t>(kAlbums));
}

}  // namespace
