#pragma once
// MountWatch: waits for changes of this process's mount table (the kernel marks its
// mount-information file when a file system is mounted, unmounted or moved).
//
//   MountWatch watch;
//   while (watch.waitForChange()) rescan(MountTable::current());   // until stop()
//
// The first wait ends at once, so a watcher reads the table it starts with. Subclasses
// (tests) replace the two members.
//
// Thread safety: one thread waits; stop() may be called from any thread, also before the
// first wait and more than once.

#include <atomic>

#include "platform/Export.h"

namespace platform {

class QPLAT_API MountWatch {
 public:
  MountWatch();
  MountWatch(const MountWatch&) = delete;
  MountWatch& operator=(const MountWatch&) = delete;
  virtual ~MountWatch();

  // Blocks until the table may have changed (YES) or stop() was called (NO, and NO for
  // every later call). Without a table to watch it waits for stop() alone.
  virtual bool waitForChange();
  // Ends the current and every later wait.
  virtual void stop();

 private:
  int tableFd_ = -1;
  int stopFd_ = -1;  // an eventfd, readable once stopped
  std::atomic<bool> stopped_{false};
  bool first_ = true;
};

}  // namespace platform
