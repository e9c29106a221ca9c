/*
 * Passes each watch, refresh and remove call straight on to the host's shared path watcher, with
 * path and observer unchanged and no state of its own, so one forwarder object can serve every
 * caller.
 */
#include "plugin/JVPathWatching.h"

#include "host/JVPathWatcher.h"

namespace {

class SharedPathWatching : public JVPathWatching {
 public:
  void watchPath(const std::string& path, JVMediaManager* observer) override {
    JVPathWatcher::sharedPathWatcher().watchPath(path, observer);
  }
  void refreshPath(const std::string& path, JVMediaManager* observer) override {
    JVPathWatcher::sharedPathWatcher().refreshPath(path, observer);
  }
  void refreshAllPaths(JVMediaManager* observer) override {
    JVPathWatcher::sharedPathWatcher().refreshAllPaths(observer);
  }
  void removePath(const std::string& path, JVMediaManager* observer) override {
    JVPathWatcher::sharedPathWatcher().removePath(path, observer);
  }
  void removeAllPaths(JVMediaManager* observer) override {
    JVPathWatcher::sharedPathWatcher().removeAllPaths(observer);
  }
};

}  // namespace

std::shared_ptr<JVPathWatching> JVPathWatching::shared() {
  // Never destroyed: detached threads may still watch at exit.
  static const auto* watching = new std::shared_ptr<JVPathWatching>(std::make_shared<SharedPathWatching>());
  // The caller gets a copy of the pointer while the static one keeps its own count, so the
  // forwarder outlives each caller.
  return *watching;
}
