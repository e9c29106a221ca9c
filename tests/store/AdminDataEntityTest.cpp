// The admin-data table: its schema, round trips of every value kind through the text
// column, text and blob replacing each other, the dirty mark, the remembered clean-close
// answer, read-only connections and first use from many threads.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "sql/VxConstants.h"
#include "store/StoreTestSupport.h"
#include "store/VxAdminDataEntity.h"
#include "store/VxDatabase.h"

namespace {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using storetest::StatementTrace;
using storetest::TempDir;

struct Admin {
  // Declared first and therefore destroyed last, after the connection and the entity that work on
  // the file inside it.
  TempDir dir;
  Ref<VxKDatabaseManager> db;
  Ref<VxDatabase> database;
  Ref<VxAdminDataEntity> admin;
  explicit Admin(bool writeQueue = false) {
    db = storetest::openConnection(dir.file("admin.db"));
    // Switched on before the entity exists, so its writes go through the queue from the start.
    if (writeQueue) db->setBackgroundWritingEnabled(true);
    database = makeRef<VxDatabase>(dir.file(""));
    admin = makeRef<VxAdminDataEntity>("WZAdminData", db, database.get());
    // The table must be there before a test reads or writes a property.
    EXPECT_TRUE(admin->createTableIfMissing());
  }
  // Closing waits for the write queue when there is one, so no queued write is left when the
  // members are destroyed.
  ~Admin() { db->close(); }
  size_t writes(const StatementTrace& trace) const {
    size_t n = 0;
    // Adds 1 for each statement that begins with the property write; reads and other statements in
    // the trace count 0.
    for (const auto& s : trace.statements()) n += s.rfind("insert or replace", 0) == 0;
    return n;
  }
};

TEST(AdminData, DefinitionAndRegistration) {
  Admin a;
  // Making the entity with a database is enough to register it there; the fixture does nothing
  // more.
  EXPECT_EQ(a.database->adminDataEntity(), a.admin);
  EXPECT_FALSE(a.admin->canCreateModels());
  EXPECT_EQ(
      storetest::schemaNames(a.db.get(), "index"),
      (std::vector<std::string>{"WZAdminData_propertyArea_index", "WZAdminData_propertyName_propertyArea_index"}));
  EXPECT_EQ(a.admin->updateTablePropertySql()->sql(),
            "insert or replace into WZAdminData (propertyArea,propertyName,propertyValue) values (?,?,?)");
  EXPECT_EQ(a.admin->updateTableBlobPropertySql()->sql(),
            "insert or replace into WZAdminData (propertyArea,propertyName,blobPropertyValue) values (?,?,?)");
  EXPECT_TRUE(a.admin->updateTablePropertySql()->isPrepared());
  // Repeated calls hand out the same statement object, not a new one each time.
  EXPECT_EQ(a.admin->updateTablePropertySql(), a.admin->updateTablePropertySql());
  a.admin->setEntityIsClosing(true);
  // This entity takes the call above but never reports itself as closing.
  EXPECT_FALSE(a.admin->entityIsClosing());
  EXPECT_EQ(kAdminPlistPropertyArea, std::string("plist"));
  EXPECT_EQ(kAdminGeoLocatePropertyArea, std::string("geoLocate"));
}

TEST(AdminData, EveryValueKindRoundTripsThroughTheTextColumn) {
  Admin a(true);  // writes queued; reads wait for them explicitly
  auto& ad = *a.admin;
  // 4611686018427387905 needs 63 bits. A double has 53 and would round it to 4611686018427387904,
  // so an id that passed through floating point would fail the check.
  const uint64_t bigId = (uint64_t{1} << 62) + 1;
  const platform::Date created(726000000.25);
  ad.setDatabaseUuid("DB-UUID");
  // A quarter is exact in binary and the whole number has 11 digits, so the text form loses
  // nothing and the dates can be compared for equality.
  ad.setCreateDate(created);
  ad.setMajorVersion(Value(3));
  ad.setMinorVersion(Value(-14));
  // The entity's name becomes the property area, and the row is named nextModelId, as the string
  // read below shows.
  ad.setNextIdForEntity(bigId, "RKVersion");
  ad.setSyncDateForDatabaseUuid(platform::Date(5000.5), "OTHER");
  ad.setClosedCleanly(true);
  ad.updatePropertyPropertyAreaPropertyName(Value("text"), "plist", "name");
  ad.updatePropertyPropertyAreaPropertyName(Value(), "plist", "empty");
  ad.updateBlobPropertyPropertyAreaPropertyName(Value::data(platform::Bytes{0, 1, 2, 255}), "plist", "blob");
  // The writes above are only queued; without this wait the reads could run before the rows exist.
  ad.waitForOutstandingWrites();

  EXPECT_EQ(ad.databaseUuid(), "DB-UUID");
  EXPECT_EQ(ad.stringPropertyForAreaPropertyName("", "databaseUuid"), "DB-UUID");  // nil area: "database"
  EXPECT_EQ(ad.createDate(), created);
  EXPECT_EQ(ad.majorVersion(), Value(3));
  EXPECT_EQ(ad.minorVersion(), Value(-14));
  EXPECT_EQ(ad.nextIdForEntity("RKVersion"), bigId);  // exactly, through the text form
  EXPECT_EQ(ad.stringPropertyForAreaPropertyName("RKVersion", "nextModelId"), std::to_string(bigId));
  EXPECT_EQ(ad.syncDateForDatabaseUuid("OTHER"), platform::Date(5000.5));
  EXPECT_TRUE(ad.closedCleanly());
  EXPECT_EQ(ad.stringPropertyForAreaPropertyName("plist", "name"), "text");
  EXPECT_EQ(ad.blobPropertyForAreaPropertyName("plist", "blob"), (platform::Bytes{0, 1, 2, 255}));
  // The values in this dictionary are the stored text, not dates, unlike the answer for a single
  // uuid.
  EXPECT_EQ(ad.syncDates(), Value::dictionary({{Value("OTHER"), Value("5000.5")}}));

  // Missing rows.
  EXPECT_EQ(ad.nextIdForEntity("Nothing"), 0u);
  EXPECT_EQ(ad.numberPropertyForAreaPropertyName("plist", "none"), Value());
  EXPECT_EQ(ad.stringPropertyForAreaPropertyName("plist", "none"), std::nullopt);
  EXPECT_EQ(ad.blobPropertyForAreaPropertyName("plist", "none"), std::nullopt);
  EXPECT_EQ(ad.syncDateForDatabaseUuid("NONE"), std::nullopt);
  EXPECT_FALSE(ad.propertyExistsForAreaPropertyName("plist", "none"));
  // A row whose value is NULL exists.
  EXPECT_TRUE(ad.propertyExistsForAreaPropertyName("plist", "empty"));
  // Reading gives no value for a NULL row just as for a missing one; only the existence check
  // tells them apart.
  EXPECT_EQ(ad.stringPropertyForAreaPropertyName("plist", "empty"), std::nullopt);
}

TEST(AdminData, TextAndBlobReplaceEachOther) {
  Admin a;
  auto& ad = *a.admin;
  ad.updatePropertyPropertyAreaPropertyName(Value("text"), "plist", "x");
  // The statement replaces the whole row and names only the blob column, so the text column falls
  // back to NULL. The later text write clears the blob in the same way.
  ad.updateBlobPropertyPropertyAreaPropertyName(Value::data(platform::Bytes{7}), "plist", "x");
  EXPECT_EQ(ad.stringPropertyForAreaPropertyName("plist", "x"), std::nullopt);
  EXPECT_EQ(ad.blobPropertyForAreaPropertyName("plist", "x"), (platform::Bytes{7}));
  ad.updatePropertyPropertyAreaPropertyName(Value("again"), "plist", "x");
  EXPECT_EQ(ad.blobPropertyForAreaPropertyName("plist", "x"), std::nullopt);
  EXPECT_EQ(ad.stringPropertyForAreaPropertyName("plist", "x"), "again");
  // Three writes to the same area and name leave one row.
  EXPECT_EQ(a.db->intForQuery("select count(*) from WZAdminData"), 1);
}

TEST(AdminData, DirtyMarkAndTheRememberedCleanClose) {
  Admin a;
  auto& ad = *a.admin;
  ad.setClosedCleanly(true);
  // Starts after the clean mark is written, so that write is not in the count.
  StatementTrace trace(a.db.get());
  ad.markAsDirty(false);
  EXPECT_EQ(a.writes(trace), 0u);
  ad.markAsDirty(true);
  ad.markAsDirty(true);
  // The call with false writes nothing, and of the two with true only the first reaches the table.
  EXPECT_EQ(a.writes(trace), 1u);
  // The first read is remembered, whatever the table says later.
  EXPECT_FALSE(ad.closedCleanly());
  ad.setClosedCleanly(true);
  EXPECT_FALSE(ad.closedCleanly());
  // The row already says clean while closedCleanly still answers the value remembered from its
  // first read.
  EXPECT_EQ(a.db->stringForQuery("select propertyValue from WZAdminData where propertyName='closedClean'"), "1");
  ad.setLastLaunchClosedClean();
  EXPECT_TRUE(ad.closedCleanly());
  // Without a row the answer is NO.
  Admin fresh;
  EXPECT_FALSE(fresh.admin->closedCleanly());
}

TEST(AdminData, FirstUseFromManyThreads) {
  Admin a;
  a.admin->setClosedCleanly(true);
  StatementTrace trace(a.db.get());
  constexpr int kThreads = 8;
  // Lets all eight threads go together, so their first uses of the entity overlap.
  std::latch start(kThreads);
  // Each thread writes only its own element. Elements of a bool vector share bytes, so ints are
  // needed here, and -1 marks one that was never filled.
  std::vector<int> answers(kThreads, -1);
  std::vector<Ref<VxKPreparedSql>> statements(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Threads 1, 3, 5 and 7 all ask for the dirty mark, yet one write is expected from the four
      // calls.
      if (i % 2) a.admin->markAsDirty(true);
      answers[i] = a.admin->closedCleanly() ? 1 : 0;
      statements[i] = a.admin->updateTableBlobPropertySql();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(a.writes(trace), 1u);  // one dirty mark
  for (int i = 1; i < kThreads; ++i) {
    // Whether the answer is yes or no depends on whether the first read or the dirty mark came
    // first, so only agreement between the threads is checked.
    EXPECT_EQ(answers[i], answers[0]);
    EXPECT_EQ(statements[i], statements[0]);
  }
}

TEST(AdminData, ReadOnlyConnectionWritesNothing) {
  TempDir dir;
  {
    Admin made;
    // No write queue is used, so the row is in the file by the time it is copied.
    made.admin->setDatabaseUuid("KEEP");
    std::filesystem::copy_file(made.dir.file("admin.db"), dir.file("ro.db"));
  }
  auto ro = storetest::openConnection(dir.file("ro.db"), true);
  ASSERT_TRUE(ro);
  // The entity also works without a database object, in which case it has nowhere to register.
  auto admin = makeRef<VxAdminDataEntity>("WZAdminData", ro, nullptr);
  StatementTrace trace(ro.get());
  admin->setDatabaseUuid("CHANGED");
  admin->markAsDirty(true);
  admin->updateBlobPropertyPropertyAreaPropertyName(Value::data(platform::Bytes{1}), "plist", "b");
  // Not even a refused statement may show up: the setters give up before they reach the
  // connection.
  EXPECT_TRUE(trace.statements().empty());
  // The stored value is unchanged, and reading still works on this connection.
  EXPECT_EQ(admin->databaseUuid(), "KEEP");
  ro->close();
}

TEST(AdminData, NilSyncDateIsNow) {
  Admin a;
  // Taken on either side of the call, since the time the entity picks for a missing date cannot be
  // known beforehand.
  platform::Date before = platform::Date::now();
  a.admin->setSyncDateForDatabaseUuid(std::nullopt, "PEER");
  platform::Date after = platform::Date::now();
  auto stored = a.admin->syncDateForDatabaseUuid("PEER");
  ASSERT_TRUE(stored);
  // The text form keeps 15 significant digits: allow for the rounding.
  EXPECT_GE(stored->timeIntervalSinceReferenceDate(), before.timeIntervalSinceReferenceDate() - 0.001);
  EXPECT_LE(stored->timeIntervalSinceReferenceDate(), after.timeIntervalSinceReferenceDate() + 0.001);
}

}  // namespace
