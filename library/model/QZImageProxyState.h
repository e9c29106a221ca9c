#pragma once
// QZImageProxyState: one row of the thumbnail-file table of the image-proxy file: for one
// version, its thumbnail's path, render state, rotation, size and file size.
//
// Fields follow the records' rule (WZModel.h); "thumbnailsCurrent" is a bit of VxModel's
// flag word. The thumbnail size is kept as two doubles, stored together under the lock.
//
//   Value width = state->thumbnailWidth();   // an unsigned number

#include <cstdint>

#include "library/model/WZModel.h"
#include "library/model/ZXSize.h"

namespace QZN {

class WZVersion;

class QZImageProxyState : public WZModel {
  QUILLAN_CLASS
 public:
  static constexpr uint32_t kThumbnailsCurrentFlag = 1u << 12;

  // The thumbnail size in pixels, as stored.
  struct ThumbnailSize {
    double width = 0;
    double height = 0;
  };

  QZImageProxyState();
  ~QZImageProxyState() override;

  // initForVersion: the state of the version's id and uuid in its database, persisted when
  // the version is; nil for a nil version.
  [[nodiscard]] static Ref<QZImageProxyState> createForVersion(const WZVersion* version);
  // initForVersionId:versionUuid:persist:inDatabase: a new state with the database's next
  // model id of the thumbnail-state table, the version's id and uuid and a render state of
  // 0, then persisted when asked; nil for a nil uuid or when no database binds.
  [[nodiscard]] static Ref<QZImageProxyState> createForVersionIdVersionUuidPersistInDatabase(
      const Value& versionId, const Value& versionUuid, bool persist, JVMB_QUILLA::VxDatabase* database);

  // ===== Column setters (the row loader's) ================================================

  void cacheVersionUuid(Value v) { wzLockedStore(_spinlock, m_versionUuid, std::move(v)); }
  void cacheVersionId(Value v) { wzLockedStore(_spinlock, m_versionId, std::move(v)); }
  void cacheThumbnailsCurrent(bool yes) { setModelFlagToForFlag(yes, kThumbnailsCurrentFlag); }
  void cacheThumbnailCacheIndex(int64_t index) { wzLockedStore(_spinlock, m_thumbnailCacheIndex, index); }
  void cacheThumbnailRendered(int32_t state) { wzLockedStore(_spinlock, m_thumbnailRendered, state); }
  void cacheThumbnailPath(Value v) { wzLockedStore(_spinlock, m_thumbnailPath, std::move(v)); }
  void cacheThumbnailRotation(int64_t rotation) { wzLockedStore(_spinlock, m_thumbnailRotation, rotation); }
  void cacheThumbnailFilesize(Value v) { wzLockedStore(_spinlock, m_thumbnailFilesize, std::move(v)); }
  // Width and height in one locked stretch.
  void cacheThumbnailSize(double width, double height) {
    wzLockedStore(_spinlock, m_thumbnailSize, ThumbnailSize{width, height});
  }
  // One member from a number's integer value.
  void cacheThumbnailWidth(const Value& width);
  void cacheThumbnailHeight(const Value& height);

  // ===== Readers ==========================================================================

  Value versionUuid() const { return wzLockedCopy(_spinlock, m_versionUuid); }
  Value versionId() const { return wzLockedCopy(_spinlock, m_versionId); }
  bool thumbnailsCurrent() const { return modelFlagForFlag(kThumbnailsCurrentFlag); }
  int64_t thumbnailCacheIndex() const { return wzLockedCopy(_spinlock, m_thumbnailCacheIndex); }
  int32_t thumbnailRendered() const { return wzLockedCopy(_spinlock, m_thumbnailRendered); }
  Value thumbnailPath() const { return wzLockedCopy(_spinlock, m_thumbnailPath); }
  int64_t thumbnailRotation() const { return wzLockedCopy(_spinlock, m_thumbnailRotation); }
  Value thumbnailFilesize() const { return wzLockedCopy(_spinlock, m_thumbnailFilesize); }
  ThumbnailSize thumbnailSize() const { return wzLockedCopy(_spinlock, m_thumbnailSize); }
  // A member truncated to an unsigned number. A stored value that is no count of pixels
  // (NaN, negative) reads as 0, one beyond the 64-bit range as its largest value.
  Value thumbnailWidth() const { return Value(ZXPixelsFromStored(thumbnailSize().width)); }
  Value thumbnailHeight() const { return Value(ZXPixelsFromStored(thumbnailSize().height)); }

 private:
  Value m_versionId;
  Value m_versionUuid;
  int64_t m_thumbnailCacheIndex = 0;
  int32_t m_thumbnailRendered = 0;  // render state
  Value m_thumbnailPath;
  int64_t m_thumbnailRotation = 0;
  ThumbnailSize m_thumbnailSize;
  Value m_thumbnailFilesize;
};

}  // namespace QZN
