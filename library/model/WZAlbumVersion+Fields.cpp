// The WZAlbumVersion key class (no factory: it makes no instances).
#include "library/model/WZAlbumVersion.h"

namespace QZN {

QUILLAN_DEFINE_CLASS(WZAlbumVersion, WZModel, nullptr, nullptr)

}  // namespace QZN
