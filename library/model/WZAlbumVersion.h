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
};

}  // namespace QZN
