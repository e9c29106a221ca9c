// The table classes of the properties file: the schema they make, the statistics table, and
// the place table with its R-tree side table and the place names.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <limits>
#include <map>
#include <string>

#include "library/entities/PropertiesFileTestSupport.h"
#include "store/VxRTreeIndexEntity.h"

namespace {

using namespace JVMB_QUILLA;
using namespace QZN;
using libraryfixture::Row;
using platform::Ref;
using platform::Value;

// Exercises the table classes of the properties file against files made by the fixture builder.
// Rows go into the inherited builder first, write() stores them in the folder, and open() then
// lays the table classes over that file; rows added after write() would not be in it. The schema
// test compares the tables the classes create with the builder's own, through schemaOf(). The
// place tests follow each place into two tables, its own and the R-tree, which have to agree on
// the ids they hold.
class PropertiesFileTables : public propertiestest::PropertiesFile {};

// Columns (name, type, key) and indexes (name, unique, columns) of a table, as one text.
std::string schemaOf(const std::string& path, const std::string& table) {
  sqlite3* db = nullptr;
  std::string text;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return "unopened";
  // Runs a query and hands its rows to the callback. A query that does not prepare gives no rows,
  // leaving the text as it was. Calls may nest, because each has its own statement: the index loop
  // below queries columns while its outer statement is still open.
  auto each = [&](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return;
    while (sqlite3_step(st) == SQLITE_ROW) row(st);
    sqlite3_finalize(st);
  };
  // SQLite answers a null pointer for NULL, from which no std::string can be made. The text is
  // copied because SQLite's buffer does not outlive the next step.
  auto textAt = [](sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return std::string(t ? reinterpret_cast<const char*>(t) : "");
  };
  // pk is the column's place within the primary key, counted from 1, and 0 for a column outside
  // it.
  each("select name, type, pk from pragma_table_info('" + table + "')", [&](sqlite3_stmt* st) {
    text += textAt(st, 0) + " " + textAt(st, 1) + (sqlite3_column_int(st, 2) ? " key" : "") + "; ";
  });
  // Origin 'c' keeps the indexes made by CREATE INDEX and leaves out those SQLite adds for UNIQUE
  // and PRIMARY KEY. Sorting by name makes the text independent of creation order.
  each("select name, \"unique\" from pragma_index_list('" + table + "') where origin='c' order by name",
       [&](sqlite3_stmt* st) {
         const std::string index = textAt(st, 0);
         text += "index " + index + (sqlite3_column_int(st, 1) ? " unique" : "") + " (";
         // Column order is part of what an index can be used for, so it is kept rather than
         // sorted.
         each("select name from pragma_index_info('" + index + "') order by seqno",
              [&](sqlite3_stmt* column) { text += textAt(column, 0) + ","; });
         text += "); ";
       });
  sqlite3_close(db);
  return text;
}

TEST_F(PropertiesFileTables, TheClassesMakeTheTablesOfTheStoredFile) {
  write();  // the file as libraries hold it
  librarytest::LibraryFolder made;
  // The statement creates no table, so whatever schema is found in this file later came from the
  // table classes.
  ASSERT_TRUE(made.exec(propertiestest::kFile, "select 1"));
  {
    auto db = open(false, &made);  // the writable open makes the schema
    EXPECT_TRUE(places(*db)->createTableIfMissing());
    EXPECT_TRUE(places(*db)->createTableIfMissing());  // both tables there already
  }
  for (const char* table :
       {"WZExifNumberProperty", "WZExifStringProperty", "WZIptcProperty", "WZOtherProperty", "WZStatistic",
        "WZUniqueString", "WZCharacterIndex", "WZPlace", "WZPlace_RTree", "WZPlaceName"}) {
    const std::string expected = schemaOf(folder.databaseFile(propertiestest::kFile), table);
    // An unknown table gives an empty text, and two empty texts would compare equal without
    // proving anything.
    ASSERT_FALSE(expected.empty()) << table;
    EXPECT_EQ(schemaOf(made.databaseFile(propertiestest::kFile), table), expected) << table;
  }
}

TEST_F(PropertiesFileTables, OnAReadOnlyFileThePlaceTableIsCompleteOnlyWithItsRTree) {
  struct Case {
    const char* ddl;
    bool complete;
  };
  // The files differ by the R-tree alone. Nothing can be created on a read-only file, so the
  // answer tells whether both tables are there.
  for (const Case& c : {Case{"create table WZPlace (modelId integer primary key)", false},
                        Case{"create table WZPlace (modelId integer primary key);"
                             "create virtual table WZPlace_RTree using rtree(modelId, minLatitude, maxLatitude,"
                             " minLongitude, maxLongitude)",
                             true}}) {
    librarytest::LibraryFolder file;
    ASSERT_TRUE(file.exec(propertiestest::kFile, c.ddl));
    auto db = open(true, &file);
    EXPECT_EQ(places(*db)->createTableIfMissing(), c.complete) << c.ddl;
  }
}

TEST_F(PropertiesFileTables, StatisticsAreUnsignedIntegersAndZeroWithoutAUsableValue) {
  const Row rows[] = {
      {{"versionId", 1}, {"propertyKey", "Views"}, {"numberProperty", 3.7}},
      {{"versionId", 2}, {"propertyKey", "Views"}, {"numberProperty", -5}},
      {{"versionId", 3}, {"propertyKey", "Views"}, {"numberProperty", Value()}},
      {{"versionId", 1}, {"propertyKey", "Huge"}, {"numberProperty", 1e30}},
      {{"versionId", 4}, {"propertyKey", "Views"}, {"numberProperty", 12}},
  };
  for (const Row& row : rows) ASSERT_TRUE(builder.addRow(WZStatisticTableName, row));
  write();
  auto db = open(true);
  auto statistics = db->entity<WZStatisticEntity>(WZStatisticTableName);
  ASSERT_EQ(db->entityForClass(WZStatisticEntity::staticClass()), statistics);

  struct Case {
    const char* key;
    int versionId;
    uint64_t expected;
  };
  // 3.7 is cut to 3; -5 and NULL give 0, as do version 9 and key "Other", which have no row. 1e30
  // is beyond the 64-bit range of about 1.8e19 and stops at the maximum.
  for (const Case& c :
       {Case{"Views", 1, 3}, Case{"Views", 2, 0}, Case{"Views", 3, 0}, Case{"Views", 4, 12}, Case{"Views", 9, 0},
        Case{"Other", 1, 0}, Case{"Huge", 1, std::numeric_limits<uint64_t>::max()}}) {
    EXPECT_EQ(statistics->statisticForKeyVersionId(c.key, Value(c.versionId)), c.expected)
        << c.key << " " << c.versionId;
  }
  // The bulk form keeps the stored doubles, so 3.7 and -5.0 come back unchanged. Version 3 with
  // its NULL and version 9 without a row get no entry.
  EXPECT_EQ(statistics->statisticsForKeyForVersionIds("Views", Value::array({1, 2, 3, 9})),
            Value::dictionary({{1, 3.7}, {2, -5.0}}));
  EXPECT_EQ(statistics->statisticsForKeyForVersionIds("Views", Value::array()), Value::dictionary());
}

TEST_F(PropertiesFileTables, PlacesLoadTheirBoundsInColumnOrderAndTheRTreeHoldsThemLatitudeFirst) {
  // The four bounds differ, so any swap shows up. They are also exact as 32-bit floats, the form
  // in which an R-tree stores coordinates; a value such as 0.1 would come back rounded. The
  // centroid is the middle of the box, longitude first: (1.5 + 2.25) / 2 = 1.875 and (-3.75 + 4.5)
  // / 2 = 0.375.
  const int64_t city = builder.addRow(WZPlaceTableName, {{"defaultName", "Town"},
                                                         {"type", 16},
                                                         {"isLowest", true},
                                                         {"recordLocator", 42},
                                                         {"geoVersion", 2.5},
                                                         {"minLongitude", 1.5},
                                                         {"maxLongitude", 2.25},
                                                         {"minLatitude", -3.75},
                                                         {"maxLatitude", 4.5},
                                                         {"centroid", "{1.875, 0.375}"},
                                                         {"createDate", 100.5},
                                                         {"modDate", 200.25}});
  ASSERT_TRUE(builder.addRow(WZPlaceNameTableName, {{"placeId", city}, {"language", "en"}, {"description", "Town"}}));
  ASSERT_TRUE(builder.addRow(WZPlaceNameTableName, {{"placeId", city}, {"language", "en"}, {"description", "Burgh"}}));
  write();
  auto db = open(true);
  auto place = platform::refCast<WZPlace>(places(*db)->modelForId(Value(city)));
  ASSERT_TRUE(place);
  const WZPlace::Bounds b = place->bounds();
  EXPECT_EQ(std::vector<double>({b.minLongitude, b.maxLongitude, b.minLatitude, b.maxLatitude}),
            std::vector<double>({1.5, 2.25, -3.75, 4.5}));
  EXPECT_EQ(place->defaultName(), Value("Town"));
  EXPECT_EQ(place->type(), 16);
  EXPECT_TRUE(place->isLowest());
  EXPECT_FALSE(place->userDefined());
  EXPECT_EQ(place->recordLocator(), Value(42));
  EXPECT_EQ(place->geoVersion(), 2.5);
  EXPECT_EQ(place->centroid(), Value("{1.875, 0.375}"));
  EXPECT_EQ(place->createDateAsInterval(), 100.5);
  EXPECT_EQ(place->modDateAsInterval(), 200.25);

  Ref<VxRTreeIndexEntity> rTree = places(*db)->rTreeIndexEntity();
  ASSERT_TRUE(rTree);
  EXPECT_EQ(rTree->selectObjectsWhere({RTreeMinLatitude, RTreeMaxLatitude, RTreeMinLongitude, RTreeMaxLongitude},
                                      "modelId=?", city),
            (platform::ValueArray{Value::array({-3.75, 4.5, 1.5, 2.25})}));
  // Asks which boxes hold the point at latitude 0, longitude 2: -3.75 <= 0 <= 4.5 and 1.5 <= 2 <=
  // 2.25, so the town matches.
  EXPECT_EQ(rTree
                ->modelIdListWhere("minLatitude<=? and maxLatitude>=? and minLongitude<=? and maxLongitude>=?", 0.0,
                                   0.0, 2.0, 2.0)
                ->asCommaSeparatedString(),
            std::to_string(city));

  auto names = db->entity<WZPlaceNameEntity>(WZPlaceNameTableName)->arrayOfModelsWhere("placeId=?", city);
  ASSERT_TRUE(names);
  ASSERT_EQ(names->size(), 2u);
  auto first = platform::refCast<WZPlaceName>((*names)[0]);
  auto second = platform::refCast<WZPlaceName>((*names)[1]);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->placeId(), Value(city));
  EXPECT_EQ(first->language().textIf(), second->language().textIf());  // one shared text
  // Compared as sets because the query asks for no order.
  EXPECT_EQ(Value::set({first->descriptionText(), second->descriptionText()}), Value::set({"Town", "Burgh"}));
}

TEST_F(PropertiesFileTables, ACopyOfPlacesTakesTheBoxesOfTheCopiedPlacesOnly) {
  auto box = [](double west) {
    return Row{{"minLongitude", west}, {"maxLongitude", west + 1}, {"minLatitude", 10.0}, {"maxLatitude", 11.0}};
  };
  Row country = box(1);
  country.push_back({"type", 1});
  Row city = box(5);
  city.push_back({"type", 16});
  const int64_t countryId = builder.addRow(WZPlaceTableName, country);
  const int64_t cityId = builder.addRow(WZPlaceTableName, city);
  write();

  struct Case {
    const char* where;
    Value args;
    std::vector<int64_t> copied;
  };
  // One filter picks a single place, the empty one picks both, and the last matches none. The
  // country was added first, so its id comes first in the sorted result.
  for (const Case& c : {Case{"type=?", Value::array({16}), {cityId}}, Case{"", Value::array(), {countryId, cityId}},
                        Case{"type=?", Value::array({8}), {}}}) {
    librarytest::LibraryFolder target;
    {
      // The target starts with the tables in place but without rows, so the ids found later were
      // copied.
      libraryfixture::LibraryBuilder empty(propertiestest::propertiesOnly());
      ASSERT_TRUE(target.write(empty));
      auto source = open(true);
      auto into = open(false, &target);
      places(*source)->copyRecordsToEntityWhereArgs(places(*into).get(), c.where, c.args);
    }
    EXPECT_EQ(integers("select modelId from WZPlace order by modelId", &target), c.copied) << c.where;
    // The same ids are expected here as in the place table: a place without its box, or a box
    // without its place, would make the lists differ.
    EXPECT_EQ(integers("select modelId from WZPlace_RTree order by modelId", &target), c.copied) << c.where;
  }
}

}  // namespace
