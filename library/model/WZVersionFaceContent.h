#pragma once
// WZVersionFaceContent: the key class of the version-face-content table (which face of which
// version shows which person). It has no members of its own and no instances: the table is
// read by SQL only.

#include "library/model/WZModel.h"

namespace QZN {

class WZVersionFaceContent : public WZModel {
  QUILLAN_CLASS
 public:
  WZVersionFaceContent() = delete;
};

}  // namespace QZN
