// Proves what the system relies on of the SQL engine build.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

// A private in-memory database for one test. Statements must be finalized before it goes out of
// scope, since sqlite3_close refuses to close a connection that still has some.
struct Db {
  sqlite3* db = nullptr;
  Db() { EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK); }
  ~Db() { sqlite3_close(db); }
  void exec(const char* sql) {
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  }
  // Answers the first column of the first row, or -1 when the statement fails or gives no row.
  // Finalizing a null statement does nothing.
  long long one(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    long long v = -1;
    if (st && sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
  }
};

TEST(Engine, VersionAndParameterLimit) {
  EXPECT_STREQ(sqlite3_libversion(), "3.52.0");
  Db d;
  // A limit of -1 changes nothing and just reads the current value.
  EXPECT_GE(sqlite3_limit(d.db, SQLITE_LIMIT_VARIABLE_NUMBER, -1), 5000000);
}

TEST(Engine, MillionPlaceholdersPrepareAndBind) {
  Db d;
  std::string sql = "select count(*) from (select 1) where 7 in (";
  const int n = 1000000;
  sql.reserve(sql.size() + 2 * n);
  for (int i = 0; i < n; ++i) sql += i ? ",?" : "?";
  sql += ")";
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(d.db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(d.db);
  EXPECT_EQ(sqlite3_bind_parameter_count(st), n);
  // Parameters count from 1 and each is bound to its own number, so 7 is in the list and the count
  // is 1.
  for (int i = 1; i <= n; ++i) ASSERT_EQ(sqlite3_bind_int64(st, i, i), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(st, 0), 1);
  sqlite3_finalize(st);
}

TEST(Engine, RTree) {
  Db d;
  d.exec("create virtual table box using rtree(id, minX, maxX, minY, maxY)");
  d.exec("insert into box values (1, 0, 10, 0, 10), (2, 20, 30, 20, 30)");
  // The point (5, 5) lies inside the first box alone. In the next query the right edges are 10 and
  // 30, and just 30 reaches 15.
  EXPECT_EQ(d.one("select id from box where minX <= 5 and maxX >= 5 and minY <= 5 and maxY >= 5"), 1);
  EXPECT_EQ(d.one("select count(*) from box where maxX >= 15"), 1);
}

TEST(Engine, LikeWithBackslashEscape) {
  Db d;
  struct C {
    const char* text;
    const char* pat;
    int match;
  } cases[] = {
      {"abc", "a%", 1},      {"ABC", "a_c", 1},   {"a%c", "a\\%c", 1},         {"abc", "a\\%c", 0},
      {"a_c", "a\\_c", 1},   {"axc", "a\\_c", 0}, {"\xC3\x89", "\xC3\xA9", 0},  // É vs é: ASCII folding only
      {"a\\c", "a\\\\c", 1},
  };
  for (const auto& c : cases) {
    sqlite3_stmt* st = nullptr;
    // The SQL text contains a single backslash as escape character, so a\%c matches a real percent
    // sign and not "abc".
    ASSERT_EQ(sqlite3_prepare_v2(d.db, "select ? like ? escape '\\'", -1, &st, nullptr), SQLITE_OK);
    // SQLITE_STATIC makes no copy, so the text must outlive the statement, which string literals
    // do.
    sqlite3_bind_text(st, 1, c.text, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, c.pat, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), c.match) << c.text << " like " << c.pat;
    sqlite3_finalize(st);
  }
}

}  // namespace
