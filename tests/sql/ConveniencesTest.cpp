// Query conveniences over a small table: collections, dictionaries and single values.
#include "SqlTestSupport.h"
#include "sql/VxKPreparedSql.h"

namespace sqltest {
namespace {

using JVMB_QUILLA::VxKPreparedSql;
using platform::Date;

// Gives each test its own in-memory table, so nothing carries over between tests.
class Conveniences : public ::testing::Test {
 protected:
  void SetUp() override {
    db = openMemory();
    // Column n has no declared type, so SQLite stores 1 as an integer and 2.5 as a real,
    // unconverted.
    ASSERT_TRUE(db->update("create table kv (k text, v text, d real, n, ord integer)"));
    // The key a occurs twice, at ord 1 and 3, to test duplicates. Each of k, v, d and n is NULL in
    // at least one row, and d also holds a real 0.0 at ord 4.
    const char* rows =
        "insert into kv values ('a', 'x', 60.0, 1, 1), ('b', null, null, 2.5, 2), ('a', 'y', 120.0, 1, 3),"
        " (null, 'z', 0.0, null, 4)";
    ASSERT_TRUE(db->update(rows));
  }
  void TearDown() override { db->close(); }
  Ref<VxKDatabaseManager> db;
};

TEST_F(Conveniences, CollectionsTable) {
  // The query sits in a function so that it runs inside the loop, under its case's trace, and not
  // while the table is being built.
  struct Case {
    const char* name;
    std::function<Value()> run;
    Value expected;
  };
  // The bound number picks the rows: 0 takes all four, 3 only the last, 10 none. The ordering
  // decides which duplicate key counts as the later one.
  const std::string all = "select %s from kv where ord > ? order by ord";
  // The deduced return type is a plain string, so the caller gets a copy and no reference to the
  // local s.
  auto sql = [&](const char* columns) {
    std::string s = all;
    return s.replace(s.find("%s"), 2, columns);
  };
  // A row with a NULL key or value is dropped from a dictionary: of a/x, b/NULL, a/y and NULL/z
  // only a/y remains, as it replaces a/x. If nothing is left, the result is nil and not an empty
  // collection.
  const Case cases[] = {
      {"array keeps duplicates and order, skips NULL", [&] { return db->arrayOfStringsForQuery(sql("k"), 0); },
       Value::array({"a", "b", "a"})},
      {"array with the values in an array",
       [&] { return db->arrayOfStringsForQueryWithArgs(sql("v"), Value::array({1})); }, Value::array({"y", "z"})},
      {"set of strings", [&] { return db->setOfStringsForQuery(sql("k"), 0); }, Value::set({"a", "b"})},
      {"set of numbers", [&] { return db->setOfNumbersForQuery(sql("n"), 0); }, Value::set({1, 2.5})},
      {"set of dates", [&] { return db->setOfDatesForQueryWithArgs(sql("d"), Value::array({0})); },
       Value::set({Date(60), Date(120), Date(0)})},
      {"dictionary: the later key wins, NULL skipped", [&] { return db->dictionaryOfStringsForQuery(sql("k, v"), 0); },
       Value::dictionary({{"a", "y"}})},
      {"dictionary of dates", [&] { return db->dictionaryOfDatesForQuery(sql("k, d"), 0); },
       Value::dictionary({{"a", Date(120)}})},
      {"dictionary by getters",
       [&] {
         // The first getter reads column 0 as the key, the second column 1 as the value. The row
         // with ord 4 drops out because its k is NULL.
         return db->dictionaryWithKeySelectorValueSelectorForQueryWithArgs(
             &JVMB_QUILLA::VxKResultSet::numberForColumnIndexNumber,
             &JVMB_QUILLA::VxKResultSet::stringForColumnIndexNumber, sql("ord, k"), Value::array({0}));
       },
       Value::dictionary({{1, "a"}, {2, "b"}, {3, "a"}})},
      {"no rows: nil", [&] { return db->arrayOfStringsForQuery(sql("k"), 10); }, Value()},
      {"no rows: nil set", [&] { return db->setOfStringsForQuery(sql("k"), 10); }, Value()},
      {"only NULLs: nil", [&] { return db->setOfNumbersForQuery(sql("n"), 3); }, Value()},
      {"no rows: nil dictionary", [&] { return db->dictionaryOfStringsForQuery(sql("k, v"), 10); }, Value()},
      {"a failing query: nil", [&] { return db->arrayOfStringsForQuery("select k from nowhere"); }, Value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value got = c.run();
    EXPECT_EQ(got, c.expected) << got.description();
    // Also compares the kind, so nil cannot pass for an empty collection.
    EXPECT_EQ(got.kind(), c.expected.kind());
    // The lock must be given back on every path, including no rows and a failing query.
    EXPECT_TRUE(lockFreeForOtherThreads(*db));
  }
}

TEST_F(Conveniences, SingleValuesTable) {
  // At most one row matches: ord 9 does not exist and shows each getter's answer for a missing
  // row.
  const char* row = "select %s from kv where ord = ?";
  auto sql = [&](const char* column) {
    std::string s = row;
    return s.replace(s.find("%s"), 2, column);
  };
  // Found (ord 1) and no row (ord 9).
  EXPECT_EQ(db->stringForQuery(sql("k"), 1), "a");
  EXPECT_EQ(db->stringForQuery(sql("k"), 9), std::nullopt);
  EXPECT_EQ(db->numberForQuery(sql("n"), 2), Value(2.5));
  EXPECT_EQ(db->numberForQuery(sql("n"), 9), Value());
  EXPECT_EQ(db->dateForQuery(sql("d"), 1), Date(60));
  EXPECT_EQ(db->dateForQuery(sql("d"), 9), std::nullopt);
  EXPECT_EQ(db->dataForQuery("select x'0102'"), (platform::Bytes{1, 2}));
  EXPECT_EQ(db->dataForQuery(sql("k"), 9), std::nullopt);
  EXPECT_EQ(db->doubleForQuery(sql("d"), 3), 120.0);
  // A missing row reads as 0.0, the same as the value stored at ord 4, so callers cannot tell them
  // apart.
  EXPECT_EQ(db->doubleForQuery(sql("d"), 9), 0.0);
  EXPECT_TRUE(db->boolForQuery(sql("n"), 1));
  EXPECT_FALSE(db->boolForQuery(sql("n"), 9));
  EXPECT_EQ(db->intForQuery(sql("ord"), 3), 3);
  // The integer getters answer -1 for a missing row, which a stored -1 would look like too.
  EXPECT_EQ(db->intForQuery(sql("ord"), 9), -1);
  // This is 2^32 + 1; cut down to 32 bits it would read as 1.
  EXPECT_EQ(db->longLongForQuery("select 4294967297"), 4294967297);
  EXPECT_EQ(db->longLongForQuery(sql("ord"), 9), -1);
  EXPECT_EQ(db->longForQuery(sql("ord"), 9), -1);
  // A query that fails gives the same -1 as one without rows.
  EXPECT_EQ(db->intForQuery("select ord from nowhere"), -1);
  // A statement serves as the SQL; a "#?" takes one list in the call.
  auto statement = makeRef<VxKPreparedSql>(db, "select count(*) from kv where ord in (#?) and n = ?", false);
  // The whole array fills "#?" and the 1 goes to the plain placeholder. Of ord 1, 2 and 3, rows 1
  // and 3 have n = 1, hence 2.
  EXPECT_EQ(db->intForQuery(statement, Value::array({1, 2, 3}), 1), 2);
  EXPECT_TRUE(lockFreeForOtherThreads(*db));
}

}  // namespace
}  // namespace sqltest
