#pragma once
// WZAlbumEntity: the album table "WZAlbum" of the library file, one WZAlbum per row. The
// four blob columns (filter, query, view data, selected version ids) are lazy: a loaded row
// never holds them. Albums may be flushed, at most two per pass.
//
// Threading: as every entity.
//
//   auto trashed = entity->modelsWhere("isInTrash=1 and albumSubclass in (2,3)");

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZAlbumTableName = "WZAlbum";
inline constexpr const char* WZAlbumAlbumTypeKey = "albumType";
inline constexpr const char* WZAlbumAlbumSubclassKey = "albumSubclass";
inline constexpr const char* WZAlbumServiceName = "serviceName";
inline constexpr const char* WZAlbumServiceAccountName = "serviceAccountName";
inline constexpr const char* WZAlbumServiceFullName = "serviceFullName";
inline constexpr const char* WZAlbumName = "name";
inline constexpr const char* WZAlbumFolderUuid = "folderUuid";
inline constexpr const char* WZAlbumQueryFolderUuid = "queryFolderUuid";
inline constexpr const char* WZAlbumPosterVersionUuid = "posterVersionUuid";
inline constexpr const char* WZAlbumSelectedTrackPathUuid = "selectedTrackPathUuid";
inline constexpr const char* WZAlbumSortKeyPath = "sortKeyPath";
inline constexpr const char* WZAlbumSortAscending = "sortAscending";
inline constexpr const char* WZAlbumCustomSortAvailable = "customSortAvailable";
inline constexpr const char* WZAlbumVersionCount = "versionCount";
inline constexpr const char* WZAlbumIsFavorite = "isFavorite";
inline constexpr const char* WZAlbumIsHidden = "isHidden";
inline constexpr const char* WZAlbumIsMagic = "isMagic";
inline constexpr const char* WZAlbumPublishSyncNeeded = "publishSyncNeeded";
inline constexpr const char* WZAlbumColorLabelIndex = "colorLabelIndex";
inline constexpr const char* WZAlbumFilterData = "filterData";
inline constexpr const char* WZAlbumQueryData = "queryData";
inline constexpr const char* WZAlbumViewData = "viewData";
inline constexpr const char* WZAlbumSelectedVersionIds = "selectedVersionIds";

class WZAlbumEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZAlbumEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                JVMB_QUILLA::VxDatabase* database);
  ~WZAlbumEntity() override;

  // Registers the in-memory filters, in order (the constructor's last step).
  void setupFilters();
};

}  // namespace QZN
