#pragma once
// Shared fixtures of the object store tests: a temp folder, the reset of the process-wide
// state, a writable or read-only connection over a file in it, and a recorder of the
// statements the engine runs.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"
#include "sql/SqlTestSupport.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxDatabase.h"

namespace storetest {

using JVMB_QUILLA::VxKDatabaseManager;
using platform::makeRef;
using platform::Ref;
using platform::Value;

// A folder removed with everything in it at the end of the test (the SQL tests' own),
// with its path.
class TempDir : public sqltest::TempDir {
 public:
  std::string path() const {
    std::string p = file("");
    p.pop_back();
    return p;
  }
};

// The process-wide state of the store (the default database, the defaults per class, the
// uuid lookup) and of the SQL layer, reset when the scope begins and when it ends.
class ScopedProcessState : sqltest::ScopedProcessState {
 public:
  ScopedProcessState() { JVMB_QUILLA::VxDatabase::resetClassStateForTesting(); }
  ~ScopedProcessState() { JVMB_QUILLA::VxDatabase::resetClassStateForTesting(); }
};

// An open connection to `path` (created when writable).
inline Ref<VxKDatabaseManager> openConnection(const std::string& path, bool readOnly = false) {
  auto db = makeRef<VxKDatabaseManager>(path);
  if (!db->openAsReadOnlyAttemptJournalCleanup(readOnly, false)) return nullptr;
  return db;
}

// Records the text of every statement the engine starts on a connection, while in scope
// (or until the connection closes).
class StatementTrace {
 public:
  explicit StatementTrace(VxKDatabaseManager* manager) : manager_(manager), db_(manager->db()) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementTrace::callback, this);
  }
  // On a bare handle: the trace is removed at the end of the scope (close the connection
  // after that).
  explicit StatementTrace(sqlite3* db) : db_(db) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementTrace::callback, this);
  }
  ~StatementTrace() {
    if (!manager_ || manager_->db() == db_) sqlite3_trace_v2(db_, 0, nullptr, nullptr);
  }
  StatementTrace(const StatementTrace&) = delete;
  StatementTrace& operator=(const StatementTrace&) = delete;

  std::vector<std::string> statements() const {
    std::lock_guard<std::mutex> g(mu_);
    return statements_;
  }
  void clear() {
    std::lock_guard<std::mutex> g(mu_);
    statements_.clear();
  }

 private:
  static int callback(unsigned, void* ctx, void*, void* x) {
    auto* self = static_cast<StatementTrace*>(ctx);
    std::lock_guard<std::mutex> g(self->mu_);
    self->statements_.emplace_back(static_cast<const char*>(x));
    return 0;
  }
  Ref<VxKDatabaseManager> manager_;
  sqlite3* db_;
  mutable std::mutex mu_;
  std::vector<std::string> statements_;
};

// The names of the tables and indexes in the schema of a connection.
inline std::vector<std::string> schemaNames(VxKDatabaseManager* db, const std::string& type) {
  std::vector<std::string> names;
  auto rs = db->query("select name from sqlite_master where type=? order by name", type);
  while (rs && rs->next()) names.push_back(rs->stringForColumnIndex(0).value_or(""));
  if (rs) rs->close();
  return names;
}

}  // namespace storetest
