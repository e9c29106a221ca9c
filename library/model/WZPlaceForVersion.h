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
};

}  // namespace QZN
