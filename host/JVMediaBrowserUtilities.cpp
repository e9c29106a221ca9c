/*
 * Collects script texts in memory, in call order, behind one mutex. Readers get a copy, so they
 * can walk it without the lock, and the list grows until it is cleared.
 */
#include "host/JVMediaBrowserUtilities.h"

#include <mutex>

namespace {
struct Recorder {
  std::mutex mu;
  std::vector<std::string> scripts;  // guarded by mu
};
// The recorder is never deleted, so calls made while the process shuts down still find a live
// mutex.
Recorder& recorder() {
  static Recorder* r = new Recorder;
  return *r;
}
}  // namespace

void JVMediaBrowserUtilities::executeOrvaneScript(std::string_view script) {
  std::lock_guard lock(recorder().mu);
  recorder().scripts.emplace_back(script);
}

std::vector<std::string> JVMediaBrowserUtilities::executedScripts() {
  std::lock_guard lock(recorder().mu);
  return recorder().scripts;
}

void JVMediaBrowserUtilities::clearExecutedScripts() {
  std::lock_guard lock(recorder().mu);
  recorder().scripts.clear();
}
