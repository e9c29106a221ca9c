// The rating-index factory.
#include "library/database/WZRatingIndexAccess.h"

#include <mutex>

namespace QZN {

namespace {
// Built on first use, so an install made during static initialisation elsewhere finds the lock
// ready.
std::mutex& factoryLock() {
  static std::mutex lock;
  return lock;
}
WZRatingIndexAccess::Factory& installedFactory() {
  static WZRatingIndexAccess::Factory factory;
  return factory;
}
}  // namespace

void WZRatingIndexAccess::setFactory(Factory factory) {
  std::lock_guard<std::mutex> guard(factoryLock());
  installedFactory() = std::move(factory);
}

platform::Ref<WZRatingIndexAccess> WZRatingIndexAccess::makeForDatabase(WZDatabase* database) {
  // The factory is copied out under the lock and called after it: a factory that itself called
  // setFactory would otherwise block on the lock.
  Factory factory;
  {
    std::lock_guard<std::mutex> guard(factoryLock());
    factory = installedFactory();
  }
  return factory ? factory(database) : nullptr;
}

}  // namespace QZN
