// The album's content: what its query and filter select.
#include "library/model/WZAlbum.h"

namespace QZN {

// TODO(album content): read the stored query's stack-picks and legacy stack flags.
bool WZAlbum::stackPicksOnly() const { return false; }

}  // namespace QZN
