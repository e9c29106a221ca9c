#pragma once
// WZPlaceForVersion: the key class of the place-for-version table (the places of each
// version). It has no members of its own and no instances: its lookups are class
// operations.

#include "library/model/WZModel.h"

namespace QZN {

class WZPlaceForVersion : public WZModel {
  QUILLAN_CLASS
 public:
  WZPlaceForVersion() = delete;

  // The set of place ids of the version; nil for a nil id.
  static platform::Value placeIdsForVersionIdFromDatabase(const platform::Value&, WZDatabase*) {
    return platform::Value();  // TODO(places): place-for-version queries
  }
  // Version id to the set of its place ids, for the versions that have places; nil for none.
  static platform::Value placeIdLookupForVersionIdsFromDatabase(const platform::Value&, WZDatabase*) {
    return platform::Value();  // TODO(places): place-for-version queries
  }
};

}  // namespace QZN
