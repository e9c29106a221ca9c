#pragma once
// The load machinery of a source plug-in, added to the host's manager class: it starts,
// queues, cancels and ends loads and unloads through the base class's state alone
// (JVMediaManager's flags), and keeps no state of its own. A load runs on a detached thread
// of its own and ends by handing a new root group to the host; the plug-in supplies the
// work through its canLoadData and performLoadData.
//
// A plug-in routes the host calls the machinery owns to these functions:
//
//   void loadData() override { JVMediaManagerInternal::loadData(*this); }
//   void unloadData() override { JVMediaManagerInternal::unloadData(*this); }
//   void cancelLoadData() override { JVMediaManagerInternal::cancelLoadData(*this); }
//
// The states (loading, queued) and what moves them:
//
//   | state              | event                              | next                                          |
//   |--------------------|------------------------------------|-----------------------------------------------|
//   | idle               | _loadData with reload needed       | loading; reload needed cleared; thread started |
//   | idle               | _loadData without it, or disabled  | idle, answers NO                              |
//   | loading            | _loadData with reload needed       | cancel request set; queued                    |
//   | loading, queued    | _loadData                          | unchanged, answers YES                        |
//   | loading, queued    | cancelLoadData                     | queued and reload needed cleared; cancel set  |
//   | loading            | thread ends, not queued            | idle                                          |
//   | loading, queued    | thread ends                        | queued cleared; a new load when still needed  |
//
// A cancel request made while the plug-in builds the tree does not stop that work; it only
// queues the load that follows. An unload during a load lets that load's tree come back.
//
// Thread safety: every function may be called from any thread. Each multi-step change of the
// flags runs under the manager's loadMachineryMutex(); the load and unload threads are
// counted with beginThread/endThread and keep the manager alive while they run.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "host/JVImage.h"
#include "host/JVMediaGroup.h"
#include "host/JVMediaManager.h"

namespace JVMediaManagerInternal {

// The messages logged (level 2, the manager as sender) when a load or unload thread fails;
// the exception's description follows.
inline constexpr const char* kLoadThreadErrorMessage = "Error in _loadDataThreaded: ";
inline constexpr const char* kUnloadThreadErrorMessage = "Error in _unloadDataThreaded: ";

// --- Set-up and the base's work
// Nothing.
void _privateInit(JVMediaManager& manager);
void _privateDealloc(JVMediaManager& manager);
// The base's work: nil (the plug-in class overrides performLoadData).
platform::Ref<JVMediaGroup> performLoadData(JVMediaManager& manager);

// --- The load-data lock (created when missing)
void lockLoadData(JVMediaManager& manager);
// REQUIRES: the calling thread holds the load-data lock.
void unlockLoadData(JVMediaManager& manager);

// --- Questions
// YES when the shared plug-in manager's enabled plug-ins do not hold this manager.
bool isLoadingDisabled(JVMediaManager& manager);
// The named image of the plug-in bundle; nil when it has none.
platform::Ref<JVImage> iconNamed(JVMediaManager& manager, std::string_view name);

// --- Requests
// _loadData.
void loadData(JVMediaManager& manager);
// Sends loadData to the manager (the plug-in's own runs).
void reloadData(JVMediaManager& manager);
// Sets reload needed; then, when auto-reload is on and the host created the load-data lock,
// sends loadData.
void _loadDataIfNeeded(JVMediaManager& manager);
// Starts a load, or queues one behind the running load; YES when a load runs, was started
// or is queued. NO when loading is disabled or no reload is needed.
bool _loadData(JVMediaManager& manager);
// Cancels a queued load (reload needed and queued cleared) and asks the running one to stop.
void cancelLoadData(JVMediaManager& manager);
// Once the host created the load-data lock, drops the tree on a detached thread; else nothing.
void unloadData(JVMediaManager& manager);

// --- The thread bodies (run by the threads the requests start)
// The load: the thread's priority, a batch, _performLoadData unless cancelled just before,
// then the load's end and the queued load. An exception is logged and ends the load as one
// without a result.
void _loadDataThreaded(JVMediaManager& manager);
// Asks canLoadData and performLoadData and hands the new root over.
void _performLoadData(JVMediaManager& manager);
// Cancels, drops the tree and asks for a reload (once the load-data lock exists).
void _unloadDataThreaded(JVMediaManager& manager);

// --- Threads
// Runs `body` on a detached thread counted with the manager's beginThread/endThread, which
// holds the manager until it ends. An exception the body lets out is dropped. NO (and
// nothing runs) when no thread can be started.
bool detachCountedThread(JVMediaManager& manager, std::function<void(JVMediaManager&)> body);
// The description of a caught exception: a platform exception's reason, another's what().
std::string exceptionDescription(const std::exception_ptr& error);

// --- Load-thread priority
// The nice value of a load thread of priority p for a process of nice value processNice:
// below 0.5, max(processNice, ceil((0.5 - p) x 38)) (19 for 0, 10 for 0.25); from 0.5 on,
// processNice (a lower value needs a privilege). p is clamped into [0, 1]; NaN counts as 0.5.
int loadThreadNiceValue(double priority, int processNice);
// Gives the calling thread the nice value of that priority; a refused change is ignored.
void applyLoadThreadPriority(double priority);

}  // namespace JVMediaManagerInternal
