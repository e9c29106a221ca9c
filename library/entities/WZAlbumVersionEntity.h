#pragma once
// WZAlbumVersionEntity: the album-version table "WZAlbumVersion" of the library file, the
// members of manual albums. It makes no records: its rows are read as columns and row-id
// lists. From schema minor version 92 the "albumId" index of "WZAlbumVersion_RidIndexes"
// maps each album id to the ids of the versions in that album; one version may stand in the
// lists of several albums.
//
// Threading: as every entity.
//
//   Ref<VxRidList> members = entity->ridIndexForFieldName("albumId")->indexForValue(Value(albumId));

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZAlbumVersionTableName = "WZAlbumVersion";
inline constexpr const char* WZAlbumVersionVersionId = "versionId";
inline constexpr const char* WZAlbumVersionAlbumId = "albumId";

class WZAlbumVersionEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZAlbumVersionEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                       JVMB_QUILLA::VxDatabase* database);
  ~WZAlbumVersionEntity() override;
};

}  // namespace QZN
