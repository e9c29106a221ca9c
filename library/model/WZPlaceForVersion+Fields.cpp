// The WZPlaceForVersion key class (no factory: it makes no instances).
#include "library/model/WZPlaceForVersion.h"

namespace QZN {

QUILLAN_DEFINE_CLASS(WZPlaceForVersion, WZModel, nullptr, nullptr)

}  // namespace QZN
