/*
 * Runs a manager's loads and unloads on detached threads, with the manager's own flags as the only
 * shared state. A request reaches _loadData, which moves the flags under the machinery mutex and
 * starts _loadDataThreaded; that wraps _performLoadData in a batch, then ends the load and starts
 * a queued one itself. Unloading takes the same thread helper and mutex.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/JVLogger.h"
#include "host/JVMediaBrowserImageManager.h"
#include "host/JVPluginManager.h"
#include "platform/Exception.h"
#include "plugin/JVMediaManager+Internal.h"

using platform::Ref;

namespace JVMediaManagerInternal {

namespace {

constexpr int kLogLevel = 2;
// The nice range a thread may be given.
constexpr int kLowestNice = 19;
constexpr int kHighestNice = -20;

}  // namespace

// --- Set-up and the base's work

void _privateInit(JVMediaManager&) {}

void _privateDealloc(JVMediaManager&) {}

Ref<JVMediaGroup> performLoadData(JVMediaManager&) { return nullptr; }

// --- The load-data lock

// The hold passes from lockLoadData to unlockLoadData, which the thread-safety analysis
// cannot follow between functions.
void lockLoadData(JVMediaManager& manager) NO_THREAD_SAFETY_ANALYSIS { manager.loadDataLock(true)->lock(); }

// Looks the lock up without creating it; when there is none, nothing is released.
void unlockLoadData(JVMediaManager& manager) NO_THREAD_SAFETY_ANALYSIS {
  if (platform::RecursiveLock* lock = manager.loadDataLock(false)) lock->unlock();
}

// --- Questions

bool isLoadingDisabled(JVMediaManager& manager) {
  return !JVPluginManager::sharedPluginManager().isPluginEnabled(&manager);
}

Ref<JVImage> iconNamed(JVMediaManager& manager, std::string_view name) {
  return JVMediaBrowserImageManager::sharedInstance().imageNamedInBundle(name, manager.pluginBundle());
}

// --- Requests

void loadData(JVMediaManager& manager) { _loadData(manager); }

void reloadData(JVMediaManager& manager) { manager.loadData(); }

void _loadDataIfNeeded(JVMediaManager& manager) {
  // The mutex must be recursive: loadData may lead back to _loadData on this thread, which locks
  // it again.
  std::lock_guard hold(manager.loadMachineryMutex());
  // Set even when no load follows here, so the next loadData finds the reload still wanted.
  manager.setNeedsReload(true);
  if (manager.isAutoReloadEnabled() && manager.didCreateLoadDataLock()) manager.loadData();
}

bool _loadData(JVMediaManager& manager) {
  std::lock_guard hold(manager.loadMachineryMutex());
  if (isLoadingDisabled(manager) || !manager.needsReload()) return false;
  if (manager.isLoading()) {
    if (manager._isLoadDataQueued()) return true;
    // Must come before the queued flag is set: cancelling with a load queued would clear both that
    // flag and the reload need, and the new request would be lost.
    manager.cancelLoadData();
    manager._setLoadDataQueued(true);
    return true;
  }
  // Cleared before the thread starts, so a reload asked for during the load sets it anew and is
  // not wiped out.
  manager.setNeedsReload(false);
  manager.setLoading(true);
  if (detachCountedThread(manager, _loadDataThreaded)) return true;
  // No thread: the request stays to be made again.
  manager.setLoading(false);
  manager.setNeedsReload(true);
  return false;
}

void cancelLoadData(JVMediaManager& manager) {
  std::lock_guard hold(manager.loadMachineryMutex());
  if (manager._isLoadDataQueued()) {
    manager.setNeedsReload(false);
    manager._setLoadDataQueued(false);
  }
  manager.setCancelLoadData(true);
}

void unloadData(JVMediaManager& manager) {
  if (manager.didCreateLoadDataLock()) detachCountedThread(manager, _unloadDataThreaded);
}

// --- The thread bodies

void _loadDataThreaded(JVMediaManager& manager) {
  // True while beginBatch still awaits its commitBatch, so the handler closes only an open batch.
  bool batched = false;
  try {
    applyLoadThreadPriority(manager.loadThreadPriority());
    manager.beginBatch();
    batched = true;
    // Only a request made between these two steps skips the work.
    manager.setCancelLoadData(false);
    if (!manager.isCancelLoadData()) _performLoadData(manager);
    // Reset before the commit, so a commit that throws is not repeated in the handler.
    batched = false;
    manager.commitBatch();
    manager.setCancelLoadData(false);
  } catch (...) {
    JVLog(kLoadThreadErrorMessage + exceptionDescription(std::current_exception()), kLogLevel, &manager);
    // The exception may have left _performLoadData while batching was switched off.
    manager.setCanBatch(true);
    if (batched) manager.commitBatch();
  }
  // Held until the function returns, so no request can slip in between clearing loading and
  // starting the queued load. Loading must be cleared first, or _loadData would merely queue the
  // request again.
  std::lock_guard hold(manager.loadMachineryMutex());
  manager.setLoading(false);
  if (manager._isLoadDataQueued()) {
    manager._setLoadDataQueued(false);
    _loadData(manager);
  }
}

void _performLoadData(JVMediaManager& manager) {
  manager.setCancelLoadData(false);
  // Taken before the next call can put a root in place, so oldRoot tells whether the manager had
  // one when this load began.
  Ref<JVMediaGroup> oldRoot = manager.rootMediaGroup();
  manager.checkAndCreateRootMediaGroup(false);
  manager.setCanBatch(false);
  if (manager.canLoadData()) {
    if (!manager.isLoading()) manager.setLoading(true);
    Ref<JVMediaGroup> result = manager.performLoadData();
    if (!result) {
      // A load without a result asks for a root again only if there was one before.
      if (oldRoot) manager.checkAndCreateRootMediaGroup(true);
    } else if (result != manager.rootMediaGroup()) {
      result->setSourcePluginIdentifier(manager.pluginIdentifier());
      manager.setLoaded();
      manager.setRootMediaGroup(result);
    }
  } else if (oldRoot) {
    manager.checkAndCreateRootMediaGroup(true);
  }
  manager.setCanBatch(true);
}

void _unloadDataThreaded(JVMediaManager& manager) {
  try {
    std::lock_guard hold(manager.loadMachineryMutex());
    manager.cancelLoadData();
    if (manager.didCreateLoadDataLock()) {
      manager.setRootMediaGroup(nullptr);
      // Must follow the cancel, which clears this flag when a load is queued.
      manager.setNeedsReload(true);
    }
    manager.setCancelLoadData(false);
  } catch (...) {
    JVLog(kUnloadThreadErrorMessage + exceptionDescription(std::current_exception()), kLogLevel, &manager);
  }
}

// --- Threads

bool detachCountedThread(JVMediaManager& manager, std::function<void(JVMediaManager&)> body) {
  // Counted on the calling thread, so the count is already up when this function returns; a failed
  // start takes it back below.
  manager.beginThread();
  try {
    // The captured Ref keeps the manager alive until the body and endThread are done.
    std::thread([self = Ref<JVMediaManager>(&manager), body = std::move(body)] {
      // An exception leaving a thread's function would end the process through std::terminate;
      // catching it also lets endThread run.
      try {
        body(*self);
      } catch (...) {
      }
      self->endThread();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    manager.endThread();
    return false;
  }
}

std::string exceptionDescription(const std::exception_ptr& error) {
  try {
    // Rethrown so the handlers can pick by type; a null pointer falls through to the last return.
    if (error) std::rethrow_exception(error);
  } catch (const platform::Exception& e) {
    return e.reason();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown exception";
}

// --- Load-thread priority

int loadThreadNiceValue(double priority, int processNice) {
  // Comes first because clamp would pass NaN through, and converting NaN to int is undefined.
  if (std::isnan(priority)) priority = 0.5;
  priority = std::clamp(priority, 0.0, 1.0);
  if (priority >= 0.5) return processNice;
  // Priority 0.4 gives ceil(3.8) = 4. With a process nice value of 0 the thread gets 4; with 10 it
  // keeps 10, since the larger value wins and no privilege is needed.
  int nice = static_cast<int>(std::ceil((0.5 - priority) * 38));
  return std::clamp(std::max(processNice, nice), kHighestNice, kLowestNice);
}

void applyLoadThreadPriority(double priority) {
  // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure apart.
  errno = 0;
  // On Linux this reads the main thread's value, while gettid below limits the change to the
  // calling thread.
  int processNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  if (processNice == -1 && errno != 0) processNice = 0;
  // Refused (a lower value without the privilege): the thread keeps what it has.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), loadThreadNiceValue(priority, processNice));
}

}  // namespace JVMediaManagerInternal
