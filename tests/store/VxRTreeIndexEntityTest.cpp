// The R*Tree side table: its create statement, the entry writes and their tests, the
// engine's outward rounding of the bounds, lookups by box, and a read-only connection.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "sql/VxKDatabaseManager.h"
#include "store/StoreTestSupport.h"
#include "store/VxRTreeIndexEntity.h"
#include "store/VxRidList.h"

namespace {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using storetest::TempDir;

// The engine keeps bounds as 32-bit floats rounded outwards: a float that is not already on
// the safe side is taken from the value scaled by 1 -/+ 2^-23 away from the box.
constexpr double kTowards = 1.0 - 1.0 / 8388608.0;
constexpr double kAway = 1.0 + 1.0 / 8388608.0;
// The cast rounds to the nearest float, which may lie above d; only then is the value recomputed
// from the scaled d. For a negative d, lower means a larger magnitude, hence kAway. Whole numbers
// such as 5 or -90 fit a float exactly and come back unchanged.
double floatDown(double d) {
  float f = static_cast<float>(d);
  if (f > d) f = static_cast<float>(d * (d < 0 ? kAway : kTowards));
  return f;
}
// Mirror of floatDown for maximum bounds, so the factors swap: raising a negative number means
// moving it towards zero.
double floatUp(double d) {
  float f = static_cast<float>(d);
  if (f < d) f = static_cast<float>(d * (d < 0 ? kTowards : kAway));
  return f;
}

// Member order is the column order of the select in entries() and of the create call, and the
// brace initialisers below depend on it.
struct Box {
  int64_t id;
  double minLat, maxLat, minLon, maxLon;
};

class RTree : public ::testing::Test {
 protected:
  void SetUp() override {
    db = storetest::openConnection(dir.file("p.db"));
    ASSERT_TRUE(db);
    rtree = makeRef<VxRTreeIndexEntity>("WZPlace_RTree", db, nullptr);
    // True means the table was made by this call. The directory is fresh, so any other answer
    // stops the test before its body runs.
    ASSERT_TRUE(rtree->createTableIfMissing());
  }
  void TearDown() override {
    // Queued writes still need the connection, so they have to finish before it is closed.
    rtree->waitForOutstandingWrites();
    db->close();
  }
  void create(const Box& b) {
    rtree->createRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(Value(b.id), b.minLat, b.maxLat,
                                                                                    b.minLon, b.maxLon);
  }
  // Every entry as stored, by id.
  std::vector<Box> entries(VxKDatabaseManager* on = nullptr) {
    // Without this wait a queued write could be missed. It covers the fixture's own entity, also
    // when the rows are read through another connection.
    rtree->waitForOutstandingWrites();
    std::vector<Box> boxes;
    // Null reads through the fixture's connection; the read-only test passes its own.
    auto rs = (on ? on : db.get())
                  ->query(
                      "select modelId, minLatitude, maxLatitude, minLongitude, maxLongitude from WZPlace_RTree "
                      "order by modelId");
    while (rs && rs->next()) {
      boxes.push_back({rs->longLongForColumnIndex(0), rs->doubleForColumnIndex(1), rs->doubleForColumnIndex(2),
                       rs->doubleForColumnIndex(3), rs->doubleForColumnIndex(4)});
    }
    if (rs) rs->close();
    return boxes;
  }
  std::vector<int64_t> ids(const std::vector<Box>& boxes) {
    std::vector<int64_t> out;
    for (const Box& b : boxes) out.push_back(b.id);
    return out;
  }

  // Members are destroyed in reverse order, so the directory outlives the entity and the
  // connection that have files in it.
  TempDir dir;
  Ref<VxKDatabaseManager> db;
  Ref<VxRTreeIndexEntity> rtree;
};

TEST_F(RTree, DefinitionAndCreateStatement) {
  EXPECT_FALSE(rtree->canCreateModels());
  EXPECT_EQ(rtree->fieldNames(),
            (std::vector<std::string>{"modelId", "minLatitude", "maxLatitude", "minLongitude", "maxLongitude"}));
  // The engine adds shadow tables of its own for an R*Tree, so the list holds more than one name
  // and only the first is compared.
  EXPECT_EQ(storetest::schemaNames(db.get(), "table").front(), "WZPlace_RTree");
  // The engine keeps the text of a create statement in sqlite_master, so this pins the entity's
  // exact wording and column order.
  auto sql = sqltest::column0(*db, "select sql from sqlite_master where name='WZPlace_RTree'");
  ASSERT_EQ(sql.size(), 1u);
  EXPECT_EQ(sql[0],
            "CREATE VIRTUAL TABLE WZPlace_RTree using rtree(modelId integer primary key, minLatitude decimal, "
            "maxLatitude decimal, minLongitude decimal, maxLongitude decimal)");
  // Only a pair of two names adds fields.
  rtree->addRTreeMinFieldNameMaxFieldName("minScaleFactor", "");
  EXPECT_EQ(rtree->fieldNames().size(), 5u);
}

TEST_F(RTree, SecondCreateAnswersNoAndKeepsTheEntries) {
  create({7, 1, 2, 3, 4});
  ASSERT_EQ(entries().size(), 1u);
  // False here means that nothing was created, not that something went wrong: the table with its
  // entry is still in place.
  EXPECT_FALSE(rtree->createTableIfMissing());
  EXPECT_EQ(ids(entries()), (std::vector<int64_t>{7}));
}

TEST_F(RTree, OnlyWellFormedBoxesAreWritten) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Box> boxes = {
      {1, 10, 10, 20, 21},   // a point in latitude
      {2, 10, 11, 21, 20},   // maximum longitude below the minimum
      {3, 11, 10, 20, 21},   // maximum latitude below the minimum
      {4, nan, 10, 20, 21},  // NaN bound
      {5, 10, 11, 20, nan}, {6, -90, 90, -180, 180},
  };
  // Comparisons with NaN are false, so a test asking whether the maximum is below the minimum
  // would let ids 4 and 5 through. Id 1 shows that equal bounds count as well formed.
  for (const Box& b : boxes) create(b);
  // The bounds are valid, so the missing id alone must stop the write; the engine would otherwise
  // pick an id for a null key by itself.
  rtree->createRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(Value(), 0, 1, 0, 1);
  EXPECT_EQ(ids(entries()), (std::vector<int64_t>{1, 6}));
}

TEST_F(RTree, BoundsAreStoredRoundedOutwards) {
  // Each pair differs by about 1e-7, less than the gap between neighbouring floats at these sizes
  // (about 4e-6 and 8e-6), so rounding to nearest could not keep the box inside its stored bounds.
  const Box b{9, 37.774929, 37.7749291, -122.419416, -122.4194159};
  create(b);
  auto stored = entries();
  ASSERT_EQ(stored.size(), 1u);
  // Exact comparison is right here: the stored floats widen to double without loss.
  EXPECT_EQ(stored[0].minLat, floatDown(b.minLat));
  EXPECT_EQ(stored[0].maxLat, floatUp(b.maxLat));
  EXPECT_EQ(stored[0].minLon, floatDown(b.minLon));
  EXPECT_EQ(stored[0].maxLon, floatUp(b.maxLon));
  EXPECT_LT(stored[0].minLat, b.minLat);
  EXPECT_GT(stored[0].maxLat, b.maxLat);
  EXPECT_LT(stored[0].minLon, b.minLon);
  EXPECT_GT(stored[0].maxLon, b.maxLon);
}

TEST_F(RTree, UpdateMovesABoxAndIgnoresMissingIds) {
  create({1, 0, 1, 0, 1});
  rtree->updateRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(Value(1), 5, 6, 7, 8);
  // No entry has id 2, and an update must not insert one.
  rtree->updateRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(Value(2), 5, 6, 7, 8);
  rtree->updateRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(Value(), 9, 9, 9, 9);
  auto stored = entries();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].id, 1);
  // Whole numbers of this size are exact as floats, so outward rounding leaves them alone.
  EXPECT_EQ(stored[0].minLat, 5);
  EXPECT_EQ(stored[0].maxLon, 8);
}

TEST_F(RTree, BoxQueriesFindTheIds) {
  const std::vector<Box> boxes = {
      {1, 0, 10, 0, 10},    // large
      {2, 2, 3, 2, 3},      // inside 1
      {3, 20, 30, 20, 30},  // elsewhere
  };
  for (const Box& b : boxes) create(b);
  struct Case {
    const char* where;
    std::vector<double> args;
    std::vector<uint64_t> ids;
  };
  // Arguments follow the marks: longitude pair first, then latitude. The third case asks for boxes
  // within 1 to 5, which box 1 fails by starting at 0. The fourth asks for boxes strictly around 2
  // to 3, so box 2, whose edges are exactly 2 and 3, drops out and box 1 stays.
  const std::vector<Case> cases = {
      {"minLongitude<=? and maxLongitude>=? and minLatitude<=? and maxLatitude>=?", {2.5, 2.5, 2.5, 2.5}, {1, 2}},
      {"minLongitude<=? and maxLongitude>=? and minLatitude<=? and maxLatitude>=?", {25, 25, 25, 25}, {3}},
      {"minLongitude>=? and maxLongitude<=? and minLatitude>=? and maxLatitude<=?", {1, 5, 1, 5}, {2}},
      {"minLongitude<? and maxLongitude>? and minLatitude<? and maxLatitude>?", {2, 3, 2, 3}, {1}},
      {"minLongitude<=? and maxLongitude>=? and minLatitude<=? and maxLatitude>=?", {50, 50, 50, 50}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    platform::ValueArray args(c.args.begin(), c.args.end());
    Ref<VxRidList> found = rtree->modelIdListWhereArgs(c.where, Value::array(args));
    // A query without matches, as in the last case, still answers a list and not null.
    ASSERT_TRUE(found);
    std::vector<uint64_t> got;
    for (const Value& n : found->asArrayOfNumbers()) got.push_back(n.unsignedLongLongValue());
    EXPECT_EQ(got, c.ids);
  }
}

TEST_F(RTree, ScaleFactorNeedsAThirdPair) {
  // Seven values for the five marks of the default insert: the write fails, nothing stored.
  rtree->createRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitudeScaleFactor(Value(1), 0, 1, 0, 1, 3);
  EXPECT_TRUE(entries().empty());

  auto scaled = makeRef<VxRTreeIndexEntity>("Scaled_RTree", db, nullptr);
  // The pair has to be added before the table is created, because the columns come from the
  // fields. Five fields become seven, matching the seven values of the insert.
  scaled->addRTreeMinFieldNameMaxFieldName(RTreeMinScaleFactor, RTreeMaxScaleFactor);
  ASSERT_TRUE(scaled->createTableIfMissing());
  scaled->createRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitudeScaleFactor(Value(4), 0, 1, 2, 3, 12);
  // TearDown waits for the fixture's entity only, so this second one is waited for here.
  scaled->waitForOutstandingWrites();
  auto rows = sqltest::column0(*db, "select minScaleFactor || ',' || maxScaleFactor from Scaled_RTree where modelId=4");
  // The single factor 12 fills both the minimum and the maximum; R*Tree bounds are reals, hence
  // the ".0" in the text.
  EXPECT_EQ(rows, (std::vector<std::string>{"12.0,12.0"}));
}

TEST_F(RTree, QueuedWritesRunInOrder) {
  db->setBackgroundWritingEnabled(true);
  create({1, 0, 1, 0, 1});
  // If this ran before the insert it would find no row, and the stored minimum would stay 0
  // instead of 3.
  rtree->updateRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(Value(1), 3, 4, 3, 4);
  auto stored = entries();  // waits for the queue first
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].minLat, 3);
}

TEST_F(RTree, ReadOnlyConnectionWritesNothing) {
  create({1, 0, 1, 0, 1});
  ASSERT_EQ(entries().size(), 1u);
  auto readOnly = storetest::openConnection(dir.file("p.db"), true);
  ASSERT_TRUE(readOnly);
  auto other = makeRef<VxRTreeIndexEntity>("WZPlace_RTree", readOnly, nullptr);
  EXPECT_FALSE(other->createTableIfMissing());
  other->createRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(Value(2), 0, 1, 0, 1);
  other->createRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitudeScaleFactor(Value(3), 0, 1, 0, 1, 1);
  other->updateRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(Value(1), 5, 6, 5, 6);
  // The writes are turned away before they reach a queue, so there is nothing to wait for.
  EXPECT_FALSE(other->hasOutstandingWrites());
  auto stored = entries(readOnly.get());
  ASSERT_EQ(stored.size(), 1u);
  // The one row still has its first bounds: ids 2 and 3 were not inserted and id 1 was not moved
  // to 5.
  EXPECT_EQ(stored[0].minLat, 0);
  // TearDown closes just the fixture's connection, so this one is closed by hand.
  readOnly->close();
}

}  // namespace
