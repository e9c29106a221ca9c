// The album's content: what its query and filter select.
#include "library/model/WZAlbum.h"

namespace QZN {

// TODO(album content): read the stored query's stack-picks and legacy stack flags.
bool WZAlbum::stackPicksOnly() const { return false; }

platform::Ref<JVMB_QUILLA::VxRidList> WZAlbum::versionIdsViaSqlRestrictedToIds(const JVMB_QUILLA::VxRidList*) {
  // TODO(album content): the album's search area and query, limited to the ids.
  return nullptr;
}

}  // namespace QZN
