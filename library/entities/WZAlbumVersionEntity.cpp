// The album-version table of the library file: the members of manual albums.
#include "library/entities/WZAlbumVersionEntity.h"

#include "library/entities/WZSchemaChanges.h"
#include "library/model/WZAlbumVersion.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kLazyLoad;
using JVMB_QUILLA::kRidIndex;
using platform::Ref;

namespace {

// The first entry is null because rows of this table never become records. The row-id lists are
// keyed by albumId and hold versionId values: rows (album 7, version 3), (7, 5) and (8, 3) give 3
// and 5 for album 7, and 3 for album 8.
const WZTableEntity::Table& albumVersionTable() {
  static const WZTableEntity::Table table{
      nullptr,
      {WZAlbumVersion_RidIndexesTableName, WZAlbumVersionVersionId, true, kSchemaChange_WZImageProxyStateRidIndexes},
      {
          {JVMB_QUILLA::VxModelId, kIntegerPrimaryKey, kLazyLoad},
          {WZAlbumVersionVersionId, kInteger, kCreateIndex},
          {WZAlbumVersionAlbumId, kInteger, kRidIndex},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZAlbumVersionEntity, WZTableEntity, nullptr, nullptr)

WZAlbumVersionEntity::WZAlbumVersionEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                           JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, albumVersionTable()) {
  // With albumId first, the index also serves lookups by album alone, which has no column index of
  // its own. The false means it does not reject a repeated pair.
  addMultiColumnIndexUnique({WZAlbumVersionAlbumId, WZAlbumVersionVersionId}, false);
  // Must stay false while the table has no record maker.
  setCanCreateModels(false);
  setModelClass(WZAlbumVersion::staticClass());
}

WZAlbumVersionEntity::~WZAlbumVersionEntity() = default;

}  // namespace QZN
