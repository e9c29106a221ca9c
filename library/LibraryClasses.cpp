#include "library/LibraryClasses.h"

#include "store/StoreClasses.h"

namespace QZN {

void registerLibraryClasses() {
  // The library's records are found through their tables, not by name; the store's
  // classes and archive coders are what its readers need.
  JVMB_QUILLA::registerStoreClasses();
}

}  // namespace QZN
