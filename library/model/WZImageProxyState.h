#pragma once
// WZImageProxyState: one row of the image-proxy state table: for one version, whether its
// thumbnails are current and how they were rendered, and where its full-size preview lies,
// with the preview's pixel size, rotation and change date.
//
// Fields follow the records' rule (WZModel.h); the BOOL columns are bits of VxModel's flag
// word. The preview size is stored as one value, both members under the lock.
//
//   ZXSize size = state->rawPreviewJpegSize();

#include <cstdint>
#include <optional>

#include "library/model/WZModel.h"
#include "library/model/ZXSize.h"

namespace QZN {

// The name prefix of a thumbnail preview.
inline constexpr const char* THUMBNAIL_PREVIEW_PREFIX = "thumb_";

class WZImageProxyState : public WZModel {
  QUILLAN_CLASS
 public:
  static constexpr uint32_t kThumbnailsCurrentFlag = 1u << 12;
  static constexpr uint32_t kFullSizePreviewUpToDateFlag = 1u << 13;

  WZImageProxyState();
  ~WZImageProxyState() override;

  // ===== Column setters (the row loader's) ================================================

  void cacheVersionUuid(Value v) { wzLockedStore(_spinlock, m_versionUuid, std::move(v)); }
  void cacheVersionId(Value v) { wzLockedStore(_spinlock, m_versionId, std::move(v)); }
  void cacheFullSizePreviewPath(Value v) { wzLockedStore(_spinlock, m_fullSizePreviewPath, std::move(v)); }
  void cacheFullSizePreviewChangeDate(std::optional<platform::Date> d) {
    wzLockedStore(_spinlock, m_fullSizePreviewChangeDate, d);
  }
  void cacheThumbnailsCurrent(bool yes) { setModelFlagToForFlag(yes, kThumbnailsCurrentFlag); }
  void cacheFullSizePreviewUpToDate(bool yes) { setModelFlagToForFlag(yes, kFullSizePreviewUpToDateFlag); }
  void cacheThumbnailCacheIndex(int64_t index) { wzLockedStore(_spinlock, m_thumbnailCacheIndex, index); }
  void cachePreviewJpegRotation(int64_t rotation) { wzLockedStore(_spinlock, m_previewJpegRotation, rotation); }
  void cacheThumbnailRendered(int32_t state) { wzLockedStore(_spinlock, m_thumbnailRendered, state); }
  void cachePreviewRendered(int32_t state) { wzLockedStore(_spinlock, m_previewRendered, state); }
  // Both members in one locked stretch.
  void cachePreviewJpegSize(ZXSize size) { wzLockedStore(_spinlock, m_previewJpegSize, size); }
  // One member from a number's integer value.
  void cachePreviewJpegWidth(const Value& width);
  void cachePreviewJpegHeight(const Value& height);

  // ===== Readers ==========================================================================

  Value versionUuid() const { return wzLockedCopy(_spinlock, m_versionUuid); }
  Value versionId() const { return wzLockedCopy(_spinlock, m_versionId); }
  Value fullSizePreviewPath() const { return wzLockedCopy(_spinlock, m_fullSizePreviewPath); }
  std::optional<platform::Date> fullSizePreviewChangeDate() const {
    return wzLockedCopy(_spinlock, m_fullSizePreviewChangeDate);
  }
  bool thumbnailsCurrent() const { return modelFlagForFlag(kThumbnailsCurrentFlag); }
  bool fullSizePreviewUpToDate() const { return modelFlagForFlag(kFullSizePreviewUpToDateFlag); }
  int64_t thumbnailCacheIndex() const { return wzLockedCopy(_spinlock, m_thumbnailCacheIndex); }
  int64_t previewJpegRotation() const { return wzLockedCopy(_spinlock, m_previewJpegRotation); }
  int32_t thumbnailRendered() const { return wzLockedCopy(_spinlock, m_thumbnailRendered); }
  int32_t previewRendered() const { return wzLockedCopy(_spinlock, m_previewRendered); }
  // The stored size, not measured.
  ZXSize rawPreviewJpegSize() const { return wzLockedCopy(_spinlock, m_previewJpegSize); }
  Value previewJpegWidth() const { return Value(rawPreviewJpegSize().width); }
  Value previewJpegHeight() const { return Value(rawPreviewJpegSize().height); }

  // ===== Preview files ====================================================================

  // The stored size; when none is stored and the preview is up to date, the size read from
  // the preview file's header, kept. {0, 0} when nothing could be measured.
  ZXSize previewJpegSize();
  // Nil for a nil or empty preview path; an absolute path as it is; else the path below the
  // library's "Previews" folder (nil without a library database).
  Value fullSizePreviewAbsolutePath() const;
  // The thumbnail preview path of the preview path, and its absolute form by the same rule.
  Value thumbnailPreviewPath() const { return thumbnailPreviewPathFromFullSizePreviewPath(fullSizePreviewPath()); }
  Value thumbnailPreviewAbsolutePath() const;
  // Nil for a nil or empty path; else, in the same folder, "thumb_" and the last component
  // with its extension replaced by "jpg".
  static Value thumbnailPreviewPathFromFullSizePreviewPath(const Value& path);
  // Logs the key to the console and answers nil.
  Value valueForUndefinedKey(const std::string& key) const;

 private:
  Value m_versionId;  // the version's model id
  Value m_versionUuid;
  int64_t m_thumbnailCacheIndex = 0;
  int32_t m_thumbnailRendered = 0;  // render state
  int32_t m_previewRendered = 0;    // render state
  ZXSize m_previewJpegSize = ZXZeroSize;
  int64_t m_previewJpegRotation = 0;
  Value m_fullSizePreviewPath;  // absolute, or relative to the library's "Previews" folder
  std::optional<platform::Date> m_fullSizePreviewChangeDate;
};

}  // namespace QZN
