/*
 * Runs the steps of a host's dealings with a plug-in: set-up, string-table root, load request and
 * shutdown. It keeps no state of its own, working on the manager passed in and on process-wide
 * objects such as the user defaults, the path watcher and the plug-in manager.
 */
#include "host/JVMediaBrowser.h"

#include <chrono>

#include "host/JVMediaBrowserConstants.h"
#include "host/JVPathWatcher.h"
#include "host/JVPluginManager.h"
#include "platform/MainThread.h"
#include "platform/Path.h"
#include "platform/StringsTable.h"
#include "platform/UserDefaults.h"

void JVMediaBrowser::setUpHost(const std::string& configurationRoot) {
  platform::markMainThread();
  platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
  defaults.setRootDirectory(configurationRoot);
  // The root is read back from the defaults because the argument may be "", which stands for the
  // default root.
  JVSetKivappsPrefsPath(platform::Path::appendingPathComponent(defaults.rootDirectory(),
                                                               std::string(JVKivappsPrefsDomainName) + ".plist"));
}

void JVMediaBrowser::setStringTableRoots(const platform::Ref<JVBundle>& pluginBundle) {
  platform::StringsTable::setResourceRoots(pluginBundle ? pluginBundle->resourcePath() : std::string(), "");
}

JVMediaManager::LoadWait JVMediaBrowser::requestData(JVMediaManager& manager, double timeoutSeconds) {
  // The deadline is fixed before loadData, so time spent in that call counts against the timeout;
  // a negative timeout becomes 0.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
  // Taken before loadData, so that a root or load end arriving while that call runs still counts
  // as new for the wait.
  JVMediaManager::LoadMarks since = manager.loadMarks();
  manager.loadData();
  manager.loadDataLock(true);
  return manager.waitForNewRootOrLoadEnd(since, deadline);
}

bool JVMediaBrowser::shutDown(JVMediaManager& manager, double timeoutSeconds) {
  JVPathWatcher::sharedPathWatcher().removeAllPaths(&manager);
  JVPluginManager::sharedPluginManager().unregisterPlugin(&manager);
  manager.unloadData();
  return manager.waitForThreads(timeoutSeconds);
}
