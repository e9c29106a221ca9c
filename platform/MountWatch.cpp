#include "platform/MountWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

MountWatch::MountWatch() {
  tableFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

MountWatch::~MountWatch() {
  if (tableFd_ >= 0) ::close(tableFd_);
  if (stopFd_ >= 0) ::close(stopFd_);
}

bool MountWatch::waitForChange() {
  if (stopped_.load()) return false;
  if (first_) {
    first_ = false;
    return true;
  }
  if (stopFd_ < 0) return false;  // nothing could end the wait
  for (;;) {
    struct pollfd fds[2] = {{stopFd_, POLLIN, 0}, {tableFd_, POLLPRI, 0}};
    int n = ::poll(fds, tableFd_ >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || stopped_.load() || (fds[0].revents & POLLIN)) return false;
    // The kernel reports a change once per poll; the next poll waits for the next one.
    if (fds[1].revents & (POLLPRI | POLLERR)) return true;
  }
}

void MountWatch::stop() {
  stopped_.store(true);
  if (stopFd_ >= 0) {
    uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
  }
}

}  // namespace platform
