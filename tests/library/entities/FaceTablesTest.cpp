// The two tables of the face file: their rows, and the next model id of the detected faces
// above every face key.
#include <gtest/gtest.h>

#include "library/LibraryTestSupport.h"
#include "library/entities/WZDetectedFaceEntity.h"
#include "library/entities/WZFaceNameEntity.h"
#include "library/model/WZDetectedFace.h"
#include "library/model/WZFaceName.h"
#include "sql/VxValueSelector.h"
#include "store/VxAdminDataEntity.h"

namespace {

using namespace JVMB_QUILLA;
using namespace QZN;
using libraryfixture::DbFile;
using libraryfixture::Row;
using librarytest::LibraryFolder;
using librarytest::TestLibraryDatabase;
using platform::Ref;
using platform::Value;

// Ties each entity class to its file, table and model class. The admin table sits in the other
// file and has no model class; it is listed because the next model ids are saved there.
std::vector<librarytest::TableClass> tables() {
  return {
      librarytest::tableClass<WZDetectedFaceEntity>("Faces.db", WZDetectedFaceTableName, WZDetectedFace::staticClass()),
      librarytest::tableClass<WZFaceNameEntity>("Faces.db", WZFaceNameTableName, WZFaceName::staticClass()),
      librarytest::tableClass<VxAdminDataEntity>("Library.tsdb", "WZAdminData", nullptr)};
}

class FaceTables : public ::testing::Test {
 protected:
  // Must run before open(), which reads the folder written here. The function returns void because
  // the ASSERT macros need that; a failed one leaves this helper and not the calling test.
  void write(const std::vector<Row>& faces, const std::vector<Row>& names = {}) {
    libraryfixture::Options options;
    options.files = {DbFile::Library, DbFile::Faces};
    libraryfixture::LibraryBuilder builder(options);
    for (const Row& row : faces) ASSERT_TRUE(builder.addRow(WZDetectedFaceTableName, row));
    for (const Row& row : names) ASSERT_TRUE(builder.addRow(WZFaceNameTableName, row));
    ASSERT_TRUE(folder.write(builder));
  }
  // Read-only unless the test saves a next model id, which writes to the admin table. The check is
  // an EXPECT because a function that returns a value cannot use ASSERT. 93 is the minor version
  // given to the database.
  Ref<TestLibraryDatabase> open(bool readOnly = true) {
    auto db = platform::makeRef<TestLibraryDatabase>(folder.path(), 93, tables());
    EXPECT_TRUE(db->openDatabaseWithOptions(readOnly ? kOpenReadOnly : 0));
    return db;
  }
  static Ref<WZDetectedFaceEntity> faces(TestLibraryDatabase& db) {
    return db.entity<WZDetectedFaceEntity>(WZDetectedFaceTableName);
  }

  // Shared by write() and open(). Tests that loop over cases swap in a fresh folder for each one,
  // so no rows carry over.
  LibraryFolder folder;
};

// Every column reaches the record and is read back by name, as filters and sorts read it.
TEST_F(FaceTables, DetectedFaceRowsReachTheirFieldsAndTheRegistryGetters) {
  // Neighbouring cells hold different values, so a read that slips by one column shows up. The id
  // and uuid are left out because the loop below also expects these columns to be empty in the
  // second row.
  const Row full = {{"masterUuid", "M1"},
                    {"altMasterUuid", "M2"},
                    {"faceKey", 7},
                    {"correlatedFaceKey", 9},
                    {"ownerServiceKey", "svc"},
                    {"faceIndex", 2},
                    {"width", 0.25},
                    {"height", 0.5},
                    {"topLeftX", 0.1},
                    {"topLeftY", 0.2},
                    {"topRightX", 0.3},
                    {"topRightY", 0.4},
                    {"bottomLeftX", 0.5},
                    {"bottomLeftY", 0.6},
                    {"bottomRightX", 0.7},
                    {"bottomRightY", 0.8},
                    {"confidence", 0.876},
                    {"sharpness", 1.5},
                    {"exposureValue", -2.25},
                    {"rejected", true},
                    {"faceCount", 3},
                    {"ignore", true},
                    {"faceFlags", 12},
                    {"hasFaceTile", true},
                    {"tileFacePosition", 4},
                    {"faceAngle", 10.5},
                    {"faceDirectionAngle", -20.5},
                    {"faceSkinScore", 0.75},
                    {"skippedInUnnamedFaces", true}};
  Row first = {{"modelId", 1}, {"uuid", "F1"}};
  first.insert(first.end(), full.begin(), full.end());
  // The second row: NULL everywhere but "ignore" (a flag after NULL flags is read on its own).
  Row second = {{"modelId", 2}};
  for (const auto& cell : full) second.push_back({cell.first, cell.first == "ignore" ? Value(true) : Value()});
  write({first, second});
  auto db = open();

  auto f = refCast<WZDetectedFace>(faces(*db)->modelForId(Value(1)));
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isPersisted());
  EXPECT_EQ(f->uuid(), Value("F1"));
  auto bare = refCast<WZDetectedFace>(faces(*db)->modelForId(Value(2)));
  ASSERT_TRUE(bare);
  // The column name serves twice, as the place the value was stored and as the name of the getter,
  // so one pass checks both the loading and the registry.
  for (const auto& [column, stored] : full) {
    SCOPED_TRACE(column);
    // The selector is set up on the first face and then also used on the second, which is of the
    // same class. Setup has to come before any read.
    auto selector = platform::makeRef<VxValueSelector>(column);
    ASSERT_TRUE(selector->setupForTarget(f.get())) << "no getter a value selector reads";
    EXPECT_EQ(selector->valueFromTarget(f), stored);
    // NULL: nil objects, 0 for doubles, NO for flags.
    Value nothing = selector->valueFromTarget(bare);
    // The kind of the stored value decides what NULL must turn into. Text such as "masterUuid" and
    // integers such as "faceKey" become nil; what is left, doubles and flags, must read as 0.0,
    // which a NO flag does too.
    if (column == "ignore")
      EXPECT_EQ(nothing, Value(true));
    else if (stored.isText() || stored.isInteger())
      EXPECT_TRUE(nothing.isNil());
    else
      EXPECT_EQ(nothing.doubleValue(), 0.0);
  }
}

TEST_F(FaceTables, TheTilePositionKeepsTheStoredKindOfNumber) {
  struct Case {
    const char* name;
    Value stored;
    Value expected;
  };
  const std::vector<Case> cases = {
      {"integer", Value(3), Value(3)},
      {"real", Value(2.5), Value(2.5)},
      {"text", Value("left"), Value()},
      {"NULL", Value(), Value()},
  };
  std::vector<Row> rows;
  // Ids start at 1, so case i is row i + 1; the reading loop uses the same sum.
  for (size_t i = 0; i < cases.size(); ++i)
    rows.push_back({{"modelId", int64_t(i + 1)}, {"tileFacePosition", cases[i].stored}});
  write(rows);
  auto db = open();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto f = refCast<WZDetectedFace>(faces(*db)->modelForId(Value(int64_t(i + 1))));
    ASSERT_TRUE(f);
    Value got = f->tileFacePosition();
    // The kind is checked apart from the value, so an integer 3 that came back as a real 3.0 would
    // fail however equality treats mixed numbers. Text is no number and ends as nil, just as NULL
    // does.
    EXPECT_EQ(got.kind(), cases[i].expected.kind());
    EXPECT_EQ(got, cases[i].expected);
  }
}

TEST_F(FaceTables, FaceNameRowsReachTheirFieldsAndTheBlobIsNotSelected) {
  // The blob gets real bytes, although no getter is asked for it: what matters is whether the
  // select names its column.
  write({}, {{{"modelId", 5},
              {"uuid", "P1"},
              {"faceKey", 7},
              {"keyVersionUuid", "V1"},
              {"name", "Ann"},
              {"fullName", "Ann Example"},
              {"email", "ann@example.org"},
              {"similarFacesCached", true},
              {"similarFacesOpen", false},
              {"manualOrder", 3},
              {"attrs", Value::data({1, 2, 3})}}});
  auto db = open();
  auto entity = db->entity<WZFaceNameEntity>(WZFaceNameTableName);
  // The trace has to start before the model is asked for, or the select that loads it would go
  // unrecorded.
  storetest::StatementTrace trace(db->connection("Faces.db").get());
  auto p = refCast<WZFaceName>(entity->modelForId(Value(5)));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->uuid(), Value("P1"));
  EXPECT_EQ(p->faceKey(), Value(7));
  EXPECT_EQ(p->keyVersionUuid(), Value("V1"));
  EXPECT_EQ(p->name(), Value("Ann"));
  EXPECT_EQ(p->fullName(), Value("Ann Example"));
  EXPECT_EQ(p->email(), Value("ann@example.org"));
  EXPECT_TRUE(p->similarFacesCached());
  EXPECT_FALSE(p->similarFacesOpen());
  EXPECT_EQ(p->manualOrder(), Value(3));
  for (const std::string& sql : trace.statements()) EXPECT_EQ(sql.find("attrs"), std::string::npos) << sql;
}

// The next id is one more than the largest model id, face key or correlated key in the table. With
// 20, 500 and 900 it is 901. NULL and negative keys do not pull it down: id 4 with keys -50 and -1
// gives 5, and an empty table gives 1.
TEST_F(FaceTables, TheNextModelIdLiesAboveEveryIdAndFaceKey) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    uint64_t next;
  };
  const std::vector<Case> cases = {
      {"empty table", {}, 1},
      {"face keys above the ids", {{{"modelId", 20}, {"faceKey", 500}}, {{"modelId", 3}, {"faceKey", 40}}}, 501},
      {"a correlated key above all", {{{"modelId", 20}, {"faceKey", 500}, {"correlatedFaceKey", 900}}}, 901},
      {"every key NULL", {{{"modelId", 7}}, {{"modelId", 2}}}, 8},
      {"negative keys", {{{"modelId", 4}, {"faceKey", -50}, {"correlatedFaceKey", -1}}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryFolder here;
    // write() and open() use the member, so the case's folder has to stand in for it until the
    // swap at the end of the loop.
    std::swap(folder, here);
    write(c.rows);
    auto db = open(false);
    auto entity = faces(*db);
    // Recomputing sets the number and marks it; saving then writes what is marked. The admin table
    // is checked before nextModelId() is called, so the saved number cannot come from that call.
    entity->recomputeNextModelId();
    entity->saveNextModelId();  // marked for saving
    EXPECT_EQ(db->adminDataEntity()->nextIdForEntity(WZDetectedFaceTableName), c.next);
    EXPECT_EQ(entity->nextModelId(), c.next);
    // Closed before the folder is swapped out, because the local variable that then holds it ends
    // with this pass.
    db->closeDatabase();
    std::swap(folder, here);
  }
}

// A failed read must not count as an empty table: the next id would drop to 1 and new
// faces would take the ids of old ones.
TEST_F(FaceTables, AFailedReadKeepsTheNextModelIdAndMarksNothing) {
  struct Case {
    const char* name;
    bool allocatedBefore;  // the next id known in memory, else only the saved one
  };
  for (const Case& c : {Case{"next id in memory", true}, Case{"next id saved only", false}}) {
    SCOPED_TRACE(c.name);
    LibraryFolder here;
    std::swap(folder, here);
    write({{{"modelId", 20}, {"faceKey", 500}}});
    auto db = open(false);
    auto entity = faces(*db);
    Ref<VxAdminDataEntity> admin = db->adminDataEntity();
    // Both branches lead to a saved 600. The first uses id 599 in the entity and saves, so memory
    // knows the number too; the second writes it past the entity. 600 differs from 501, which the
    // row would give, and from 1, which an empty table would give.
    if (c.allocatedBefore) {
      entity->usedModelId(599);
      entity->saveNextModelId();
    } else {
      admin->setNextIdForEntity(600, WZDetectedFaceTableName);
    }
    ASSERT_EQ(admin->nextIdForEntity(WZDetectedFaceTableName), 600u);
    Ref<VxKDatabaseManager> facesFile = db->connection("Faces.db");
    facesFile->lockDatabase();
    // With the table gone, the query for the largest keys has to fail. The lock is held around the
    // statement and released before the result is asserted, so a failure does not leave the
    // connection locked.
    const bool dropped = facesFile->update("drop table WZDetectedFace");
    facesFile->unlockDatabase();
    ASSERT_TRUE(dropped);

    // Started after the preparation, whose own saves would otherwise be counted.
    storetest::StatementTrace adminWrites(db->connection("Library.tsdb").get());
    entity->recomputeNextModelId();
    entity->saveNextModelId();
    EXPECT_TRUE(adminWrites.statements().empty());
    EXPECT_EQ(admin->nextIdForEntity(WZDetectedFaceTableName), 600u);
    // When the number was only saved, the entity has to get it back from the admin table.
    EXPECT_EQ(entity->nextModelId(), 600u);
    db->closeDatabase();
    std::swap(folder, here);
  }
}

}  // namespace
