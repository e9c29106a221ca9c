// File size of the connection's database file.

#include "sql/VxFilePreallocation.h"
#include "sql/VxKDatabaseManager.h"

namespace JVMB_QUILLA {

void VxKDatabaseManager::reserveDatabaseSize(int64_t bytes) { reserve_filesize(_databasePath.c_str(), bytes); }

void VxKDatabaseManager::increaseDatabaseSize(int64_t bytes) { prealloc_file(_databasePath.c_str(), bytes); }

int64_t VxKDatabaseManager::filesize() { return get_filesize(_databasePath.c_str()); }

}  // namespace JVMB_QUILLA
