#pragma once
// WZFolderEntity: the folder table "WZFolder" of the library file, one WZFolder per row
// (folders, projects and project subfolders). Folders are never flushed.
//
// Threading: as every entity.
//
//   auto projects = entity->modelsWhere("folderType=2 and isMagic=0 and isInTrash=0");

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZFolderTableName = "WZFolder";
inline constexpr const char* WZFolderFolderTypeKey = "folderType";
inline constexpr const char* WZFolderName = "name";
inline constexpr const char* WZFolderParentFolderUuid = "parentFolderUuid";
inline constexpr const char* WZFolderImplicitAlbumUuid = "implicitAlbumUuid";
inline constexpr const char* WZFolderPosterVersionUuid = "posterVersionUuid";
inline constexpr const char* WZFolderAutoGeneratePreviews = "automaticallyGenerateFullSizePreviews";
inline constexpr const char* WZFolderVersionCount = "versionCount";
inline constexpr const char* WZFolderFolderPath = "folderPath";
inline constexpr const char* WZFolderIsExpanded = "isExpanded";
inline constexpr const char* WZFolderIsHidden = "isHidden";
inline constexpr const char* WZFolderIsFavorite = "isFavorite";
inline constexpr const char* WZFolderIsMagic = "isMagic";
inline constexpr const char* WZFolderColorLabelIndex = "colorLabelIndex";
inline constexpr const char* WZFolderSortAscending = "sortAscending";
inline constexpr const char* WZFolderSortKeyPath = "sortKeyPath";

class WZFolderEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZFolderEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                 JVMB_QUILLA::VxDatabase* database);
  ~WZFolderEntity() override;

  // Registers the in-memory filters, in order (the constructor's last step).
  void setupFilters();
};

}  // namespace QZN
