#pragma once
// WZKeywordForVersion: the key class of the keyword-for-version table (the keywords of each
// version). It has no members of its own and no instances: the table is read as columns.

#include "library/model/WZModel.h"

namespace QZN {

class WZKeywordForVersion : public WZModel {
  QUILLAN_CLASS
 public:
  WZKeywordForVersion() = delete;
};

}  // namespace QZN
