// Incremental upgrader: columns and indexes added to real files, the default written only
// when the column is new, one connection at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/VxKDatabaseManager.h"
#include "store/StoreTestSupport.h"
#include "store/VxEntity.h"
#include "store/VxIncrementalUpgrader.h"

namespace {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using storetest::StatementTrace;
using storetest::TempDir;

// A file with table Note (modelId, title) and two rows.
void makeNotes(const std::string& path) {
  auto db = storetest::openConnection(path);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->update("create table Note (modelId integer primary key, title varchar)"));
  ASSERT_TRUE(db->update("insert into Note values (1, 'a'), (2, 'b')"));
  db->close();
}

// The schema of Note after the upgrade: the entity declares the new fields.
Ref<VxEntity> noteEntity() {
  auto e = makeRef<VxEntity>("Note", nullptr, nullptr);
  e->addFieldWithType(VxModelId, kIntegerPrimaryKey);
  e->addFieldWithType("title", kVarchar);
  e->addFieldWithTypeOptions("rating", kInteger, kCreateIndex);
  e->addFieldWithType("flagged", kBool);
  return e;
}

std::vector<int64_t> column(const std::string& path, const std::string& sql) {
  auto db = storetest::openConnection(path, true);
  std::vector<int64_t> out;
  auto rs = db->query(sql);
  while (rs && rs->next()) out.push_back(rs->longLongForColumnIndex(0));
  if (rs) rs->close();
  db->close();
  return out;
}

TEST(IncrementalUpgrader, AddsColumnFillsDefaultAndCreatesIndexOnce) {
  TempDir dir;
  makeNotes(dir.file("Notes.db"));
  auto entity = noteEntity();
  {
    VxIncrementalUpgrader upgrader(dir.file(""));
    upgrader.incrementalAddFieldToDatabaseForEntityDefaultValue("rating", "Notes.db", entity.get(), Value(3));
    Ref<VxKDatabaseManager> db = upgrader.dbMgrForDatabaseName("Notes.db");
    ASSERT_TRUE(db);
    EXPECT_EQ(storetest::schemaNames(db.get(), "index"), std::vector<std::string>{"Note_rating_index"});
    ASSERT_TRUE(db->update("update Note set rating=5 where modelId=2"));

    // A second run of the same step: the column stands, so the values the rows hold stay.
    StatementTrace trace(db->db());
    upgrader.incrementalAddFieldToDatabaseForEntityDefaultValue("rating", "Notes.db", entity.get(), Value(3));
    EXPECT_EQ(trace.statements(), (std::vector<std::string>{"create index if not exists Note_rating_index on "
                                                            "Note(rating)"}));
  }
  EXPECT_EQ(column(dir.file("Notes.db"), "select rating from Note order by modelId"), (std::vector<int64_t>{3, 5}));
}

TEST(IncrementalUpgrader, StatementsByFieldKindAndDefault) {
  TempDir dir;
  makeNotes(dir.file("Notes.db"));
  auto entity = noteEntity();
  VxIncrementalUpgrader upgrader(dir.file(""));
  Ref<VxKDatabaseManager> db = upgrader.dbMgrForDatabaseName("Notes.db");
  ASSERT_TRUE(db);
  StatementTrace trace(db->db());
  // A boolean field is an integer column; without a default no update runs; not indexed,
  // no index.
  upgrader.incrementalAddFieldToDatabaseForEntityDefaultValue("flagged", "Notes.db", entity.get(), Value());
  EXPECT_EQ(trace.statements(), std::vector<std::string>{"alter table Note add flagged integer"});
  trace.clear();
  upgrader.incrementalAddFieldToDatabaseForEntityDefaultValue("rating", "Notes.db", entity.get(), Value(0));
  EXPECT_EQ(trace.statements(),
            (std::vector<std::string>{"alter table Note add rating integer", "update Note set rating=?",
                                      "create index if not exists Note_rating_index on "
                                      "Note(rating)"}));
}

TEST(IncrementalUpgrader, OneConnectionAtATime) {
  TempDir dir;
  makeNotes(dir.file("A.db"));
  VxIncrementalUpgrader upgrader(dir.file(""));
  EXPECT_FALSE(upgrader.dbMgrForDatabaseName(""));
  Ref<VxKDatabaseManager> a = upgrader.dbMgrForDatabaseName("A.db");
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->readOnly());
  EXPECT_EQ(upgrader.dbMgrForDatabaseName("A.db"), a);                // reused
  Ref<VxKDatabaseManager> b = upgrader.dbMgrForDatabaseName("B.db");  // created by the writable open
  ASSERT_TRUE(b);
  EXPECT_EQ(a->db(), nullptr);  // the first was closed
  upgrader.close();
  EXPECT_EQ(b->db(), nullptr);

  // A file that cannot open gives no connection and no change.
  VxIncrementalUpgrader missing(dir.file("no/such/folder"));
  EXPECT_FALSE(missing.dbMgrForDatabaseName("C.db"));
  auto entity = noteEntity();
  missing.incrementalAddFieldToDatabaseForEntityDefaultValue("rating", "C.db", entity.get(), Value(1));
  EXPECT_FALSE(missing.dbMgrForDatabaseName("C.db"));

  // The hooks and versions of the base.
  EXPECT_FALSE(upgrader.incrementalSchemaUpgrade());
  upgrader.setUpgradingFromMajorVersionMinorVersion(84, -2);
  EXPECT_EQ(upgrader.upgradingFromMajorVersion(), 84);
  EXPECT_EQ(upgrader.upgradingFromMinorVersion(), -2);
  EXPECT_EQ(upgrader.databaseDirectoryPath(), dir.file(""));
}

TEST(IncrementalUpgrader, ReleasingTheUpgraderClosesItsConnection) {
  TempDir dir;
  makeNotes(dir.file("A.db"));
  Ref<VxKDatabaseManager> a;
  {
    auto upgrader = makeRef<VxIncrementalUpgrader>(dir.file(""));
    a = upgrader->dbMgrForDatabaseName("A.db");
    ASSERT_TRUE(a && a->db());
  }
  EXPECT_EQ(a->db(), nullptr);
}

}  // namespace
