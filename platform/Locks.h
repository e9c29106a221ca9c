#pragma once
// Locks of the system library, in our form.
//
// SpinLock: an atomic flag that yields while contended; for short stretches only. Works
// with std::lock_guard / std::unique_lock.
// RecursiveLock: a recursive mutex that knows its owner thread and depth, as the SQL
// connection lock needs (a result set keeps it held; only its owner may release it).
// Read-write locks are std::shared_mutex.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/Export.h"

namespace platform {

class SpinLock {
 public:
  void lock() noexcept {
    while (flag_.test_and_set(std::memory_order_acquire)) {
      while (flag_.test(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  bool try_lock() noexcept { return !flag_.test_and_set(std::memory_order_acquire); }
  void unlock() noexcept { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

class RecursiveLock {
 public:
  void lock() {
    mu_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++depth_;
  }
  bool try_lock() {
    if (!mu_.try_lock()) return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++depth_;
    return true;
  }
  // REQUIRES: held by the calling thread.
  void unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    mu_.unlock();
  }
  bool isHeldByCurrentThread() const noexcept {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }
  // Depth of the calling thread's holds (0 when another thread or none holds it).
  uint32_t depthForCurrentThread() const noexcept { return isHeldByCurrentThread() ? depth_ : 0; }

 private:
  std::recursive_mutex mu_;
  std::atomic<std::thread::id> owner_{};
  uint32_t depth_ = 0;  // guarded by mu_
};

}  // namespace platform
