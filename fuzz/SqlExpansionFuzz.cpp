// The "?" and "#?" placeholders: a statement's text and its arguments come from the input
// and run on a connection whose authorizer allows reading only, with the engine's sizes
// and steps bounded.
//
// Input: the SQL text, a NUL, then one byte per argument: byte % 7 picks an integer, a
// text, null, an array or a set of (byte / 7) integers, a nil (a missing argument) or a
// row-id list; the integers are the bytes that follow.
#include <sqlite3.h>

#include <algorithm>

#include "fuzz/FuzzSupport.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKPreparedSql.h"
#include "sql/VxKResultSet.h"
#include "store/VxRidList.h"

namespace {

using platform::Value;

int readOnly(void*, int action, const char*, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

int stepsLeft = 0;
int countSteps(void*) { return --stepsLeft < 0; }  // non-zero interrupts the statement

platform::Ref<JVMB_QUILLA::VxKDatabaseManager> connection() {
  auto db = platform::makeRef<JVMB_QUILLA::VxKDatabaseManager>(":memory:");
  fuzz::require(db->openAsReadOnlyAttemptJournalCleanup(false, false), "no connection");
  sqlite3* h = db->db();
  sqlite3_exec(h,
               "create table t (id integer primary key, name text, n integer);"
               "insert into t values (1, 'a', 10), (2, 'b', 20), (3, null, 30);",
               nullptr, nullptr, nullptr);
  sqlite3_set_authorizer(h, readOnly, nullptr);
  sqlite3_progress_handler(h, 64, countSteps, nullptr);
  sqlite3_limit(h, SQLITE_LIMIT_LENGTH, 1 << 20);
  sqlite3_limit(h, SQLITE_LIMIT_SQL_LENGTH, 1 << 20);
  sqlite3_limit(h, SQLITE_LIMIT_ATTACHED, 0);
  return db;
}

Value arguments(const uint8_t* p, const uint8_t* end) {
  platform::ValueArray args;
  auto number = [&]() -> int64_t { return p < end ? *p++ : 0; };
  while (p < end) {
    uint8_t b = *p++;
    size_t n = b / 7;
    switch (b % 7) {
      case 0:
        args.emplace_back(number());
        break;
      case 1:
        args.emplace_back("x");
        break;
      case 2:
        args.push_back(Value::null());
        break;
      case 3:
      case 4: {
        platform::ValueArray items;
        for (size_t i = 0; i < n; ++i) items.emplace_back(number());
        args.push_back(b % 7 == 3 ? Value::array(std::move(items)) : Value::set({items.begin(), items.end()}));
        break;
      }
      case 5:
        args.emplace_back();
        break;
      default: {
        auto ids = platform::makeRef<JVMB_QUILLA::VxRidList>();
        for (size_t i = 0; i < n; ++i) ids->setRid(static_cast<uint64_t>(number()));
        args.emplace_back(ids);
      }
    }
  }
  return Value::array(std::move(args));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::Ref<JVMB_QUILLA::VxKDatabaseManager> db = connection();
  const uint8_t* end = data + size;
  const uint8_t* nul = std::find(data, end, uint8_t{0});
  std::string sql(reinterpret_cast<const char*>(data), static_cast<size_t>(nul - data));
  Value args = arguments(nul == end ? end : nul + 1, end);
  stepsLeft = 10000;
  auto statement = platform::makeRef<JVMB_QUILLA::VxKPreparedSql>(db, sql, false);
  if (platform::Ref<JVMB_QUILLA::VxKResultSet> rs = statement->queryWithArgs(args)) {
    for (int rows = 0; rows < 100 && rs->next(); ++rows) {
    }
    rs->close();
  }
  // The authorizer let nothing change the table.
  stepsLeft = 10000;
  auto count = platform::makeRef<JVMB_QUILLA::VxKPreparedSql>(db, "select count(*), sum(n) from t", false);
  platform::Ref<JVMB_QUILLA::VxKResultSet> rs = count->queryWithArgs(Value::array());
  fuzz::require(rs && rs->next() && rs->intForColumnIndex(0) == 3 && rs->intForColumnIndex(1) == 60,
                "the table changed");
  rs->close();
  return 0;
}
