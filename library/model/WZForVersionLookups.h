#pragma once
// The lookups the for-version key classes (keywords and places of versions) share: one
// version's ids through the database's relationship cache, and the union over many versions.
//
//   Value ids = wzCachedIdsForVersion(cache.get(), cls, "placeId", db, Value(7));
//
// Threading: the relationship cache's single reads and changes are safe from any thread.

#include <cstdint>

#include "platform/Class.h"
#include "platform/Value.h"

namespace JVMB_QUILLA {
class VxRelationshipCache;
}

namespace QZN {

class WZDatabase;

// YES for nil, null and an empty array, set or id list.
bool wzIsEmptyIdCollection(const platform::Value& ids);
// The `column` ids of one version: a copy of the cache's set when it knows the version;
// else read ("versionId=?") and handed to the cache (nothing read marks the version as
// having none). Nil for a nil id, and when nothing is read.
platform::Value wzCachedIdsForVersion(JVMB_QUILLA::VxRelationshipCache* cache, const platform::Class* cls,
                                      const char* column, WZDatabase* database, const platform::Value& versionId);
// The number of `column` ids of one version, from the cache when it knows the version.
uint64_t wzCachedCountForVersion(JVMB_QUILLA::VxRelationshipCache* cache, const platform::Class* cls,
                                 WZDatabase* database, const platform::Value& versionId);
// The union of the `column` ids of many versions: nil for none and without a cache; the
// versions the cache does not know are read in one statement (and not cached).
platform::Value wzCachedIdsForVersions(JVMB_QUILLA::VxRelationshipCache* cache, const platform::Class* cls,
                                       const char* column, WZDatabase* database, const platform::Value& versionIds);

}  // namespace QZN
