#pragma once
// JVMediaBrowser: what a host does around a source plug-in: its set-up, asking a plug-in
// for its tree as a host does, and ending its use of a plug-in.
//
//   JVMediaBrowser::setUpHost(configRoot);
//   Ref<JVBundle> bundle = JVBundle::createWithPath(bundlePath);
//   JVMediaBrowser::setStringTableRoots(bundle);
//   Ref<JVMediaManager> plugin = factory(bundle, identifier);
//   JVPluginManager::sharedPluginManager().registerPlugin(plugin);
//   if (JVMediaBrowser::requestData(*plugin, 120) == JVMediaManager::LoadWait::kNewRoot)
//   show(plugin->rootMediaGroup()); JVMediaBrowser::shutDown(*plugin, 30); plugin.reset();
//
// Thread safety: setUpHost runs once, first, on the host's main thread; the others may be
// called from any thread.

#include <string>

#include "host/Export.h"
#include "host/JVMediaManager.h"

class QHOST_API JVMediaBrowser {
 public:
  JVMediaBrowser() = delete;

  // Marks the calling thread as the main thread, makes `configurationRoot` ("" for the
  // default) the root folder of the standard user defaults, and sets JVKivappsPrefsPath to
  // that root's file of JVKivappsPrefsDomainName, the file persistentDomainForName reads.
  // The host then reads the plug-in's bundle and sets the string-table roots.
  static void setUpHost(const std::string& configurationRoot);

  // Makes the bundle's Resources/ the plug-in root of the string tables (none for nil),
  // with no host root.
  static void setStringTableRoots(const platform::Ref<JVBundle>& pluginBundle);

  // Sends loadData as a host does; right after the first one returns, creates the
  // manager's load-data lock, so only that call saw none. Then waits, up to the timeout
  // (seconds), for a new root or the end of the load (at once when no load runs).
  static JVMediaManager::LoadWait requestData(JVMediaManager& manager, double timeoutSeconds);

  // Ends the host's use of a manager the caller still holds: removes its watches (a
  // running watch call ends first), unregisters it (so no new load starts), sends
  // unloadData and waits up to the timeout (seconds) for its threads. YES when they ended;
  // then the manager may be freed.
  static bool shutDown(JVMediaManager& manager, double timeoutSeconds);
};
