// Result sets: getters over one mixed row, NULL detection, lookup by name, the lock, the
// end of the rows, cancellation.
#include <latch>
#include <thread>

#include "SqlTestSupport.h"
#include "platform/Exception.h"
#include "sql/VxKCanceler.h"
#include "sql/VxKResultSet.h"

namespace sqltest {
namespace {

using JVMB_QUILLA::VxKCanceler;
using JVMB_QUILLA::VxKResultSet;

class ResultSet : public ::testing::Test {
 protected:
  void SetUp() override {
    db = openMemory();
    ASSERT_TRUE(db->update("create table m (modelId integer, NAME text, r real, b blob, e blob, z, big integer)"));
    const uint8_t bytes[] = {7, 8, 9};
    ASSERT_TRUE(db->update("insert into m values (?, ?, ?, ?, ?, ?, ?)", 5, "12", 2.5, Value::data(bytes, 3),
                           Value::data(nullptr, 0), nullptr, int64_t{4294967297}));
    ASSERT_TRUE(db->update("insert into m values (0, null, 0.0, null, null, null, 20000)"));
  }
  Ref<VxKResultSet> row(int64_t modelId) {
    auto rs = db->query("select modelId, NAME, r, b, e, z, big from m where modelId = ?", modelId);
    EXPECT_TRUE(rs->next());
    return rs;
  }
  void TearDown() override { db->close(); }
  Ref<VxKDatabaseManager> db;
};

TEST_F(ResultSet, GettersOverAMixedRow) {
  auto rs = row(5);
  EXPECT_EQ(rs->intForColumnIndex(0), 5);
  EXPECT_EQ(rs->stringForColumnIndex(1), "12");
  EXPECT_STREQ(rs->bytesForColumnIndex(1), "12");
  EXPECT_EQ(rs->numberForColumnIndex(1), Value(12));  // text read as its integer
  EXPECT_EQ(rs->numberForColumnIndex(2), Value(2.5));
  EXPECT_EQ(rs->numberForColumnIndex(2).kind(), Value::Kind::Double);
  EXPECT_EQ(rs->doubleForColumnIndex(2), 2.5);
  EXPECT_EQ(rs->dateForColumnIndex(2), platform::Date(2.5));
  EXPECT_EQ(rs->dataForColumnIndex(3), (platform::Bytes{7, 8, 9}));
  EXPECT_EQ(rs->dataForColumnIndex(4), std::nullopt);  // an empty blob
  EXPECT_EQ(rs->intForColumnIndex(6), 1);              // the engine's 32-bit reading
  EXPECT_EQ(rs->longLongForColumnIndex(6), 4294967297);
  EXPECT_EQ(rs->longForColumnIndex(6), 4294967297);
  EXPECT_TRUE(rs->boolForColumnIndex(0));
  EXPECT_EQ(rs->stringForColumnIndexNumber(Value(1)), Value("12"));
  EXPECT_EQ(rs->dataForColumnIndexNumber(Value(3)), Value::data(platform::Bytes{7, 8, 9}));
  EXPECT_EQ(rs->description(), "VxKResultSet: select modelId, NAME, r, b, e, z, big from m where modelId = ?");
  rs->close();
}

TEST_F(ResultSet, NullDetection) {
  struct Case {
    int64_t modelId;
    int column;
    bool dateIsNil, doubleNumberIsNil, intNumberIsNil;
  };
  // Row 0 holds a stored 0 in modelId and r; NULL in NAME, b and z.
  const Case cases[] = {
      {0, 0, false, false, false}, {0, 2, false, false, false}, {0, 5, true, true, true},
      {0, 1, true, true, true},    {5, 5, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.modelId << "/" << c.column);
    auto rs = row(c.modelId);
    EXPECT_EQ(!rs->dateForColumnIndex(c.column).has_value(), c.dateIsNil);
    EXPECT_EQ(rs->doubleNumberForColumnIndex(c.column).isNil(), c.doubleNumberIsNil);
    EXPECT_EQ(rs->intNumberForColumnIndex(c.column).isNil(), c.intNumberIsNil);
    EXPECT_EQ(rs->numberForColumnIndex(c.column).isNil(), c.intNumberIsNil);
    EXPECT_EQ(!rs->stringForColumnIndex(c.column).has_value(), c.intNumberIsNil);
    rs->close();
  }
  auto rs = row(0);
  EXPECT_EQ(rs->dateForColumnIndex(0), platform::Date(0));  // the reference date itself
  EXPECT_EQ(rs->timeIntervalForColumnIndex(5), 0.0);
  EXPECT_EQ(rs->dateForColumnIndexNumber(Value(5)), Value());
  EXPECT_EQ(rs->bytesForColumnIndex(5), nullptr);
  rs->close();
}

TEST_F(ResultSet, LookupByName) {
  auto rs = row(5);
  const std::pair<const char*, int64_t> cases[] = {{"modelId", 0}, {"modelid", 0}, {"MODELID", 0}, {"NAME", 1},
                                                   {"name", 1},    {"Name", 1},    {"uuid", -1}};
  for (auto [name, index] : cases) EXPECT_EQ(rs->columnIndexForName(name), index) << name;
  EXPECT_EQ(rs->stringForColumn("name"), "12");
  EXPECT_EQ(rs->longLongForColumn("BIG"), 4294967297);
  EXPECT_EQ(rs->numberForColumn("R"), Value(2.5));
  EXPECT_EQ(rs->dataForColumn("b"), (platform::Bytes{7, 8, 9}));
  rs->close();
  // Lower case beyond ASCII: a column named in capitals is found by its lower-case form.
  auto named = db->query("select 1 as \"Äpfel\", 2 as \"ΣΟΦΊΑ\"");
  ASSERT_TRUE(named->next());
  EXPECT_EQ(named->columnIndexForName("äpfel"), 0);
  EXPECT_EQ(named->columnIndexForName("σοφία"), 1);
  EXPECT_EQ(named->columnIndexForName("ÄpFeL"), 0);  // any form with the same lower case
  EXPECT_EQ(named->columnIndexForName("apfel"), -1);
  named->close();
  rs = row(5);
  // A name that is no column answers the empty values without touching the engine.
  EXPECT_EQ(rs->intForColumn("uuid"), 0);
  EXPECT_EQ(rs->doubleForColumn("uuid"), 0.0);
  EXPECT_FALSE(rs->boolForColumn("uuid"));
  EXPECT_EQ(rs->stringForColumn("uuid"), std::nullopt);
  EXPECT_EQ(rs->bytesForColumn("uuid"), nullptr);
  EXPECT_EQ(rs->dateForColumn("uuid"), std::nullopt);
  EXPECT_TRUE(rs->numberForColumn("uuid").isNil());
  rs->close();
}

TEST_F(ResultSet, HoldsTheConnectionLockUntilClosed) {
  auto rs = db->query("select modelId from m");
  EXPECT_EQ(db->activeResultSet(), rs.get());
  EXPECT_FALSE(lockFreeForOtherThreads(*db));
  rs->close();
  EXPECT_EQ(db->activeResultSet(), nullptr);
  EXPECT_TRUE(lockFreeForOtherThreads(*db));
  rs->close();  // closing twice releases once
  EXPECT_FALSE(rs->next());
  EXPECT_TRUE(lockFreeForOtherThreads(*db));

  // The last release of an unclosed set closes it.
  auto dropped = db->query("select modelId from m");
  EXPECT_FALSE(lockFreeForOtherThreads(*db));
  dropped.reset();
  EXPECT_TRUE(lockFreeForOtherThreads(*db));

  // Another thread waits for the connection while a set is open.
  auto held = db->query("select modelId from m");
  std::latch tried(1);
  bool otherGotRows = false;
  std::thread other([&] {
    tried.count_down();
    auto its = db->query("select modelId from m");  // blocks until `held` is closed
    otherGotRows = its->next();
    its->close();
  });
  tried.wait();
  EXPECT_TRUE(held->next());
  held->close();
  other.join();
  EXPECT_TRUE(otherGotRows);
}

TEST_F(ResultSet, StaysAtTheEnd) {
  auto rs = db->query("select modelId from m order by modelId");
  EXPECT_TRUE(rs->next());
  EXPECT_TRUE(rs->next());
  EXPECT_FALSE(rs->next());
  uint32_t errors = db->sqlErrorCount();
  EXPECT_FALSE(rs->next());  // the engine would run the query again
  EXPECT_FALSE(rs->next());
  EXPECT_EQ(db->sqlErrorCount(), errors);
  rs->close();
}

// The preparation's failure is counted, and the first next() the engine's misuse.
TEST_F(ResultSet, FailedPreparationAnswersNoRows) {
  uint32_t errors = db->sqlErrorCount();
  auto rs = db->query("select nothing from nowhere");
  ASSERT_TRUE(rs);
  EXPECT_EQ(db->sqlErrorCount(), errors + 1);
  EXPECT_FALSE(rs->next());
  EXPECT_EQ(db->sqlErrorCount(), errors + 2);
  EXPECT_FALSE(rs->next());
  rs->close();
  EXPECT_EQ(db->sqlErrorCount(), errors + 2);
  EXPECT_TRUE(lockFreeForOtherThreads(*db));

  db->setThrowExceptionOnError(true);
  rs = db->query("select nothing from nowhere");
  EXPECT_THROW(rs->next(), platform::Exception);
  rs->close();
  db->setThrowExceptionOnError(false);
  EXPECT_TRUE(lockFreeForOtherThreads(*db));
}

TEST_F(ResultSet, CanceledSetAnswersNoWithoutStepping) {
  auto canceler = makeRef<VxKCanceler>();
  auto rs = db->queryWithArgs("select modelId from m order by modelId", Value::array());
  rs->setCanceler(canceler);
  EXPECT_FALSE(rs->canceled());
  EXPECT_TRUE(rs->next());
  std::thread([&] { canceler->cancelProgressPanel(nullptr); }).join();
  EXPECT_TRUE(rs->canceled());
  EXPECT_FALSE(rs->next());
  canceler->setCanceled(false);
  EXPECT_TRUE(rs->next());  // the second row: canceled calls did not step
  EXPECT_EQ(rs->longLongForColumnIndex(0), 5);
  canceler->skipProgressPanel(nullptr);
  EXPECT_FALSE(rs->next());
  EXPECT_FALSE(lockFreeForOtherThreads(*db));  // still open until closed
  rs->close();
  EXPECT_TRUE(lockFreeForOtherThreads(*db));
}

TEST(ResultSetNumbers, NumbersOfIntegers) {
  for (int64_t v : {int64_t{-10}, int64_t{5}, int64_t{5000}, int64_t{20000}, INT64_MIN}) {
    EXPECT_EQ(VxKResultSet::numberWithLongLong(v), Value(v));
  }
}

}  // namespace
}  // namespace sqltest
