// The installed query access.
#include "library/model/WZAlbumQueryAccess.h"

#include <utility>

#include "platform/Locks.h"

namespace QZN {

namespace {
platform::Mutex& accessLock() {
  static platform::Mutex lock;
  return lock;
}
platform::Ref<WZAlbumQueryAccess>& installedAccess() {
  static platform::Ref<WZAlbumQueryAccess>* access = new platform::Ref<WZAlbumQueryAccess>;
  return *access;
}
}  // namespace

void WZAlbumQueryAccess::install(platform::Ref<WZAlbumQueryAccess> access) {
  platform::Ref<WZAlbumQueryAccess> old;
  {
    platform::MutexLock guard(accessLock());
    old = std::exchange(installedAccess(), std::move(access));
  }
}

platform::Ref<WZAlbumQueryAccess> WZAlbumQueryAccess::installed() {
  platform::MutexLock guard(accessLock());
  return installedAccess();
}

}  // namespace QZN
