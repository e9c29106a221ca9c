// The project side of a folder: its image-date range.
#include "library/model/WZFolder.h"

namespace QZN {

void WZFolder::prefetchImageDateRangesForProjects(const JVMB_QUILLA::VxModelSet&) {
  // TODO(projects): the ranges of the projects without one, read with one grouped query.
}

}  // namespace QZN
