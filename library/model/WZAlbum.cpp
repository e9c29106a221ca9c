// The album's sorting.
#include "library/model/WZAlbum.h"

#include "library/model/WZCustomSortOrder.h"

namespace QZN {

bool WZAlbum::isCustomSorted() const { return sortKeyPath() == Value(kCustomOrderDefault); }

platform::Ref<WZCustomSortOrder> WZAlbum::customSortOrder() {
  // TODO(albums): the album's order of purpose "default", made once and kept.
  return nullptr;
}

}  // namespace QZN
