/*
 * Keeps one process-wide table from creator codes to paths. Registration writes it and lookup
 * copies from it, both under the same mutex, and a lookup answers only while the file manager
 * finds an item at the path.
 */
#include "platform/ApplicationLookup.h"

#include <map>
#include <mutex>

#include "platform/FileManager.h"

namespace platform {

namespace {

struct Registry {
  std::mutex mu;
  std::map<uint32_t, std::string> paths;  // guarded by mu
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: lookups may run at exit
  return *r;
}

}  // namespace

std::optional<std::string> ApplicationLookup::applicationPathForCreatorCode(uint32_t creatorCode) {
  std::string path;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    auto it = r.paths.find(creatorCode);
    if (it == r.paths.end()) return std::nullopt;
    path = it->second;
  }
  // Asked on the copy after the lock is released, so a slow disk holds up no other caller.
  if (!FileManager::defaultManager().fileExistsAtPath(path)) return std::nullopt;
  return path;
}

void ApplicationLookup::registerApplication(uint32_t creatorCode, std::string path) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  if (path.empty())
    r.paths.erase(creatorCode);
  else
    r.paths[creatorCode] = std::move(path);
}

}  // namespace platform
