#pragma once
// Shared fixtures of the SQL layer tests: a temp folder, managers over a file or memory,
// a replaceable busy sleep, a small id sequence for "#?", the reset of the layer's
// process-wide state, and the check that a file is closed.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"
#include "sql/VxIdSequence.h"
#include "sql/VxKDatabaseManager.h"

namespace sqltest {

using JVMB_QUILLA::VxKDatabaseManager;
using platform::makeRef;
using platform::Ref;
using platform::Value;

// A folder removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillan-sql-XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The busy sleeps of the connection, recorded instead of slept, while in scope. `onSleep`
// runs at each sleep (for example to release a lock after a number of sleeps).
class FakeSleep {
 public:
  explicit FakeSleep(std::function<void(uint64_t)> onSleep = nullptr) {
    current() = this;
    onSleep_ = std::move(onSleep);
    previous_ = VxKDatabaseManager::setSleepFunction(&FakeSleep::sleep);
  }
  ~FakeSleep() {
    VxKDatabaseManager::setSleepFunction(previous_);
    current() = nullptr;
  }
  uint64_t totalMicros() const { return total_.load(); }
  uint64_t sleeps() const { return sleeps_.load(); }

 private:
  static FakeSleep*& current() {
    static FakeSleep* c = nullptr;
    return c;
  }
  static void sleep(uint64_t micros) {
    FakeSleep* s = current();
    s->total_ += micros;
    ++s->sleeps_;
    if (s->onSleep_) s->onSleep_(micros);
  }
  std::function<void(uint64_t)> onSleep_;
  VxKDatabaseManager::SleepFunction previous_ = nullptr;
  std::atomic<uint64_t> total_{0};
  std::atomic<uint64_t> sleeps_{0};
};

// The least a row-id list offers to "#?": ascending ids.
class TestIds : public platform::Object, public JVMB_QUILLA::VxIdSequence {
 public:
  explicit TestIds(std::vector<uint64_t> ids) : ids_(std::move(ids)) {}
  uint64_t idSequenceCount() const override { return ids_.size(); }
  void forEachIdInSequence(const std::function<bool(uint64_t)>& visit) const override {
    for (uint64_t id : ids_) {
      if (!visit(id)) return;
    }
  }

 private:
  std::vector<uint64_t> ids_;
};

// The layer's process-wide state (the first manager and its path), reset when the scope
// begins and when it ends: a test finds none left by another and leaves none behind, in
// any order of the tests of one process.
class ScopedProcessState {
 public:
  ScopedProcessState() { VxKDatabaseManager::resetFirstInstanceForTesting(); }
  ~ScopedProcessState() { VxKDatabaseManager::resetFirstInstanceForTesting(); }
  ScopedProcessState(const ScopedProcessState&) = delete;
  ScopedProcessState& operator=(const ScopedProcessState&) = delete;
};

// The number of this process's open file descriptors on `path`.
int openDescriptorsOn(const std::string& path);

// A writable manager over ":memory:".
inline Ref<VxKDatabaseManager> openMemory() {
  auto db = makeRef<VxKDatabaseManager>(":memory:");
  EXPECT_TRUE(db->openAsReadOnlyAttemptJournalCleanup(false, false));
  return db;
}

// Column 0 of every row of a query, as text ("NULL" for NULL).
inline std::vector<std::string> column0(VxKDatabaseManager& db, const std::string& sql,
                                        const Value& args = Value::array()) {
  std::vector<std::string> rows;
  auto rs = db.queryWithArgs(sql, args);
  if (!rs) return rows;
  while (rs->next()) rows.push_back(rs->stringForColumnIndex(0).value_or("NULL"));
  rs->close();
  return rows;
}

// Runs SQL directly on an engine handle.
inline int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// A database file of table t whose pages in the middle are overwritten with junk.
void makeCorruptDatabase(const std::string& path);

// YES when another thread can take the connection lock now (it releases it again).
bool lockFreeForOtherThreads(VxKDatabaseManager& db);

}  // namespace sqltest
