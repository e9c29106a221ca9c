#pragma once
// JVPathWatching: the path watcher's calls the plug-in makes, behind one small interface so
// that a test can record them. The standard one forwards to the host's shared JVPathWatcher.
//
//   std::shared_ptr<JVPathWatching> watcher = JVPathWatching::shared();
//   watcher->watchPath(albumXmlPath, plugin);
//
// Thread safety: every member may be called from any thread.

#include <memory>
#include <string>

#include "host/JVMediaManager.h"

class JVPathWatching {
 public:
  virtual ~JVPathWatching() = default;

  // The forwarder to JVPathWatcher::sharedPathWatcher().
  static std::shared_ptr<JVPathWatching> shared();

  // As JVPathWatcher's members of the same names.
  virtual void watchPath(const std::string& path, JVMediaManager* observer) = 0;
  virtual void refreshPath(const std::string& path, JVMediaManager* observer) = 0;
  virtual void refreshAllPaths(JVMediaManager* observer) = 0;
  virtual void removePath(const std::string& path, JVMediaManager* observer) = 0;
  virtual void removeAllPaths(JVMediaManager* observer) = 0;
};
