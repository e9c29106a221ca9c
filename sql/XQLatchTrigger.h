#pragma once
// XQLatchTrigger: a two-state wake-up event that keeps at most one pending signal.
//
// signal() sets the latch and never blocks; a signal while the latch is already set is
// absorbed. wait() blocks until the latch is set, then clears it. So any number of
// signals before a wait wake exactly one wait.
//
// Thread safety: any thread may signal; waits are meant for one thread at a time (the
// queue's worker, or the one caller waiting for a waitable operation).
//
//   auto latch = platform::makeRef<XQLatchTrigger>();
//   latch->signal(); latch->signal();   // one pending signal
//   latch->wait();                      // returns at once and clears it
//
// Failures of the underlying primitive raise kInternalInconsistencyException with the
// reasons "XQLatchTrigger: could not allocate mach port: %x" (creation),
// "XQLatchTrigger: mach port send failed with code %x" (signal) and
// "XQLatchTrigger: mach port receive failed with code %x" (wait).

#include <condition_variable>

#include "platform/Locks.h"
#include "platform/Object.h"

namespace JVMB_QUILLA {

class XQLatchTrigger : public platform::Object {
  QUILLAN_CLASS
 public:
  XQLatchTrigger();

  // Sets the latch; absorbed when it is already set. Never waits for a waiter.
  void signal();
  // Blocks until the latch is set, then clears it and returns.
  void wait();

 private:
  // Stand-in for the message port with a queue limit of one: a flag under a mutex.
  platform::Mutex _mutex;
  std::condition_variable_any _condition;
  bool _isSet GUARDED_BY(_mutex) = false;
};

}  // namespace JVMB_QUILLA
