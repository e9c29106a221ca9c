#include "query/QueryClasses.h"

#include "store/StoreClasses.h"

namespace QZN {

void registerQueryClasses() {
  // TODO(query classes): call the library's registration (once there is one) in place of the
  // store's, then register the stored query classes and install the rating-index and
  // album-query seams.
  JVMB_QUILLA::registerStoreClasses();
}

}  // namespace QZN
