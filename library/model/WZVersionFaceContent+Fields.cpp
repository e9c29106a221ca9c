// The WZVersionFaceContent key class (no factory: it makes no instances).
#include "library/model/WZVersionFaceContent.h"

namespace QZN {

QUILLAN_DEFINE_CLASS(WZVersionFaceContent, WZModel, nullptr, nullptr)

}  // namespace QZN
