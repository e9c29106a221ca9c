#pragma once
// WZAlbumVersion: the key class of the album-version table (the members of manual albums).
// It has no members of its own and no instances: the table is read as columns and row-id
// lists.

#include "library/model/WZModel.h"

namespace QZN {

class WZAlbumVersion : public WZModel {
  QUILLAN_CLASS
 public:
  WZAlbumVersion() = delete;

  // The set of ids of the albums that hold the version; nil for a nil id.
  static platform::Value albumIdsForVersionIdFromDatabase(const platform::Value&, WZDatabase*) {
    return platform::Value();  // TODO(album membership): the membership queries
  }
};

}  // namespace QZN
