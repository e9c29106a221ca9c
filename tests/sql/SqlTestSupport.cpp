/*
 * Helps the database tests see whether a file is still open or a connection lock is free, and
 * writes a database file with damaged pages.
 */
#include "SqlTestSupport.h"

#include <fstream>
#include <thread>

namespace sqltest {

int openDescriptorsOn(const std::string& path) {
  std::error_code ec;
  // The descriptor links hold resolved paths, so path is resolved before comparing; a path that
  // does not exist counts as 0.
  const std::filesystem::path target = std::filesystem::canonical(path, ec);
  if (ec) return 0;
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(fd.path(), linkError) == target) ++count;
  }
  return count;
}

bool lockFreeForOtherThreads(VxKDatabaseManager& db) {
  bool taken = false;
  // Tried from another thread, because a lock already held by the caller might let the caller in
  // again.
  std::thread other([&] {
    taken = db.tryLockDatabase();
    if (taken) db.unlockDatabase();
  });
  other.join();
  return taken;
}

void makeCorruptDatabase(const std::string& path) {
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  exec(raw,
       "create table t (v); with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000)"
       " insert into t select randomblob(100) from n");
  sqlite3_close(raw);
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // Leaves the first 12288 bytes intact and overwrites the next 16384.
  f.seekp(4096 * 3);
  std::string junk(4096 * 4, '\xA5');
  f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

}  // namespace sqltest
