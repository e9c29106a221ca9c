#pragma once
// WZPlaceForVersion: the key class of the place rows of versions (the place-for-version table). It has no members of its own and no instances:
// the class answers its lookups through class operations.

#include "library/model/WZModel.h"

namespace QZN {

class WZPlaceForVersion : public WZModel {
  QUILLAN_CLASS
 public:
  WZPlaceForVersion() = delete;
};

}  // namespace QZN
