/*
 * Holds the path of the shared preferences file behind a mutex, working out a default on each read
 * until a path is set.
 */
#include "host/JVMediaBrowserConstants.h"

#include <mutex>

#include "platform/Path.h"
#include "platform/UserDefaults.h"

namespace {
std::mutex& prefsPathMutex() {
  // Never freed, so a thread still running at exit can lock it after static destructors have run.
  static std::mutex* m = new std::mutex;
  return *m;
}
std::optional<std::string>& prefsPath() {
  static std::optional<std::string>* p = new std::optional<std::string>;
  return *p;
}
}  // namespace

std::string JVKivappsPrefsPath() {
  std::lock_guard lock(prefsPathMutex());
  if (prefsPath()) return *prefsPath();
  return platform::Path::appendingPathComponent(platform::UserDefaults::defaultRootDirectory(),
                                                std::string(JVKivappsPrefsDomainName) + ".plist");
}

void JVSetKivappsPrefsPath(std::string path) {
  std::lock_guard lock(prefsPathMutex());
  prefsPath() = std::move(path);
}
