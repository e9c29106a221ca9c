#pragma once
// WZMasterEntity: the master table "WZMaster" of the library file, one WZMaster per row (the
// imported files). From schema minor version 92 it keeps its row-id indexes in
// "WZMaster_RidIndexes"; the file alias is a lazy blob. Masters may be flushed.
//
// Threading: as every entity.
//
//   auto masters = entity->modelsWhere("fileIsReference=0 and isInTrash=0 and isMissing=0");

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZMasterTableName = "WZMaster";
inline constexpr const char* WZMasterName = "name";
inline constexpr const char* WZMasterProjectUuid = "projectUuid";
inline constexpr const char* WZMasterImportGroupUuid = "importGroupUuid";
inline constexpr const char* WZMasterFileVolumeUuid = "fileVolumeUuid";
inline constexpr const char* WZMasterFileName = "fileName";
inline constexpr const char* WZMasterTypeKey = "type";
inline constexpr const char* WZMasterSubtype = "subtype";
inline constexpr const char* WZMasterFileIsReference = "fileIsReference";
inline constexpr const char* WZMasterIsExternallyEditable = "isExternallyEditable";
inline constexpr const char* WZMasterIsTrulyRaw = "isTrulyRaw";
inline constexpr const char* WZMasterIsMissing = "isMissing";
inline constexpr const char* WZMasterHasAttachments = "hasAttachments";
inline constexpr const char* WZMasterHasNotes = "hasNotes";
inline constexpr const char* WZMasterImagePath = "imagePath";
inline constexpr const char* WZMasterFileSize = "fileSize";
inline constexpr const char* WZMasterDuration = "duration";
inline constexpr const char* WZMasterFaceDetectionState = "faceDetectionState";
inline constexpr const char* WZMasterFileAliasDataKey = "fileAliasData";

class WZMasterEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZMasterEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                 JVMB_QUILLA::VxDatabase* database);
  ~WZMasterEntity() override;

  // Registers the in-memory filters, in order (the constructor's last step).
  void setupFilters();
};

}  // namespace QZN
