// The version's searchable properties, keywords and places: the caches and the relation
// lookups through the database's relationship caches.
#include <mutex>

#include "library/database/WZDatabase.h"
#include "library/model/WZPlace.h"
#include "library/model/WZPlaceForVersion.h"
#include "library/model/WZVersion.h"
#include "store/VxRelationshipCache.h"

namespace QZN {

using JVMB_QUILLA::VxModelSet;
using JVMB_QUILLA::VxRelationshipCache;
using platform::Ref;
using platform::Value;

void WZVersion::initializeProperties() {
  // TODO(version properties): the tables of the version's property keys.
}

void WZVersion::clearSearchablePropertyCache() {
  Ref<PropertyCache> dropped[5];
  {
    std::lock_guard<platform::SpinLock> g(_spinlock);
    dropped[0] = std::move(m_exifProperties);
    dropped[1] = std::move(m_iptcProperties);
    dropped[2] = std::move(m_customProperties);
    dropped[3] = std::move(m_adjustmentProperties);
    dropped[4] = std::move(m_statistics);
  }
  // Released here, after the lock.
}

namespace {

void clearEntry(Ref<VxRelationshipCache> cache, const Value& id) {
  if (cache && !id.isNil()) cache->clearForeignKeyCacheForKey(id);
}

}  // namespace

void WZVersion::clearKeywordCache() const {
  if (Ref<WZDatabase> db = rkDatabase()) clearEntry(db->keywordIdsForVersionId(), modelIdAsNumber());
}

void WZVersion::clearPlaceIdsCache() const {
  if (Ref<WZDatabase> db = rkDatabase()) clearEntry(db->placeIdsForVersionId(), modelIdAsNumber());
}

Value WZVersion::placeIds() const {
  return WZPlaceForVersion::placeIdsForVersionIdFromDatabase(modelIdAsNumber(), rkDatabase().get());
}

std::optional<VxModelSet> WZVersion::places() const {
  Value ids = placeIds();
  if (ids.count() == 0) return std::nullopt;
  return JVMB_QUILLA::VxModel::modelsForIdsFromDatabase(WZPlace::staticClass(), ids, database().get());
}

}  // namespace QZN
