// The version table's own loading: the image date with its zone by name, and the map of the
// visible version of each master; the zones shared by name.
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "library/entities/LibraryFileTablesTestSupport.h"
#include "platform/Calendar.h"
#include "platform/ScopedEnv.h"

namespace {

using namespace JVMB_QUILLA;
using namespace QZN;
using libraryfixture::DbFile;
using libraryfixture::Row;
using librarytest::LibraryFolder;
using librarytest::TestLibraryDatabase;
using platform::Calendar;
using platform::Date;
using platform::Ref;
using platform::TimeZone;
using platform::Value;

// Each test describes its rows, writes them with write(), opens the file with open() and reads
// records through version(). The folder member links the steps: write() fills it and open() reads
// from it.
class VersionTable : public ::testing::Test {
 protected:
  // The assertions return from this helper only. A row the builder refuses is reported with the
  // builder's own error text.
  void write(const std::vector<Row>& rows, bool reorderedColumns = false) {
    libraryfixture::Options options;
    options.reorderedColumns = reorderedColumns;
    options.files = {DbFile::Library};
    libraryfixture::LibraryBuilder builder(options);
    for (const Row& row : rows) ASSERT_TRUE(builder.addRow(WZVersionTableName, row)) << builder.error();
    ASSERT_TRUE(folder.write(builder));
  }
  // Every call makes a new database object over the same folder, with the version table as its
  // only table, opened read-only.
  Ref<TestLibraryDatabase> open() {
    auto db = platform::makeRef<TestLibraryDatabase>(
        folder.path(), 93, std::vector{librarytest::libraryFileTable<WZVersionEntity, WZVersion>(WZVersionTableName)});
    EXPECT_TRUE(db->openDatabaseWithOptions(kOpenReadOnly));
    return db;
  }
  // Goes through the table's entity, so asking for a record is also what loads it; the
  // visible-version test depends on that.
  static Ref<WZVersion> version(TestLibraryDatabase& db, int64_t id) {
    return refCast<WZVersion>(db.entityForTable(WZVersionTableName)->modelForId(Value(id)));
  }

  LibraryFolder folder;
};

// 2010-05-01 12:00:00 GMT.
const Date kNoonGMT = Date::fromUnix(1272715200);

// The record keeps the instant and the zone of its name; without a known name the zone stays
// nil, and the date reads in the default zone.
TEST_F(VersionTable, ImageDatesKeepTheZoneOfTheirName) {
  // Fixes the default zone for this test, so the cases without a usable zone name expect the same
  // hour on every machine.
  ScopedEnv tz("TZ", "Asia/Tokyo");
  // The instant is stored apart from the zone: readsIn and hour say how the same instant reads
  // once the record's zone, or the default one, is applied.
  struct Case {
    int64_t id;
    Value zoneName;
    Value imageDate;
    const char* readsIn;  // nil: no date
    int64_t hour;
  };
  // 12:00 GMT on a May day is 14:00 in Paris, two hours ahead in summer time, and 21:00 in Tokyo,
  // nine hours ahead. Case 2 is an hour later and reads 15. Case 5 has a zone but no date, and
  // must keep the zone all the same.
  const Case cases[] = {
      {1, Value("Europe/Paris"), Value(kNoonGMT), "Europe/Paris", 14},
      {2, Value("Europe/Paris"), Value(Date::fromUnix(1272715200 + 3600)), "Europe/Paris", 15},
      {3, Value("Not/AZone"), Value(kNoonGMT), "Asia/Tokyo", 21},
      {4, Value(), Value(kNoonGMT), "Asia/Tokyo", 21},
      {5, Value("Europe/Paris"), Value(), nullptr, 0},
  };
  // Both column orders must give the same records, so a value may not be taken from a fixed
  // position in the row.
  for (bool reordered : {false, true}) {
    SCOPED_TRACE(reordered ? "columns stored in another order" : "columns in schema order");
    LibraryFolder here;
    // write() and open() use the fixture's folder, so a fresh one is swapped in and each pass gets
    // its own files.
    std::swap(folder, here);
    std::vector<Row> rows;
    for (const Case& c : cases)
      rows.push_back({{"modelId", c.id}, {"imageTimeZoneName", c.zoneName}, {"imageDate", c.imageDate}});
    write(rows, reordered);
    auto db = open();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.id);
      Ref<WZVersion> v = version(*db, c.id);
      ASSERT_TRUE(v);
      Ref<TimeZone> zone = v->imageTimeZone();
      EXPECT_EQ(static_cast<bool>(zone), c.zoneName == Value("Europe/Paris"));
      // A name that gives no zone is not kept as text: "Not/AZone" reads back as nil.
      EXPECT_EQ(v->imageTimeZoneName(), zone ? c.zoneName : Value());
      // Without a date there is nothing to put on a calendar, so the case ends after the zone
      // checks.
      if (!c.readsIn) {
        EXPECT_FALSE(v->imageDate());
        continue;
      }
      ASSERT_TRUE(v->imageDate());
      EXPECT_EQ(*v->imageDate(), c.imageDate.date());
      // For cases 3 and 4 the zone is nil here, and the calendar falls back to the default zone
      // set above.
      Calendar calendar(zone);
      EXPECT_EQ(calendar.timeZone()->name(), c.readsIn);
      EXPECT_EQ(calendar.componentsFromDate(*v->imageDate()).hour, c.hour);
    }
    // One zone object for every version of one zone name.
    EXPECT_EQ(version(*db, 1)->imageTimeZone(), version(*db, 2)->imageTimeZone());
    // Puts the fixture's folder back, so that the one destroyed at the end of the pass is the one
    // made for it.
    std::swap(folder, here);
  }
}

TEST_F(VersionTable, TheVisibleVersionOfAMasterIsTheLastVisibleOneLoaded) {
  // For M, records 1 and 2 are visible, 3 is an original and 4 is in the trash, so B is the last
  // that counts. For N the original E is passed over and F holds.
  write({{{"modelId", 1}, {"uuid", "A"}, {"masterUuid", "M"}},
         {{"modelId", 2}, {"uuid", "B"}, {"masterUuid", "M"}},
         {{"modelId", 3}, {"uuid", "C"}, {"masterUuid", "M"}, {"isOriginal", true}},
         {{"modelId", 4}, {"uuid", "D"}, {"masterUuid", "M"}, {"isInTrash", true}},
         {{"modelId", 5}, {"uuid", "E"}, {"masterUuid", "N"}, {"isOriginal", true}},
         {{"modelId", 6}, {"uuid", "F"}, {"masterUuid", "N"}}});
  auto db = open();
  auto entity = db->entity<WZVersionEntity>(WZVersionTableName);
  // Loading the records fills the map, so they are loaded in ascending order before it is asked: A
  // is entered for M, B replaces it, and 3 and 4 leave B in place.
  for (int64_t id = 1; id <= 6; ++id) ASSERT_TRUE(version(*db, id));
  EXPECT_EQ(entity->anyVersionUuidForMasterUuid(Value("M")), Value("B"));
  EXPECT_EQ(entity->anyVersionUuidForMasterUuid(Value("N")), Value("F"));
  EXPECT_TRUE(entity->anyVersionUuidForMasterUuid(Value("X")).isNil());
  EXPECT_TRUE(entity->anyVersionUuidForMasterUuid(Value()).isNil());
  // Emptying the model cache keeps the map.
  entity->uncacheAllModels();
  EXPECT_EQ(entity->anyVersionUuidForMasterUuid(Value("M")), Value("B"));

  // A nil master changes nothing; a nil version removes the master's entry.
  entity->setAnyVersionUuidForMasterUuid(Value("Z"), Value());
  // The version comes first and the master second. The call before this one has "Z" with a nil
  // master, and this one replaces B by A.
  entity->setAnyVersionUuidForMasterUuid(Value("A"), Value("M"));
  EXPECT_EQ(entity->anyVersionUuidForMasterUuid(Value("M")), Value("A"));
  entity->setAnyVersionUuidForMasterUuid(Value(), Value("M"));
  EXPECT_TRUE(entity->anyVersionUuidForMasterUuid(Value("M")).isNil());

  // Nil or empty lists remove nothing; a list removes exactly its masters.
  entity->setAnyVersionUuidForMasterUuid(Value("B"), Value("M"));
  // Nil, an empty array and an empty set are tried in turn, and both entries must survive each of
  // them.
  for (const Value& nothing : {Value(), Value::array(), Value::set()}) {
    entity->removeAnyVersionUuidsForMasterUuids(nothing);
    EXPECT_EQ(entity->anyVersionUuidForMasterUuid(Value("M")), Value("B"));
    EXPECT_EQ(entity->anyVersionUuidForMasterUuid(Value("N")), Value("F"));
  }
  // X has no entry and is passed over, N is removed, and M, which is not in the list, stays.
  entity->removeAnyVersionUuidsForMasterUuids(Value::array({Value("N"), Value("X")}));
  EXPECT_TRUE(entity->anyVersionUuidForMasterUuid(Value("N")).isNil());
  EXPECT_EQ(entity->anyVersionUuidForMasterUuid(Value("M")), Value("B"));
}

// One zone per name, also for threads asking for a new name at once; an unknown name stays
// unknown.
TEST(VersionZones, OneZoneObjectPerNameAcrossThreads) {
  constexpr int kThreads = 8;
  // Holds each thread until all eight have arrived, so that their requests for a name not used
  // before in this test fall as close together as possible.
  std::latch start(kThreads);
  // Sized before the threads start, so each writes only its own element and the vector never
  // moves; no lock is needed.
  std::vector<Ref<TimeZone>> zones(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      zones[i] = WZVersion::timeZoneForName(Value("Pacific/Chatham"));
    });
  // The results may be read only after every thread has finished writing its element.
  for (std::thread& t : threads) t.join();
  // Checked first, because eight nil zones would also be equal to one another.
  ASSERT_TRUE(zones[0]);
  EXPECT_EQ(zones[0]->name(), "Pacific/Chatham");
  for (const Ref<TimeZone>& zone : zones) EXPECT_EQ(zone, zones[0]);
  EXPECT_EQ(WZVersion::timeZoneForName(Value("Pacific/Chatham")), zones[0]);

  // The unknown name is asked twice, since a failed first lookup must not leave something behind
  // that the second one finds. An empty text, nil and a number give no zone either.
  for (const Value& unknown : {Value("Nowhere/Else"), Value("Nowhere/Else"), Value(""), Value(), Value(5)})
    EXPECT_FALSE(WZVersion::timeZoneForName(unknown)) << unknown.description();
}

}  // namespace
