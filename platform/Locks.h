#pragma once
// Locks of the system library, in our form, each a capability of the thread-safety analysis
// (platform/ThreadAnnotations.h), with the scoped guards that hold them.
//
// SpinLock: an atomic flag that yields while contended; for short stretches only.
// Mutex: a plain mutex. A condition waits on it through std::condition_variable_any.
// SharedMutex: a read-write lock.
// RecursiveLock: a recursive mutex that knows its owner thread and depth, as the SQL
// connection lock needs (a result set keeps it held; only its owner may release it).
//
// Hold a lock with a guard, never with std::lock_guard (which the analysis cannot see):
//
//   platform::MutexLock hold(mu_);        // any of the four, exclusively
//   platform::WriterLock write(rwLock_);  // a SharedMutex, exclusively
//   platform::ReaderLock read(rwLock_);   // a SharedMutex, shared

#include <atomic>
#include <cassert>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "platform/Export.h"
#include "platform/ThreadAnnotations.h"

namespace platform {

class CAPABILITY("mutex") SpinLock {
 public:
  void lock() noexcept ACQUIRE() {
    while (flag_.test_and_set(std::memory_order_acquire)) {
      while (flag_.test(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  bool try_lock() noexcept TRY_ACQUIRE(true) { return !flag_.test_and_set(std::memory_order_acquire); }
  void unlock() noexcept RELEASE() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mu_.lock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mu_.try_lock(); }
  void unlock() RELEASE() { mu_.unlock(); }

 private:
  std::mutex mu_;
};

class CAPABILITY("mutex") SharedMutex {
 public:
  void lock() ACQUIRE() { mu_.lock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mu_.try_lock(); }
  void unlock() RELEASE() { mu_.unlock(); }
  void lock_shared() ACQUIRE_SHARED() { mu_.lock_shared(); }
  bool try_lock_shared() TRY_ACQUIRE_SHARED(true) { return mu_.try_lock_shared(); }
  void unlock_shared() RELEASE_SHARED() { mu_.unlock_shared(); }

 private:
  std::shared_mutex mu_;
};

// The analysis treats a recursive lock like any other: a function that takes it while the
// analysis knows it held is refused, so nested holds pass through separate functions.
class CAPABILITY("mutex") RecursiveLock {
 public:
  void lock() ACQUIRE() {
    mu_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++depth_;
  }
  bool try_lock() TRY_ACQUIRE(true) {
    if (!mu_.try_lock()) return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++depth_;
    return true;
  }
  void unlock() RELEASE() {
    assertHeld();
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    mu_.unlock();
  }
  bool isHeldByCurrentThread() const noexcept {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }
  // Depth of the calling thread's holds (0 when another thread or none holds it).
  uint32_t depthForCurrentThread() const noexcept { return isHeldByCurrentThread() ? depth_ : 0; }
  // Checks, in debug builds, that the calling thread holds the lock; the analysis takes it
  // as held from here on. For holds taken by another function (a result set's).
  void assertHeld() const ASSERT_CAPABILITY(this) {
    assert(isHeldByCurrentThread() && "the calling thread holds this lock");
  }

 private:
  std::recursive_mutex mu_;
  std::atomic<std::thread::id> owner_{};
  uint32_t depth_ = 0;  // changed only by the holder
};

// Holds `lock` exclusively for the guard's scope: a SpinLock, Mutex, SharedMutex or
// RecursiveLock.
template <class Lock>
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Lock& lock) ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
  ~MutexLock() RELEASE() { lock_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Lock& lock_;
};

// Holds a SharedMutex exclusively for the guard's scope.
using WriterLock = MutexLock<SharedMutex>;

// Holds a SharedMutex shared for the guard's scope.
class SCOPED_CAPABILITY ReaderLock {
 public:
  explicit ReaderLock(SharedMutex& mu) ACQUIRE_SHARED(mu) : mu_(mu) { mu_.lock_shared(); }
  ~ReaderLock() RELEASE() { mu_.unlock_shared(); }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  SharedMutex& mu_;
};

}  // namespace platform
