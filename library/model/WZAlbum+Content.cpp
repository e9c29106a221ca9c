// What an album contains.
#include "library/model/WZAlbum.h"

namespace QZN {

platform::Ref<JVMB_QUILLA::VxRidList> WZAlbum::versionIdsViaSqlRestrictedToIds(const JVMB_QUILLA::VxRidList*) {
  // TODO(album content): the album's search area and query, limited to the ids.
  return nullptr;
}

}  // namespace QZN
