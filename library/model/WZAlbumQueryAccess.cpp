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
// The Ref is allocated once and never deleted, so no static destructor releases the access at
// program exit.
platform::Ref<WZAlbumQueryAccess>& installedAccess() {
  static platform::Ref<WZAlbumQueryAccess>* access = new platform::Ref<WZAlbumQueryAccess>;
  return *access;
}
}  // namespace

void WZAlbumQueryAccess::install(platform::Ref<WZAlbumQueryAccess> access) {
  // Declared outside the locked block so that the replaced access is released after the lock is
  // given up; if this was the last reference, its destructor does not run under accessLock.
  platform::Ref<WZAlbumQueryAccess> old;
  {
    platform::MutexLock guard(accessLock());
    old = std::exchange(installedAccess(), std::move(access));
  }
}

using platform::Object;
using platform::Ref;

Ref<Object> WZAlbumQueryAccess::queryWithInfoDictionary(const platform::Value&) { return nullptr; }
bool WZAlbumQueryAccess::hasEnabledPredicates(const Object&) { return false; }
bool WZAlbumQueryAccess::stackPicksOnly(const Object&) { return false; }
void WZAlbumQueryAccess::setStackPicksOnly(Object&, bool) {}
std::optional<bool> WZAlbumQueryAccess::preConversionIgnoreStackGroupings(const Object&) { return std::nullopt; }
std::vector<Ref<Object>> WZAlbumQueryAccess::enabledSubqueries(Object&) { return {}; }
void WZAlbumQueryAccess::setIsEnabled(Object&, bool) {}
void WZAlbumQueryAccess::addChangeObserver(Object&, Object*) {}
Ref<Object> WZAlbumQueryAccess::selectFromFilter(Object& query) {
  // The enabled test comes first, so a disabled query is never asked for its select.
  return isEnabled(query) ? selectForQuery(query) : nullptr;
}

platform::Ref<WZAlbumQueryAccess> WZAlbumQueryAccess::installed() {
  platform::MutexLock guard(accessLock());
  // The Ref is copied while the lock is held, so the caller's access stays alive even if another
  // install replaces it straight afterwards.
  return installedAccess();
}

}  // namespace QZN
