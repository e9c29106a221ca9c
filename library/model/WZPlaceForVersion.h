#pragma once
// WZPlaceForVersion: the key class of the place-for-version table (the places of each
// version). It has no members of its own and no instances: the table is read as columns,
// through the class functions below.
//
// Threading: the functions may run on any thread; one version's place ids go through the
// database's relationship cache, whose single reads and changes are safe from any thread.
//
//   Value ids = WZPlaceForVersion::placeIdsForVersionIdFromDatabase(Value(7), db);

#include <optional>

#include "library/entities/WZPlaceForVersionEntity.h"  // the table and column names
#include "library/model/WZModel.h"
#include "platform/Value.h"
#include "store/VxModelCollections.h"

namespace QZN {

class WZPlace;

class WZPlaceForVersion : public WZModel {
  QUILLAN_CLASS
 public:
  WZPlaceForVersion() = delete;

  // The version records in the place, from the place's database; nil for a nil place.
  static std::optional<JVMB_QUILLA::VxModelSet> versionsForPlace(const WZPlace* place);
  // The ids (a set) of the versions in the place; nil for a nil id.
  static platform::Value versionIdsForPlaceIdFromDatabase(const platform::Value& placeId, WZDatabase* database);
  static uint64_t countOfVersionsForPlaceIdFromDatabase(const platform::Value& placeId, WZDatabase* database);
  // The place ids (a set) of one version: nil for a nil id; from the database's cache as a
  // copy of its set; else read once, cached (nothing read marks the version as having
  // none) and answered (empty when none).
  static platform::Value placeIdsForVersionIdFromDatabase(const platform::Value& versionId, WZDatabase* database);
  // The number of places of one version, from the cache when it holds the version.
  static uint64_t countOfPlacesForVersionIdFromDatabase(const platform::Value& versionId, WZDatabase* database);
  // The union of the place ids of many versions (an array, set or id list): nil for none and
  // for a nil database; versions the cache does not know are read in one statement (and
  // not cached).
  static platform::Value placeIdsForVersionIdsFromDatabase(const platform::Value& versionIds, WZDatabase* database);
  // Version id to the set of its place ids, for the versions that have any; nil for none.
  static platform::Value placeIdLookupForVersionIdsFromDatabase(const platform::Value& versionIds,
                                                                WZDatabase* database);
  // Place id to the set of the given versions that lie in it; nil for none.
  static platform::Value versionIdsForPlaceIdsForVersionIdsFromDatabase(const platform::Value& versionIds,
                                                                        WZDatabase* database);
  // Version id to the set of its place records, for the versions whose ids load places;
  // nil for none.
  static platform::Value placesForVersionIdsFromDatabase(const platform::Value& versionIds, WZDatabase* database);
  // The most specific of the places every version lies in; nil when they share none.
  static platform::Ref<WZPlace> commonPlaceForVersions(const JVMB_QUILLA::VxModelCollection& versions);

  // The initializers make nothing.
  static platform::Ref<WZPlaceForVersion> create() { return nullptr; }
  static platform::Ref<WZPlaceForVersion> createWithUuidInDatabase(const platform::Value&, WZDatabase*) {
    return nullptr;
  }
};

}  // namespace QZN
