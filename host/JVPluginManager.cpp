/*
 * One mutex guards both the plug-in list and the table of named locks, and the methods here hold
 * it only for their own lookup or change. Callers leave with a copy of the list or a reference to
 * a named lock, so they can use either while others register plug-ins.
 */
#include "host/JVPluginManager.h"

#include <algorithm>

using platform::Ref;

JVPluginManager& JVPluginManager::sharedPluginManager() {
  static JVPluginManager* manager = new JVPluginManager;  // never destroyed: load threads may outlive main
  return *manager;
}

void JVPluginManager::registerPlugin(Ref<JVMediaManager> plugin) {
  if (!plugin) return;
  std::lock_guard lock(mu_);
  if (std::find(plugins_.begin(), plugins_.end(), plugin) == plugins_.end()) plugins_.push_back(std::move(plugin));
}

void JVPluginManager::unregisterPlugin(const JVMediaManager* plugin) {
  // Declared before the guard, so it is destroyed after the guard: a plug-in's destructor may then
  // call this manager without deadlocking.
  Ref<JVMediaManager> removed;  // released outside the lock
  std::lock_guard lock(mu_);
  auto it = std::find_if(plugins_.begin(), plugins_.end(), [&](const auto& p) { return p.get() == plugin; });
  if (it == plugins_.end()) return;
  removed = std::move(*it);
  plugins_.erase(it);
}

std::vector<Ref<JVMediaManager>> JVPluginManager::enabledPlugins() const {
  std::lock_guard lock(mu_);
  return plugins_;
}

bool JVPluginManager::isPluginEnabled(const JVMediaManager* plugin) const {
  std::lock_guard lock(mu_);
  return std::any_of(plugins_.begin(), plugins_.end(), [&](const auto& p) { return p.get() == plugin; });
}

std::mutex& JVPluginManager::loadLockForIdentifier(std::string_view identifier) {
  std::lock_guard lock(mu_);
  auto it = locks_.find(identifier);
  if (it == locks_.end()) it = locks_.emplace(std::string(identifier), std::make_unique<std::mutex>()).first;
  // Entries are never erased, so the reference outlives mu_'s release.
  return *it->second;
}
