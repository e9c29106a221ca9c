// Row-id lists bound to the "#?" list placeholder of the SQL layer.

#include <gtest/gtest.h>

#include "RidListTestSupport.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/VxLockedRidList.h"

using JVMB_QUILLA::VxKDatabaseManager;
using JVMB_QUILLA::VxLockedRidList;

namespace {

// SetUp runs before each test, so each one starts with its own in-memory database and an empty
// table.
class VxRidListSql : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = makeRef<VxKDatabaseManager>(":memory:");
    ASSERT_TRUE(db_->openAsReadOnlyAttemptJournalCleanup(false, false));
    ASSERT_TRUE(db_->update("create table t (id integer primary key)"));
  }
  // Rows 1 to n.
  void fill(int64_t n) {
    // The recursion emits 1 before it tests the limit, so n must be at least 1: with 0 it would
    // still insert row 1.
    ASSERT_TRUE(
        db_->update("with recursive c(x) as (select 1 union all select x + 1 from c where x < ?) "
                    "insert into t select x from c",
                    n));
  }
  void TearDown() override { db_->close(); }

  // count(*) and sum(id) of the rows whose id is in the list bound to "#?".
  std::pair<int64_t, int64_t> countAndSum(const Ref<VxRidList>& list) {
    // total() gives 0.0 over no rows, where sum() would give null. Its double is exact here: the
    // largest sum is 1,000,001,000,000, far below 2^53.
    auto rs = db_->queryWithArgs("select count(*), total(id) from t where id in (#?)", Value::array({Value(list)}));
    // A failed query leaves -1, which no real count can equal.
    std::pair<int64_t, int64_t> r{-1, -1};
    if (rs && rs->next()) r = {rs->longLongForColumnIndex(0), static_cast<int64_t>(rs->doubleForColumnIndex(1))};
    if (rs) rs->close();
    return r;
  }

  Ref<VxKDatabaseManager> db_;
};

TEST_F(VxRidListSql, MillionIdListBindsToTheListPlaceholder) {
  fill(2000000);
  auto list = makeRef<VxRidList>();
  int64_t sum = 0;
  for (uint64_t r = 2; r <= 2000000; r += 2) {  // 1,000,000 ids over 1954 blocks
    list->setRid(r);
    sum += static_cast<int64_t>(r);
  }
  list->setRid(5000000);  // no such row
  EXPECT_EQ(countAndSum(list), std::make_pair(int64_t{1000000}, sum));
}

TEST_F(VxRidListSql, SmallLockedAndEmptyLists) {
  // 100,000 rows, enough to include the ids 70000 and 99999 used below.
  fill(2000000 / 20);
  EXPECT_EQ(countAndSum(listOf({3, 1024, 99999})), std::make_pair(int64_t{3}, int64_t{101026}));
  auto locked = makeRef<VxLockedRidList>();
  locked->setRid(7);
  locked->setRid(70000);
  EXPECT_EQ(countAndSum(locked), std::make_pair(int64_t{2}, int64_t{70007}));
  // An empty list must still form a valid query that matches no row.
  EXPECT_EQ(countAndSum(makeRef<VxRidList>()), std::make_pair(int64_t{0}, int64_t{0}));
}

}  // namespace
