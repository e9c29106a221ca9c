#pragma once
// JVPluginManager: the host's registry of enabled plug-ins and the named load locks they
// share.
//
// A load lock exists once per identifier for the life of the process: every plug-in that
// asks for the same identifier gets the same lock, so their loads never overlap.
//
//   JVPluginManager::sharedPluginManager().registerPlugin(plugin);
//   std::lock_guard hold(JVPluginManager::sharedPluginManager().loadLockForIdentifier("LoadingLock"));
//
// Thread safety: every member may be called from any thread.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/Export.h"
#include "host/JVMediaManager.h"

class QHOST_API JVPluginManager {
 public:
  static JVPluginManager& sharedPluginManager();

  JVPluginManager() = default;
  JVPluginManager(const JVPluginManager&) = delete;
  JVPluginManager& operator=(const JVPluginManager&) = delete;

  // Enabled plug-ins, in the order registered. A plug-in is held while registered;
  // registering it twice keeps one entry.
  void registerPlugin(platform::Ref<JVMediaManager> plugin);
  void unregisterPlugin(const JVMediaManager* plugin);
  std::vector<platform::Ref<JVMediaManager>> enabledPlugins() const;
  bool isPluginEnabled(const JVMediaManager* plugin) const;

  // The lock of that identifier, made on first use; it lives as long as the manager.
  std::mutex& loadLockForIdentifier(std::string_view identifier);

 private:
  mutable std::mutex mu_;
  std::vector<platform::Ref<JVMediaManager>> plugins_;                     // guarded by mu_
  std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> locks_;  // guarded by mu_
};
