// The version record's fields and its class, with the getters filters and indexes read;
// the dates derived from the stored seconds, the video-column storage and the attachment
// of image-proxy states.
#include <mutex>

#include "library/model/QZImageProxyState.h"
#include "library/model/WZImageProxyState.h"
#include "library/model/WZMaster.h"
#include "library/model/WZVersion.h"

namespace QZN {

using JVMB_QUILLA::VxLockedDictionary;
using platform::Ref;
using platform::Value;

// The strings are the names by which filters, indexes and sort descriptors reach a value, so they
// must stay as they are even when the C++ method behind one is renamed. Each getter calls the
// public reader, so a derived value is seen in its derived form and not as the stored column.
QUILLAN_DEFINE_CLASS(
    WZVersion, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZVersion>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "name", &WZVersion::name);
      wzAddGetter(c, "fileName", &WZVersion::fileName);
      wzAddGetter(c, "versionNumber", &WZVersion::versionNumber);
      wzAddGetter(c, "stackUuid", &WZVersion::stackUuid);
      wzAddGetter(c, "masterUuid", &WZVersion::masterUuid);
      wzAddGetter(c, "masterId", &WZVersion::masterId);
      wzAddGetter(c, "rawMasterUuid", &WZVersion::rawMasterUuid);
      wzAddGetter(c, "nonRawMasterUuid", &WZVersion::nonRawMasterUuid);
      wzAddGetter(c, "projectUuid", &WZVersion::projectUuid);
      wzAddGetter(c, "imageTimeZoneName", &WZVersion::imageTimeZoneName);
      wzAddGetter(c, "imageDate", &WZVersion::imageDate);
      wzAddGetter(c, "mainRating", &WZVersion::mainRating);
      wzAddGetter(c, "isHidden", &WZVersion::isHidden);
      wzAddGetter(c, "isFlagged", &WZVersion::isFlagged);
      wzAddGetter(c, "isOriginal", &WZVersion::isOriginal);
      wzAddGetter(c, "isEditable", &WZVersion::isEditable);
      wzAddGetter(c, "colorLabelIndex", &WZVersion::colorLabelIndex);
      wzAddGetter(c, "masterHeight", &WZVersion::masterHeight);
      wzAddGetter(c, "masterWidth", &WZVersion::masterWidth);
      wzAddGetter(c, "processedHeight", &WZVersion::processedHeight);
      wzAddGetter(c, "processedWidth", &WZVersion::processedWidth);
      wzAddGetter(c, "rotation", &WZVersion::rotation);
      wzAddGetter(c, "hasAdjustments", &WZVersion::hasAdjustments);
      wzAddGetter(c, "hasEnabledAdjustments", &WZVersion::hasEnabledAdjustments);
      // Through this name a filter or sort sees the creation date when the stored seconds are 0,
      // as the reader below substitutes it; the same holds for the metadata date.
      wzAddGetter(c, "exportImageChangeDate", &WZVersion::exportImageChangeDate);
      wzAddGetter(c, "exportMetadataChangeDate", &WZVersion::exportMetadataChangeDate);
      wzAddGetter(c, "isInTrash", &WZVersion::isInTrash);
      wzAddGetter(c, "thumbnailGroup", &WZVersion::thumbnailGroup);
      wzAddGetter(c, "overridePlaceId", &WZVersion::overridePlaceId);
      wzAddGetter(c, "exifLatitude", &WZVersion::exifLatitude);
      wzAddGetter(c, "exifLongitude", &WZVersion::exifLongitude);
      wzAddGetter(c, "supportedStatus", &WZVersion::supportedStatus);
      wzAddGetter(c, "videoInPoint", &WZVersion::videoInPoint);
      wzAddGetter(c, "videoOutPoint", &WZVersion::videoOutPoint);
      wzAddGetter(c, "videoPosterFramePoint", &WZVersion::videoPosterFramePoint);
      // The keys the version sort descriptors name beside the columns.
      wzAddGetter(c, "projectDate", &WZVersion::projectDate);
      wzAddGetter(c, "isExternallyEditable", &WZVersion::isExternallyEditable);
      wzAddGetter(c, "isMissing", &WZVersion::isMissing);
      wzAddGetter(c, "isNotEditable", &WZVersion::isNotEditable);
      wzAddGetter(c, "master", &WZVersion::master);
      wzAddGetter(c, "keywordNamesAsString", &WZVersion::keywordNamesAsString);
      // The reader returns a model set, which is no Value, so the members are copied into a value
      // set. No set at all becomes nil, while an empty one becomes an empty set, and the two stay
      // distinct for callers.
      c.addGetter<WZVersion>("keywords", platform::Class::Kind::Object, [](const WZVersion& v) {
        std::optional<JVMB_QUILLA::VxModelSet> keywords = v.keywords();
        if (!keywords) return Value();
        platform::ValueSet set;
        for (const auto& k : *keywords) set.insert(Value(k));
        return Value::set(std::move(set));
      });
      // Group paths ("basicProperties.PixelSize") are answered by the version itself.
      c.addMethod<WZVersion>(
          "valueForKeyPath", 1, platform::Class::Kind::Object,
          [](WZVersion& v, std::span<const Value> a) { return v.valueForKeyPath(a[0].stringValue()); });
    })

WZVersion::WZVersion() : m_triValueFlags(platform::makeRef<JVMB_QUILLA::VxTriValueFlags>()) { initialize(); }

WZVersion::~WZVersion() {
  // A version with a row leaves its keyword and place-id caches alone when the object goes; one
  // that is not persisted clears them.
  if (isPersisted()) return;
  clearKeywordCache();
  clearPlaceIdsCache();
}

Value WZVersion::imageTimeZoneName() const {
  // The name comes from the resolved time zone object, so a version without a zone answers nil.
  Ref<platform::TimeZone> zone = imageTimeZone();
  return zone ? Value(zone->name()) : Value();
}

std::optional<platform::Date> WZVersion::exportImageChangeDate() const {
  double seconds = exportImageChangeDateAsInterval();
  // Stored seconds of 0 mean that no change was recorded, and the creation date stands in. That
  // date is optional too, so the result can still be empty.
  return seconds == 0 ? createDate() : platform::Date(seconds);
}

std::optional<platform::Date> WZVersion::exportMetadataChangeDate() const {
  double seconds = exportMetadataChangeDateAsInterval();
  return seconds == 0 ? createDate() : platform::Date(seconds);
}

std::optional<platform::Date> WZVersion::lastModifiedDate() const {
  // The stored seconds are compared, before any fallback. With image 0 and metadata 500 the
  // metadata date wins; with both 0, or any tie, the image date is taken, which for 0 gives the
  // creation date.
  return exportMetadataChangeDateAsInterval() > exportImageChangeDateAsInterval() ? exportMetadataChangeDate()
                                                                                  : exportImageChangeDate();
}

// ----- video columns --------------------------------------------------------------------

Ref<VxLockedDictionary<std::string, Value>> WZVersion::createVideoStorageIfMissing() {
  // The lock is held just for copying the reference, which is enough once the storage exists.
  Ref<VxLockedDictionary<std::string, Value>> storage = wzLockedCopy(_spinlock, m_videoColumnsStorage);
  if (storage) return storage;
  // Made before the lock is taken, so the spin lock is not held during an allocation. Two threads
  // may both get this far.
  Ref<VxLockedDictionary<std::string, Value>> made = VxLockedDictionary<std::string, Value>::dictionaryWithCapacity(3);
  std::lock_guard<platform::SpinLock> g(_spinlock);
  // The second test settles that race: the first dictionary stored stays, and the other thread
  // drops its own and returns the stored one. Without it, a column already written to the first
  // dictionary would be lost.
  if (!m_videoColumnsStorage) m_videoColumnsStorage = made;
  return m_videoColumnsStorage;
}

void WZVersion::cacheVideoColumn(const char* key, Value value) {
  // Nil removes the column instead of storing a nil value, and it does not create the storage, so
  // loading a version without video columns makes no dictionary.
  if (value.isNil()) {
    if (Ref<VxLockedDictionary<std::string, Value>> storage = wzLockedCopy(_spinlock, m_videoColumnsStorage))
      storage->removeObjectForKey(key);
    return;
  }
  createVideoStorageIfMissing()->setObjectForKey(std::move(value), key);
}

Value WZVersion::videoColumn(const char* key) const {
  // The copied reference keeps the dictionary alive after the spin lock is released; the
  // dictionary then does its own locking for the read. No storage reads as nil.
  Ref<VxLockedDictionary<std::string, Value>> storage = wzLockedCopy(_spinlock, m_videoColumnsStorage);
  return storage ? storage->objectForKey(key) : Value();
}

// ----- image-proxy states ---------------------------------------------------------------

void WZVersion::setImageProxyState(Ref<WZImageProxyState> state) {
  std::lock_guard<platform::SpinLock> g(_spinlock);
  // The first state attached stays and later ones are ignored. The test and the store share one
  // lock, so two threads cannot both attach. A nil state leaves the slot open for a later call.
  if (!m_imageProxyState) m_imageProxyState = std::move(state);
}

void WZVersion::setQZImageProxyState(Ref<QZImageProxyState> state) {
  if (!state) return;
  {
    // The inner scope ends the lock before the state is called below, so no call into another
    // object runs under the spin lock.
    std::lock_guard<platform::SpinLock> g(_spinlock);
    if (m_ipImageProxyState) return;
    // Copied and not moved, because the state is still needed after the block.
    m_ipImageProxyState = state;
  }
  // Reached just by the state that was attached; one refused above returns early and keeps the
  // version id it had.
  state->cacheVersionId(modelIdAsNumber());
}

}  // namespace QZN
