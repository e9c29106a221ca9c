// The thumbnail-file state record's fields and its class, with the getters filters and
// indexes read.
#include <limits>
#include <mutex>

#include "library/model/QZImageProxyState.h"

namespace QZN {

using platform::Ref;
using platform::Value;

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

void QZImageProxyState::cacheThumbnailWidth(const Value& width) {
  std::lock_guard<platform::SpinLock> g(_spinlock);
  m_thumbnailSize.width = static_cast<double>(width.longLongValue());
}

void QZImageProxyState::cacheThumbnailHeight(const Value& height) {
  std::lock_guard<platform::SpinLock> g(_spinlock);
  m_thumbnailSize.height = static_cast<double>(height.longLongValue());
}

uint64_t QZImageProxyState::pixelsOf(double stored) {
  // Converting a double outside the target's range is undefined: clamp first.
  constexpr double kBeyond = 18446744073709551616.0;  // 2^64
  if (!(stored > 0)) return 0;                        // NaN, negative, 0
  if (stored >= kBeyond) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(stored);
}

}  // namespace QZN
