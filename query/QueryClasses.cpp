#include "query/QueryClasses.h"

#include "library/LibraryClasses.h"
#include "query/WZRatingIndex.h"

namespace QZN {

void registerQueryClasses() {
  registerLibraryClasses();
  // Installing again installs the same factory.
  WZRatingIndex::installFactory();
  // TODO(stored queries): register the stored query classes and install the album-query seam.
}

}  // namespace QZN
