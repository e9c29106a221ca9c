// Statements: placeholder expansion, binding by kind, failed runs, reuse, mark lists.
#include "SqlTestSupport.h"
#include "platform/Exception.h"
#include "sql/VxKPreparedSql.h"

namespace sqltest {
namespace {

using JVMB_QUILLA::VxKPreparedSql;

// Gives every test ten rows, v from 1 to 10 and w always 5, in a fresh memory database.
class PreparedSql : public ::testing::Test {
 protected:
  void SetUp() override {
    db = openMemory();
    ASSERT_TRUE(db->update("create table t (v integer, w integer)"));
    ASSERT_TRUE(
        db->update("with recursive n(i) as (select 1 union all select i + 1 from n where i < 10) insert into t select "
                   "i, 5 from n"));
  }
  void TearDown() override { db->close(); }
  Ref<VxKDatabaseManager> db;
};

// With 5 and 7 around the list the outer conditions hold for every row, so the list alone decides
// the result. The last mark also proves that binding carries on after the expanded ones: for the
// list 3, 1, 12 the 7 goes to position 5, and 12 matches no row.
constexpr const char* kListSql = "select v from t where w = ? and v in (#?) and ? = 7 order by v";

TEST_F(PreparedSql, ListExpansionAndBindingTable) {
  struct Case {
    const char* name;
    Value args;
    const char* expanded;  // the text of the run ("" when the run fails)
    std::vector<std::string> rows;
    uint32_t errors;  // counted by the run and its rows: a run without a statement counts its
                      // failure, and its first next() the engine's misuse
  };
  // Null and an empty list both expand to "in ()", which SQLite accepts and which matches nothing,
  // so they count no error. A list argument that is text or absent stops the expansion at its
  // mark, leaving the text cut off after "v in (".
  const Case cases[] = {
      {"array",
       Value::array({5, Value::array({3, 1, 12}), 7}),
       "select v from t where w = ? and v in (?,?,?) and ? = 7 order by v",
       {"1", "3"},
       0},
      {"set",
       Value::array({5, Value::set({4, 9}), 7}),
       "select v from t where w = ? and v in (?,?) and ? = 7 order by v",
       {"4", "9"},
       0},
      {"id sequence",
       Value::array({5, makeRef<TestIds>(std::vector<uint64_t>{2, 8, 10}), 7}),
       "select v from t where w = ? and v in (?,?,?) and ? = 7 order by v",
       {"2", "8", "10"},
       0},
      {"null",
       Value::array({5, Value::null(), 7}),
       "select v from t where w = ? and v in () and ? = 7 order by v",
       {},
       0},
      {"empty list",
       Value::array({5, Value::array(), 7}),
       "select v from t where w = ? and v in () and ? = 7 order by v",
       {},
       0},
      {"text at #?", Value::array({5, "1,2", 7}), "select v from t where w = ? and v in (", {}, 2},
      {"missing argument", Value::array({5}), "select v from t where w = ? and v in (", {}, 2},
      {"too many arguments",
       Value::array({5, Value::array({1}), 7, 8}),
       "select v from t where w = ? and v in (?) and ? = 7 order by v",
       {},
       1},  // bound in part: nothing is stepped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sql = makeRef<VxKPreparedSql>(db, kListSql, true);
    EXPECT_FALSE(sql->isPrepared());  // list SQL is prepared at every run
    // A list mark counts as one argument however many values it takes.
    EXPECT_EQ(sql->numberOfArguments(), 3u);
    uint32_t errors = db->sqlErrorCount();
    auto rs = sql->queryWithArgs(c.args);
    // Even a failed run answers a set; the failure shows in the error count and the lack of rows.
    ASSERT_TRUE(rs);
    EXPECT_EQ(sql->expandedSql(), c.expanded);
    std::vector<std::string> rows;
    while (rs->next()) rows.push_back(*rs->stringForColumnIndex(0));
    // The open set holds the connection lock, so it has to be closed before the lock is tested
    // below.
    rs->close();
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(db->sqlErrorCount(), errors + c.errors);
    EXPECT_TRUE(lockFreeForOtherThreads(*db));
  }
}

TEST_F(PreparedSql, ListSqlWithoutArgumentArrayFails) {
  auto sql = makeRef<VxKPreparedSql>(db, "delete from t where v in (#?)", false);
  EXPECT_FALSE(sql->queryWithArgs(Value()));  // nil answers nil, locking nothing
  EXPECT_TRUE(lockFreeForOtherThreads(*db));
  ASSERT_TRUE(sql->updateWithArgs(Value::array({Value::array({1})})));
  EXPECT_FALSE(sql->updateWithArgs(Value()));  // must not rerun the last expanded text
  // Ten rows less the single one with v = 1, removed by the successful run.
  EXPECT_EQ(column0(*db, "select count(*) from t"), std::vector<std::string>{"9"});
  // A new object has no earlier expansion to fall back on, so this covers the other path: the
  // statement must stay null.
  auto first = makeRef<VxKPreparedSql>(db, "delete from t where v in (#?)", false);
  EXPECT_FALSE(first->updateWithArgs(Value()));  // nor prepare an empty text
  EXPECT_EQ(first->statement(), nullptr);
}

TEST_F(PreparedSql, FailedBindingRunsNothing) {
  struct Case {
    const char* name;
    Value args;
  };
  const Case cases[] = {
      {"too many", Value::array({1, 2, 3})},
      {"too few", Value::array({1})},
      {"empty array", Value::array()},
      {"nil array", Value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t errors = db->sqlErrorCount();
    EXPECT_FALSE(db->updateWithArgs("insert into t values (?, ?)", c.args));
    EXPECT_EQ(db->sqlErrorCount(), errors + 1);
  }
  // SQLite reads an unbound mark as NULL, so running the case with one argument would have stored
  // (1, NULL), and the ones with none (NULL, NULL).
  EXPECT_EQ(column0(*db, "select count(*) from t where v is null or w is null"), std::vector<std::string>{"0"});
  auto sql = makeRef<VxKPreparedSql>(db, "select ?, ?", true);
  // Declared after the statement and held past its close, so preparing, binding and closing all
  // happen under the lock.
  platform::MutexLock hold(db->databaseLock());  // the steps of a run need it
  ASSERT_TRUE(sql->prepare());
  EXPECT_EQ(sql->bindArguments(Value::array({1, 2, 3})), 25);  // SQLITE_RANGE
  sql->close();
}

// Each value is bound twice in one query: typeof shows the storage class the engine received, and
// the second column shows what a getter makes of it.
TEST_F(PreparedSql, ValuesBindByKind) {
  struct Case {
    const char* name;
    Value value;
    const char* type;
    Value read;  // read back as a number, or with the getter of the text / data kind
    char getter = 'n';
  };
  const uint8_t bytes[] = {0, 1, 2, 255};
  // -9007199254740993 is -(2^53 + 1), which a double cannot hold, so it comes back intact only if
  // it is bound and read as a 64-bit integer.
  const Case cases[] = {
      {"text", "abc", "text", "abc"},
      {"YES", true, "integer", 1},
      {"NO", false, "integer", 0},
      {"int64", int64_t{-9007199254740993}, "integer", int64_t{-9007199254740993}},
      {"uint64", uint64_t{1} << 40, "integer", int64_t{1} << 40},
      {"double", 1.5, "real", 1.5},
      {"date", platform::Date(60), "real", 60.0},
      {"data", Value::data(bytes, sizeof bytes), "blob", Value::data(bytes, sizeof bytes)},
      {"empty data", Value::data(nullptr, 0), "blob", Value(), 'd'},
      {"null", Value::null(), "null", Value()},
      {"nil", Value(), "null", Value()},
      {"array as a single value", Value::array({1}), "text", Value::array({1}).description()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rs = db->queryWithArgs("select typeof(?), ?", Value::array({c.value, c.value}));
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->stringForColumnIndex(0), c.type);
    // The expected value picks the getter. Empty data is expected to read as nil, which has no
    // kind to go by, so that case names 'd' itself.
    char getter = c.read.isText() ? 't' : c.read.isData() ? 'd' : c.getter;
    Value read = getter == 't'   ? rs->stringForColumnIndexNumber(1)
                 : getter == 'd' ? rs->dataForColumnIndexNumber(1)
                                 : rs->numberForColumnIndex(1);
    EXPECT_EQ(read, c.read) << read.description();
    // Compared separately so that an integer coming back as a double of the same value, or the
    // reverse, would fail.
    if (c.read.isNumber()) {
      EXPECT_EQ(read.kind(), c.read.kind());
    }
    rs->close();
  }
}

TEST_F(PreparedSql, SmallListExpansionsKeepTheirStatementForTheSameWidths) {
  auto sql = makeRef<VxKPreparedSql>(db, kListSql, false);
  platform::ValueArray wide;
  // One value more than the limit, cycling through 1 to 10. Repeated values in an IN list do not
  // repeat rows, so each row is still expected once.
  for (uint64_t i = 0; i <= JVMB_QUILLA::kKeptListMarksLimit; ++i) wide.emplace_back(static_cast<int64_t>(i % 10 + 1));
  struct Step {
    const char* name;
    Value list;
    std::vector<std::string> rows;
    bool sameStatement;  // the statement of the step before runs again
    bool kept;           // a statement is kept after the run
  };
  // The steps depend on their order, since each is compared with the statement left by the one
  // before. What counts is the width, not the values or the kind of collection: the set {7} reuses
  // the statement prepared for the array {5}.
  const Step steps[] = {
      {"first", Value::array({3, 1, 12}), {"1", "3"}, false, true},
      {"same width, other values", Value::array({2, 4, 6}), {"2", "4", "6"}, true, true},
      {"narrower", Value::array({5}), {"5"}, false, true},
      {"same width again", Value::set({7}), {"7"}, true, true},
      {"wider than kept statements",
       Value::array(wide),
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
       false,
       false},
      {"small again", Value::array({9}), {"9"}, false, true},
  };
  sqlite3_stmt* before = nullptr;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    auto rs = sql->queryWithArgs(Value::array({5, step.list, 7}));
    // Only sameness is checked: a newly prepared statement may get the address of a finalized one,
    // so a different pointer cannot be demanded.
    if (step.sameStatement) {
      EXPECT_EQ(sql->statement(), before);
    }
    std::vector<std::string> rows;
    while (rs->next()) rows.push_back(*rs->stringForColumnIndex(0));
    rs->close();
    EXPECT_EQ(rows, step.rows);
    // Read after the close, when the run has decided whether to keep its statement. The wide run
    // leaves null, so the step after it starts afresh.
    EXPECT_EQ(sql->statement() != nullptr, step.kept);
    before = sql->statement();
  }
  // The connection finalizes the kept statement when it closes: no busy wait.
  FakeSleep sleeps;
  db->close();
  EXPECT_EQ(sleeps.sleeps(), 0u);
}

// Every id gets its own mark, so the expanded list alone is 1,999,999 characters long, and the
// connection's limits on SQL length and on bound variables must allow for that.
TEST_F(PreparedSql, MillionIdListBindsAndRuns) {
  platform::ValueArray ids;
  ids.reserve(1000000);
  for (int64_t i = 1; i <= 1000000; ++i) ids.emplace_back(i * 2);
  auto rs = db->query("select count(*) from t where v in (#?)", Value::array(std::move(ids)));
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(rs->longLongForColumnIndex(0), 5);  // 2, 4, 6, 8, 10
  rs->close();
}

// One statement has one cursor, so running it again while a reader is open would reset that
// reader. The set is left open on row 1 while a second query and an update use the same object.
TEST_F(PreparedSql, RegisteredStatementInUseRunsAFreshCopy) {
  auto sql = makeRef<VxKPreparedSql>(db, "select v from t where v <= ? order by v", true);
  ASSERT_TRUE(sql->isPrepared());
  auto outer = sql->queryWithArgs(Value::array({3}));
  ASSERT_TRUE(outer->next());
  EXPECT_EQ(outer->longLongForColumnIndex(0), 1);
  std::vector<int64_t> inner;
  auto second = sql->queryWithArgs(Value::array({2}));
  // The second set belongs to another object, which shows that the copy was made.
  EXPECT_NE(second->preparedSql(), sql);
  while (second->next()) inner.push_back(second->longLongForColumnIndex(0));
  second->close();
  EXPECT_EQ(inner, (std::vector<int64_t>{1, 2}));
  EXPECT_FALSE(db->update(sql, 1));  // a copy runs (and answers a row, so NO)
  ASSERT_TRUE(outer->next());
  EXPECT_EQ(outer->longLongForColumnIndex(0), 2);  // the reader was not reset
  outer->close();
  EXPECT_TRUE(lockFreeForOtherThreads(*db));
  // The copies came and went without costing the original its statement.
  EXPECT_TRUE(sql->isPrepared());
}

TEST_F(PreparedSql, UpdateAnswers) {
  uint32_t errors = db->sqlErrorCount();
  EXPECT_FALSE(db->update("pragma locking_mode"));  // answers a row: a failed update
  EXPECT_FALSE(db->update("insert into nowhere values (1)"));
  EXPECT_EQ(db->sqlErrorCount(), errors + 1);
  EXPECT_TRUE(db->update("insert into t values (?, ?)", 11, nullptr));  // nil in the call is NULL
  EXPECT_EQ(column0(*db, "select count(*) from t where w is null"), std::vector<std::string>{"1"});
  db->setInTransaction(true);
  EXPECT_TRUE(db->update("delete from t where v = ?", 11));
  // The insert made before the flag was set is not in this count.
  EXPECT_EQ(db->uncommittedUpdates(), 1u);
  db->setInTransaction(false);
}

TEST_F(PreparedSql, ThrowingConnectionRaisesNamedExceptions) {
  db->setThrowExceptionOnError(true);
  struct Case {
    const char* sql;
    const char* name;
  };
  // The smallest 64-bit integer is written as a subtraction because its digits alone do not fit an
  // integer literal. Its absolute value does not fit either, so the engine fails only when it
  // evaluates the row.
  const Case cases[] = {
      {"select abs(-9223372036854775807 - 1)", "SQLITE_ERROR"},  // fails while stepping
      {"select * from nowhere", "SQLITE_MISUSE"},                // fails to prepare
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      (void)db->update(c.sql);
      ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
      EXPECT_EQ(e.name(), c.name);
      // Both failures surface at the step, even the one that never got a statement; only the name
      // tells them apart.
      EXPECT_EQ(e.reason(), "sqlite3_step");
    }
  }
  // The set lives inside the try block, so leaving it by exception releases the set before the
  // lock is tested. Here the reason carries the result code and the engine's message, unlike the
  // update path above.
  try {
    auto rs = db->query(cases[0].sql);
    rs->next();
    ADD_FAILURE() << "no exception";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.name(), "SQLITE_ERROR");
    EXPECT_EQ(e.reason(), "SQLITE_ERROR: rc:1 'integer overflow'");
  }
  EXPECT_TRUE(lockFreeForOtherThreads(*db));  // the set was let go while unwinding
}

TEST(PreparedSqlText, CountsAndGathering) {
  // Question marks are counted without parsing the SQL, so the one inside the quoted text counts
  // too.
  EXPECT_EQ(VxKPreparedSql::countBindPoints("a = ? and b in (#?) and c = '?'"), 3u);
  EXPECT_EQ(VxKPreparedSql::countBindPoints(nullptr), 0u);
  // Counting and gathering work on the text alone, so no connection is given.
  auto sql = makeRef<VxKPreparedSql>(nullptr, "select a from t where b = ? and c in (#?) and d = ?", false);
  EXPECT_TRUE(sql->hasMultibindPoints());
  EXPECT_EQ(VxKPreparedSql::countBindPoints(sql), 2u);  // the single "?" before expansion
  EXPECT_EQ(sql->numberOfArguments(), 3u);
  // Gathering fills up to the number of arguments and turns nil into null: two values for three
  // marks become 1, null, null. The static form below cuts the surplus instead, so 1, 2, 3 for two
  // marks becomes 1, 2.
  EXPECT_EQ(sql->gatherArgsFromVarArgs({1, Value()}), Value::array({1, Value::null(), Value::null()}));
  EXPECT_EQ(VxKPreparedSql::gatherArgsForSqlVarArgs("? ?", {1, 2, 3}), Value::array({1, 2}));
  EXPECT_EQ(sql->description(), "VxKPreparedSql (unprepared): select a from t where b = ? and c in (#?) and d = ?");
}

TEST(PreparedSqlText, QuestionMarkLists) {
  // The widths lie on and around 8192 and its multiples as well as at the small end. A list of n
  // marks has n - 1 commas and none at either end.
  for (uint64_t n : {1, 2, 3, 8191, 8192, 8193, 16384, 16385, 24576, 40960, 3 * 8192 + 5, 100000}) {
    std::string expected;
    for (uint64_t i = 0; i < n; ++i) expected += i ? ",?" : "?";
    EXPECT_EQ(VxKPreparedSql::questionMarkList(n), expected) << n;
    EXPECT_EQ(VxKPreparedSql::generateQuestionMarkList(n), expected) << n;
  }
  EXPECT_EQ(VxKPreparedSql::generateQuestionMarkList(0), "");
}

// A backslash goes before %, _ and the backslash itself, so the two characters \% become the four
// \\\%. SQLite has no default escape character, so a pattern built from this needs an ESCAPE
// clause naming the backslash.
TEST(PreparedSqlText, LikeEscaping) {
  const std::pair<const char*, const char*> cases[] = {
      {"100%_a\\b", "100\\%\\_a\\\\b"}, {"abc", "abc"}, {"", ""}, {"\\%", "\\\\\\%"}};
  for (auto [in, out] : cases) EXPECT_EQ(VxKPreparedSql::escapeLikeSpecialChars(in), out) << in;
}

}  // namespace
#ifndef NDEBUG
// The steps of a run need the connection lock the run holds; called without it they stop
// in debug builds, as does releasing a lock the thread does not hold.
TEST(PreparedSqlDeathTest, StepsOfARunWithoutTheConnectionLockAreCaught) {
  // This style starts the test program anew for each death check instead of only forking, which is
  // more reliable when threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void(VxKDatabaseManager&)> misuse;
  };
  const Case cases[] = {
      {"prepare",
       [](VxKDatabaseManager& db) { (void)makeRef<VxKPreparedSql>(Ref(&db), "select 1", false)->prepare(); }},
      {"bind",
       [](VxKDatabaseManager& db) {
         (void)makeRef<VxKPreparedSql>(Ref(&db), "select ?", false)->bindArguments(Value::array({1}));
       }},
      {"expand",
       [](VxKDatabaseManager& db) {
         (void)makeRef<VxKPreparedSql>(Ref(&db), "select ? in (#?)", false)->expandSqlForArgs(Value::array({1}));
       }},
      {"unlock", [](VxKDatabaseManager& db) { db.unlockDatabase(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The block runs in the child process, so the database is opened there and ends with it. The
    // text must match what the child prints, so a crash for some other reason does not pass.
    EXPECT_DEATH(
        {
          auto db = openMemory();
          c.misuse(*db);
        },
        "the calling thread holds this lock");
  }
}
#endif

}  // namespace sqltest
