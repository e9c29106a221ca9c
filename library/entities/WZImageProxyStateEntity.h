#pragma once
// WZImageProxyStateEntity: the table "WZImageProxyState" of the image-proxy file, one
// WZImageProxyState per version: whether its thumbnails and full-size preview are current,
// their render states, and the preview's path, size, rotation and change date. From schema
// minor version 92 its four row-id indexes hold version ids. A batch of loaded states is
// handed to the versions already cached.
//
// Threading: as every entity.
//
//   auto stale = entity->modelsWhere("thumbnailRendered=50");   // answered from memory

#include <cstdint>
#include <optional>
#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZImageProxyStateTableName = "WZImageProxyState";
inline constexpr const char* WZImageProxyStateVersionUuid = "versionUuid";
inline constexpr const char* WZImageProxyStateVersionId = "versionId";
inline constexpr const char* WZImageProxyStateThumbnailsCurrent = "thumbnailsCurrent";
inline constexpr const char* WZImageProxyStateFullSizePreviewUpToDate = "fullSizePreviewUpToDate";
inline constexpr const char* WZImageProxyStateThumbnailCacheIndex = "thumbnailCacheIndex";
inline constexpr const char* WZImageProxyStateThumbnailRendered = "thumbnailRendered";
inline constexpr const char* WZImageProxyStatePreviewRendered = "previewRendered";
inline constexpr const char* WZImageProxyStatePreviewJpegHeight = "previewJpegHeight";
inline constexpr const char* WZImageProxyStatePreviewJpegWidth = "previewJpegWidth";
inline constexpr const char* WZImageProxyStatePreviewJpegRotation = "previewJpegRotation";
inline constexpr const char* WZImageProxyStateFullSizePreviewPath = "fullSizePreviewPath";
inline constexpr const char* WZImageProxyStateFullSizePreviewChangeDate = "fullSizePreviewChangeDate";

class WZImageProxyStateEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZImageProxyStateEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                          JVMB_QUILLA::VxDatabase* database);
  ~WZImageProxyStateEntity() override;

  // Registers the four in-memory filters, in order (the constructor's last step).
  void setupFilters();
  // The row loader; the preview size is width "previewJpegWidth" by height
  // "previewJpegHeight", each stored number with its fraction dropped (NaN and negative
  // give 0, a number beyond the 64-bit range the largest).
  Ref<JVMB_QUILLA::VxModel> loadModelFromResultSet(JVMB_QUILLA::VxKResultSet* resultSet) override;
  // The batch loader: the base's, then the result set is closed (a later close of the
  // caller's does nothing) and each state is handed to its version when that version is
  // cached (looked up by the state's version uuid); uncached versions are not loaded.
  std::optional<JVMB_QUILLA::VxModelSet> loadModelsFromResultSetLimit(JVMB_QUILLA::VxKResultSet* resultSet,
                                                                      uint64_t limit) override;
};

}  // namespace QZN
