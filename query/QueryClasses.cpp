#include "query/QueryClasses.h"

#include "library/LibraryClasses.h"
#include "query/WZMultiItemQuery.h"
#include "query/WZQuery.h"
#include "query/WZRatingIndex.h"
#include "query/WZSingleItemQuery.h"
#include "query/WZStoredQueryAccess.h"

namespace QZN {

void registerQueryClasses() {
  registerLibraryClasses();
  // Installing again installs the same factory.
  WZRatingIndex::installFactory();
  // The stored query classes are found by their built names.
  (void)WZQuery::staticClass();
  (void)WZMultiItemQuery::staticClass();
  (void)WZSingleItemQuery::staticClass();
  // The library reaches the queries through its seam (unless an access is installed already).
  if (!WZAlbumQueryAccess::installed()) WZStoredQueryAccess::install();
}

}  // namespace QZN
