// The image-proxy state record's fields and its class, with the getters filters and
// indexes read.
#include <mutex>

#include "library/model/WZImageProxyState.h"

namespace QZN {

using platform::Ref;
using platform::Value;

// Registers the image-proxy record's class with the getters that can be read by name, and stores
// the preview size one member at a time. Width and height share one size value: the setters below
// write it under the spin lock, and the getters registered here copy it whole under the same lock.
QUILLAN_DEFINE_CLASS(
    WZImageProxyState, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZImageProxyState>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "versionUuid", &WZImageProxyState::versionUuid);
      wzAddGetter(c, "versionId", &WZImageProxyState::versionId);
      wzAddGetter(c, "thumbnailsCurrent", &WZImageProxyState::thumbnailsCurrent);
      wzAddGetter(c, "fullSizePreviewUpToDate", &WZImageProxyState::fullSizePreviewUpToDate);
      wzAddGetter(c, "thumbnailCacheIndex", &WZImageProxyState::thumbnailCacheIndex);
      wzAddGetter(c, "thumbnailRendered", &WZImageProxyState::thumbnailRendered);
      wzAddGetter(c, "previewRendered", &WZImageProxyState::previewRendered);
      // Height and width come from the stored size alone and never open the preview file, so they
      // read 0 until a size is stored.
      wzAddGetter(c, "previewJpegHeight", &WZImageProxyState::previewJpegHeight);
      wzAddGetter(c, "previewJpegWidth", &WZImageProxyState::previewJpegWidth);
      wzAddGetter(c, "previewJpegRotation", &WZImageProxyState::previewJpegRotation);
      wzAddGetter(c, "fullSizePreviewPath", &WZImageProxyState::fullSizePreviewPath);
      wzAddGetter(c, "fullSizePreviewChangeDate", &WZImageProxyState::fullSizePreviewChangeDate);
    })

WZImageProxyState::WZImageProxyState() = default;

WZImageProxyState::~WZImageProxyState() = default;

// The height keeps its value, so between this call and the height's a reader can see a new width
// beside an old height. With 1024 stored here and the height still 0, previewJpegSize() does not
// count the size as stored.
void WZImageProxyState::cachePreviewJpegWidth(const Value& width) {
  std::lock_guard<platform::SpinLock> g(_spinlock);
  m_previewJpegSize.width = width.unsignedLongLongValue();
}

void WZImageProxyState::cachePreviewJpegHeight(const Value& height) {
  std::lock_guard<platform::SpinLock> g(_spinlock);
  m_previewJpegSize.height = height.unsignedLongLongValue();
}

}  // namespace QZN
