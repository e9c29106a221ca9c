#include "SqlTestSupport.h"

#include <thread>

namespace sqltest {

bool lockFreeForOtherThreads(VxKDatabaseManager& db) {
  bool taken = false;
  std::thread other([&] {
    taken = db.tryLockDatabase();
    if (taken) db.unlockDatabase();
  });
  other.join();
  return taken;
}

}  // namespace sqltest
