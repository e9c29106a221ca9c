// The relationship-cache lookups of the for-version key classes.
#include "library/model/WZForVersionLookups.h"

#include "library/database/WZDatabase.h"
#include "sql/VxLockedSet.h"
#include "store/VxModel.h"
#include "store/VxRelationshipCache.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxRelationshipCache;
using platform::Value;

// Finds the ids that versions hold in one column of a class, asking a relationship cache before
// the database. The single-version lookup hands what it read to the cache, so a later lookup or
// count of that version can do without a statement. The count and the many-version union use
// cached sets too but hand nothing back after a read.
bool wzIsEmptyIdCollection(const Value& ids) {
  if (ids.isNilOrNull()) return true;
  if (ids.isArray()) return ids.arrayValue().empty();
  if (ids.isSet()) return ids.setValue().empty();
  if (auto* list = dynamic_cast<JVMB_QUILLA::VxRidList*>(ids.object().get())) return list->count() == 0;
  return false;
}

Value wzCachedIdsForVersion(VxRelationshipCache* cache, const platform::Class* cls, const char* column,
                            WZDatabase* database, const Value& versionId) {
  if (versionId.isNilOrNull()) return Value();
  if (cache) {
    // The set is copied value by value, so a caller that changes the result does not change the
    // set held by the cache.
    if (auto cached = cache->foreignKeysForKey(versionId)) {
      platform::ValueSet copy;
      for (const Value& v : *cached->allObjects()) copy.insert(v);
      return Value::set(std::move(copy));
    }
  }
  Value ids = VxModel::selectDistinctFromDatabaseWhere(cls, column, database, "versionId=?", versionId);
  if (cache) cache->cacheForeignKeysForKey(ids, versionId);
  return ids;
}

uint64_t wzCachedCountForVersion(VxRelationshipCache* cache, const platform::Class* cls, WZDatabase* database,
                                 const Value& versionId) {
  // A miss counts in the database and leaves the cache as it was, since a bare number gives it no
  // ids to keep.
  if (cache) {
    if (auto cached = cache->foreignKeysForKey(versionId)) return cached->count();
  }
  return VxModel::countOfModelsFromDatabaseWhere(cls, database, "versionId=?", versionId);
}

Value wzCachedIdsForVersions(VxRelationshipCache* cache, const platform::Class* cls, const char* column,
                             WZDatabase* database, const Value& versionIds) {
  if (!cache || wzIsEmptyIdCollection(versionIds)) return Value();
  platform::ValueSet notCached;
  platform::ValueSet ids = cache->foreignKeysForPrimaryKeysNotCached(versionIds, &notCached);
  if (!notCached.empty()) {
    Value read = VxModel::selectDistinctFromDatabaseWhere(cls, column, database, "versionId in (#?)", versionIds);
    // A read that yields no set adds nothing, so the result can be an empty set here, while the
    // early return above gives nil.
    if (read.isSet()) ids.insert(read.setValue().begin(), read.setValue().end());
  }
  return Value::set(std::move(ids));
}

}  // namespace QZN
