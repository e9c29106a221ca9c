#pragma once
// Thread-safety annotations: what each lock guards and which lock a function needs, stated
// for Clang's analysis (-Wthread-safety), which then proves them at compile time. Other
// compilers see no-ops.
//
//   class Counter {
//    public:
//     void add() EXCLUDES(mu_) { platform::MutexLock hold(mu_); addLocked(); }
//    private:
//     void addLocked() REQUIRES(mu_) { ++count_; }
//     platform::Mutex mu_;
//     int count_ GUARDED_BY(mu_) = 0;
//   };
//
// A lock that one function takes and another releases (the connection lock a result set
// carries) is beyond the analysis: there the holder asserts at run time instead
// (RecursiveLock::assertHeld), and the function that hands the hold over says so with
// NO_THREAD_SAFETY_ANALYSIS and a comment.

#if defined(__clang__)
#define QUILLAN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QUILLAN_THREAD_ANNOTATION(x)
#endif

// A class that is a lock ("mutex"), and a class whose objects hold one for their scope.
#define CAPABILITY(x) QUILLAN_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY QUILLAN_THREAD_ANNOTATION(scoped_lockable)

// A field read and written only while the lock is held; a pointer whose target is.
#define GUARDED_BY(x) QUILLAN_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) QUILLAN_THREAD_ANNOTATION(pt_guarded_by(x))

// Lock order between two locks.
#define ACQUIRED_BEFORE(...) QUILLAN_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) QUILLAN_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))

// The caller holds the lock (exclusively, or at least shared), or must not hold it.
#define REQUIRES(...) QUILLAN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) QUILLAN_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define EXCLUDES(...) QUILLAN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

// The function takes or releases the lock (no argument: the object itself).
#define ACQUIRE(...) QUILLAN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) QUILLAN_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) QUILLAN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) QUILLAN_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) QUILLAN_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) QUILLAN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define TRY_ACQUIRE_SHARED(...) QUILLAN_THREAD_ANNOTATION(try_acquire_shared_capability(__VA_ARGS__))

// After the call the analysis takes the lock as held (the function checks it at run time).
#define ASSERT_CAPABILITY(x) QUILLAN_THREAD_ANNOTATION(assert_capability(x))
#define ASSERT_SHARED_CAPABILITY(x) QUILLAN_THREAD_ANNOTATION(assert_shared_capability(x))

// The function answers a reference to this lock.
#define RETURN_CAPABILITY(x) QUILLAN_THREAD_ANNOTATION(lock_returned(x))

// The function is not analysed; always with a comment saying why.
#define NO_THREAD_SAFETY_ANALYSIS QUILLAN_THREAD_ANNOTATION(no_thread_safety_analysis)
