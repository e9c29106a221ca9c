/*
 * Keeps one flag under a mutex: signal sets it and wakes a waiter, wait sleeps until it is set and
 * clears it. A std::system_error from either, or from construction, leaves as a platform exception
 * carrying the error code in hexadecimal.
 */
#include "sql/XQLatchTrigger.h"

#include <cstdio>
#include <system_error>

#include "platform/Class.h"
#include "platform/Exception.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(XQLatchTrigger, platform::Object, nullptr, nullptr)

namespace {

[[noreturn]] void raiseLatchFailure(const char* format, const std::system_error& e) {
  char reason[96];
  std::snprintf(reason, sizeof reason, format, static_cast<unsigned>(e.code().value()));
  throw platform::Exception(platform::kInternalInconsistencyException, reason);
}

}  // namespace

// The try wraps the initialiser list, since a try inside the body could not catch a failure while
// the members are constructed.
XQLatchTrigger::XQLatchTrigger() try : _mutex(), _condition() {
} catch (const std::system_error& e) {
  raiseLatchFailure("XQLatchTrigger: could not allocate mach port: %x", e);
}

void XQLatchTrigger::signal() {
  try {
    // Notified under the mutex, so a waiter that returns and lets the latch go cannot
    // race with the notification.
    platform::MutexLock lock(_mutex);
    _isSet = true;
    _condition.notify_one();
  } catch (const std::system_error& e) {
    raiseLatchFailure("XQLatchTrigger: mach port send failed with code %x", e);
  }
}

void XQLatchTrigger::wait() {
  try {
    platform::MutexLock lock(_mutex);
    while (!_isSet) _condition.wait(_mutex);
    // Cleared under the same lock that saw it set, so one signal cannot release two waits.
    _isSet = false;
  } catch (const std::system_error& e) {
    raiseLatchFailure("XQLatchTrigger: mach port receive failed with code %x", e);
  }
}

}  // namespace JVMB_QUILLA
