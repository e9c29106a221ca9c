// The WZKeywordForVersion key class (no factory: it makes no instances).
#include "library/model/WZKeywordForVersion.h"

namespace QZN {

QUILLAN_DEFINE_CLASS(WZKeywordForVersion, WZModel, nullptr, nullptr)

}  // namespace QZN
