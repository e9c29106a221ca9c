// The thumbnail-file state record's fields and its class, with the getters filters and
// indexes read.
#include <mutex>

#include "library/model/QZImageProxyState.h"

namespace QZN {

using platform::Ref;
using platform::Value;

// Filters and indexes find a getter by the text given here, not by the C++ name, so renaming a
// method leaves its key as it was, while changing a string breaks lookups that use the old one.
// The factory makes an empty record whose fields are filled afterwards.
QUILLAN_DEFINE_CLASS(
    QZImageProxyState, WZModel, [] { return Ref<platform::Object>(platform::makeRef<QZImageProxyState>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "versionUuid", &QZImageProxyState::versionUuid);
      wzAddGetter(c, "versionId", &QZImageProxyState::versionId);
      wzAddGetter(c, "thumbnailsCurrent", &QZImageProxyState::thumbnailsCurrent);
      wzAddGetter(c, "thumbnailCacheIndex", &QZImageProxyState::thumbnailCacheIndex);
      wzAddGetter(c, "thumbnailRendered", &QZImageProxyState::thumbnailRendered);
      wzAddGetter(c, "thumbnailPath", &QZImageProxyState::thumbnailPath);
      wzAddGetter(c, "thumbnailRotation", &QZImageProxyState::thumbnailRotation);
      wzAddGetter(c, "thumbnailHeight", &QZImageProxyState::thumbnailHeight);
      wzAddGetter(c, "thumbnailWidth", &QZImageProxyState::thumbnailWidth);
      wzAddGetter(c, "thumbnailFilesize", &QZImageProxyState::thumbnailFilesize);
    })

QZImageProxyState::QZImageProxyState() = default;

QZImageProxyState::~QZImageProxyState() = default;

// Width and height arrive as separate values but share one size member, so each setter changes its
// own half under the spin lock.
void QZImageProxyState::cacheThumbnailWidth(const Value& width) {
  std::lock_guard<platform::SpinLock> g(_spinlock);
  m_thumbnailSize.width = static_cast<double>(width.longLongValue());
}

// The lock covers one half at a time: between the two calls a reader can see the new width with
// the old height.
void QZImageProxyState::cacheThumbnailHeight(const Value& height) {
  std::lock_guard<platform::SpinLock> g(_spinlock);
  m_thumbnailSize.height = static_cast<double>(height.longLongValue());
}

}  // namespace QZN
