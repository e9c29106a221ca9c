#pragma once
// The table classes of the library file ("Library.tsdb"), to register with the library test
// database: every one, or those a test names.
//
//   auto db = makeRef<librarytest::TestLibraryDatabase>(dir.path(), 92, librarytest::libraryFileTables());

#include <string>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/database/WZVolume.h"
#include "library/entities/WZAlbumEntity.h"
#include "library/entities/WZAlbumVersionEntity.h"
#include "library/entities/WZCustomSortEntryEntity.h"
#include "library/entities/WZFolderEntity.h"
#include "library/entities/WZImportGroupEntity.h"
#include "library/entities/WZKeywordEntity.h"
#include "library/entities/WZKeywordForVersionEntity.h"
#include "library/entities/WZMasterEntity.h"
#include "library/entities/WZPlaceForVersionEntity.h"
#include "library/entities/WZStackEntryEntity.h"
#include "library/entities/WZStackStateEntity.h"
#include "library/entities/WZVersionEntity.h"
#include "library/entities/WZVolumeEntity.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZAlbumVersion.h"
#include "library/model/WZCustomSortEntry.h"
#include "library/model/WZFolder.h"
#include "library/model/WZImportGroup.h"
#include "library/model/WZKeyword.h"
#include "library/model/WZKeywordForVersion.h"
#include "library/model/WZMaster.h"
#include "library/model/WZPlaceForVersion.h"
#include "library/model/WZStackEntry.h"
#include "library/model/WZStackState.h"
#include "library/model/WZVersion.h"

namespace librarytest {

// The table class E of the library file, registered under its record class R.
template <class E, class R>
TableClass libraryFileTable(const char* table) {
  return tableClass<E>("Library.tsdb", table, R::staticClass());
}

// Every table class of the library file, in the order the tables appear in the file.
inline std::vector<TableClass> libraryFileTables() {
  using namespace QZN;
  return {libraryFileTable<WZAlbumEntity, WZAlbum>(WZAlbumTableName),
          libraryFileTable<WZAlbumVersionEntity, WZAlbumVersion>(WZAlbumVersionTableName),
          libraryFileTable<WZCustomSortEntryEntity, WZCustomSortEntry>(WZCustomSortOrderTableName),
          libraryFileTable<WZFolderEntity, WZFolder>(WZFolderTableName),
          libraryFileTable<WZImportGroupEntity, WZImportGroup>(WZImportGroupTableName),
          libraryFileTable<WZKeywordEntity, WZKeyword>(WZKeywordTableName),
          libraryFileTable<WZKeywordForVersionEntity, WZKeywordForVersion>(WZKeywordForVersionTableName),
          libraryFileTable<WZMasterEntity, WZMaster>(WZMasterTableName),
          libraryFileTable<WZStackEntryEntity, WZStackEntry>(WZStackContentTableName),
          libraryFileTable<WZStackStateEntity, WZStackState>(WZStackStateTableName),
          libraryFileTable<WZVersionEntity, WZVersion>(WZVersionTableName),
          libraryFileTable<WZVolumeEntity, WZVolume>(WZVolumeTableName),
          libraryFileTable<WZPlaceForVersionEntity, WZPlaceForVersion>(WZPlaceForVersionTableName)};
}

}  // namespace librarytest
