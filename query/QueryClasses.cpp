#include "query/QueryClasses.h"

#include "query/WZMultiItemQuery.h"
#include "query/WZQuery.h"
#include "query/WZSingleItemQuery.h"
#include "store/StoreClasses.h"

namespace QZN {

void registerQueryClasses() {
  // TODO(query classes): call the library's registration (once there is one) in place of the
  // store's, and install the rating-index and album-query seams.
  JVMB_QUILLA::registerStoreClasses();
  // The stored query classes are found by their built names.
  (void)WZQuery::staticClass();
  (void)WZMultiItemQuery::staticClass();
  (void)WZSingleItemQuery::staticClass();
}

}  // namespace QZN
