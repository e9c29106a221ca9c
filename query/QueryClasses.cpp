#include "query/QueryClasses.h"

namespace QZN {

void registerQueryClasses() {
  // TODO(query classes): register the library's classes first, then the stored query classes,
  // and install the rating-index and album-query seams.
}

}  // namespace QZN
