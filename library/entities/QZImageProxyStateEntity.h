#pragma once
// QZImageProxyStateEntity: the thumbnail-file table "QZImageProxyState" of the image-proxy
// file, one QZImageProxyState per row. Its row-id indexes ("thumbnailsCurrent",
// "thumbnailRendered") hold version ids, at every schema version. A batch of loaded states
// is handed to the versions already cached.
//
// Threading: as every entity.
//
//   auto states = entity->modelsWhere("thumbnailRendered=50");   // answered from memory

#include <cstdint>
#include <optional>
#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* QZImageProxyStateTableName = "QZImageProxyState";
inline constexpr const char* QZImageProxyStateChangeTableName = "QZImageProxyStateChange";  // no reader
inline constexpr const char* QZImageProxyState_RidIndexesTableName = "QZImageProxyState_RidIndexes";
inline constexpr const char* QZImageProxyStateVersionUuid = "versionUuid";
inline constexpr const char* QZImageProxyStateVersionId = "versionId";
inline constexpr const char* QZImageProxyStateThumbnailsCurrent = "thumbnailsCurrent";
inline constexpr const char* QZImageProxyStateThumbnailCacheIndex = "thumbnailCacheIndex";
inline constexpr const char* QZImageProxyStateThumbnailRendered = "thumbnailRendered";
inline constexpr const char* QZImageProxyStateThumbnailPath = "thumbnailPath";
inline constexpr const char* QZImageProxyStateThumbnailRotation = "thumbnailRotation";
inline constexpr const char* QZImageProxyStateThumbnailHeight = "thumbnailHeight";
inline constexpr const char* QZImageProxyStateThumbnailWidth = "thumbnailWidth";
inline constexpr const char* QZImageProxyStateThumbnailFilesize = "thumbnailFilesize";

class QZImageProxyStateEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  QZImageProxyStateEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                          JVMB_QUILLA::VxDatabase* database);
  ~QZImageProxyStateEntity() override;

  // Registers the in-memory filters, in order (the constructor's last step).
  void setupFilters();
  // The row loader; the thumbnail size is width "thumbnailWidth", height "thumbnailHeight".
  Ref<JVMB_QUILLA::VxModel> loadModelFromResultSet(JVMB_QUILLA::VxKResultSet* resultSet) override;
  // The batch loader: the base's, then the result set is closed (a later close of the
  // caller's does nothing) and each state is handed to its version when that version is
  // cached (looked up by the state's version uuid); uncached versions are not loaded.
  std::optional<JVMB_QUILLA::VxModelSet> loadModelsFromResultSetLimit(JVMB_QUILLA::VxKResultSet* resultSet,
                                                                      uint64_t limit) override;
};

}  // namespace QZN
