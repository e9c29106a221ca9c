#pragma once
// WZVersionEntity: the version table "WZVersion" of the library file, one WZVersion per row
// (the versions the user sees and the hidden rows marked "isOriginal"). Below schema minor
// version 90 the table has no "masterId"; from 92 it keeps its row-id indexes
// ("projectUuid", "isFlagged", "isOriginal", "isInTrash") in "WZVersion_RidIndexes".
//
// The loader gives each version its image date with the zone of its "imageTimeZoneName"
// (shared by name, nil for a NULL or unknown name) and records each visible version (in no
// trash, not an original) as the visible version of its master: the last one loaded wins,
// and nothing but a load changes the map, which outlives the model cache.
//
// Threading: as every entity; the visible-version map is a locked dictionary, so loads on
// several threads may update it (then its content depends on their order).
//
//   auto versions = entity->modelsWhere("projectUuid=? and isOriginal=0 and isInTrash=0", project);
//   Value shown = entity->anyVersionUuidForMasterUuid(master->uuid());

#include <string>

#include "library/entities/WZTableEntity.h"
#include "sql/VxLockedDictionary.h"

namespace QZN {

inline constexpr const char* WZVersionTableName = "WZVersion";
inline constexpr const char* WZVersionName = "name";
inline constexpr const char* WZVersionFileName = "fileName";
inline constexpr const char* WZVersionNumber = "versionNumber";
inline constexpr const char* WZVersionStackUuid = "stackUuid";
inline constexpr const char* WZVersionMasterUuid = "masterUuid";
inline constexpr const char* WZVersionMasterId = "masterId";
inline constexpr const char* WZVersionRawMasterUuid = "rawMasterUuid";
inline constexpr const char* WZVersionNonRawMasterUuid = "nonRawMasterUuid";
inline constexpr const char* WZVersionProjectUuid = "projectUuid";
inline constexpr const char* WZVersionImageTimeZoneName = "imageTimeZoneName";
inline constexpr const char* WZVersionImageDate = "imageDate";
inline constexpr const char* WZVersionMainRating = "mainRating";
inline constexpr const char* WZVersionIsHidden = "isHidden";
inline constexpr const char* WZVersionIsFlagged = "isFlagged";
inline constexpr const char* WZVersionIsOriginal = "isOriginal";
inline constexpr const char* WZVersionIsEditable = "isEditable";
inline constexpr const char* WZVersionShowInLibrary = "showInLibrary";
inline constexpr const char* WZVersionColorLabelIndex = "colorLabelIndex";
inline constexpr const char* WZVersionMasterHeight = "masterHeight";
inline constexpr const char* WZVersionMasterWidth = "masterWidth";
inline constexpr const char* WZVersionProcessedHeight = "processedHeight";
inline constexpr const char* WZVersionProcessedWidth = "processedWidth";
inline constexpr const char* WZVersionRotation = "rotation";
inline constexpr const char* WZVersionHasAdjustments = "hasAdjustments";
inline constexpr const char* WZVersionHasEnabledAdjustments = "hasEnabledAdjustments";
inline constexpr const char* WZVersionExportImageChangeDate = "exportImageChangeDate";
inline constexpr const char* WZVersionExportMetadataChangeDate = "exportMetadataChangeDate";
inline constexpr const char* WZVersionThumbnailGroup = "thumbnailGroup";
inline constexpr const char* WZVersionOverridePlaceId = "overridePlaceId";
inline constexpr const char* WZVersionExifLatitude = "exifLatitude";
inline constexpr const char* WZVersionExifLongitude = "exifLongitude";
inline constexpr const char* WZVersionRenderVersion = "renderVersion";
inline constexpr const char* WZVersionAdjSequenceNum = "adjSeqNum";
inline constexpr const char* WZVersionSupportedStatus = "supportedStatus";
inline constexpr const char* WZVersionVideoInPoint = "videoInPoint";
inline constexpr const char* WZVersionVideoOutPoint = "videoOutPoint";
inline constexpr const char* WZVersionVideoPosterFramePoint = "videoPosterFramePoint";
// Derived fields: selectable expressions over the table.
inline constexpr const char* WZMaxVersionNumber = "max(versionNumber)";
inline constexpr const char* WZMinImageDate = "min(imageDate)";
inline constexpr const char* WZMaxImageDate = "max(imageDate)";

class WZVersionEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZVersionEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                  JVMB_QUILLA::VxDatabase* database);
  ~WZVersionEntity() override;

  // Registers the in-memory filters, in order (the constructor's last step).
  void setupFilters();
  // The row loader: the base's, then a visible version is recorded for its master.
  Ref<JVMB_QUILLA::VxModel> loadModelFromResultSet(JVMB_QUILLA::VxKResultSet* resultSet) override;

  // ===== The visible-version map (master uuid -> uuid of one visible version) ==============

  // The uuid of a visible version of that master recorded so far; nil when none is, or for a
  // master uuid that is no text.
  Value anyVersionUuidForMasterUuid(const Value& masterUuid) const;
  // Records `versionUuid` for the master, replacing an earlier one; a nil version uuid removes
  // the master's entry; a master uuid that is no text does nothing.
  void setAnyVersionUuidForMasterUuid(const Value& versionUuid, const Value& masterUuid);
  // Removes the entries of the listed master uuids (an array or a set); nil or empty does
  // nothing.
  void removeAnyVersionUuidsForMasterUuids(const Value& masterUuids);

 private:
  Ref<JVMB_QUILLA::VxLockedDictionary<std::string, Value>> _visibleVersions;
};

}  // namespace QZN
