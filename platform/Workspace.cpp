/*
 * Keeps one process-wide list of file-selection requests and passes each new one to the current
 * handler, if one is set.
 */
#include "platform/Workspace.h"

#include <mutex>

namespace platform {

namespace {

struct State {
  std::mutex mu;
  Workspace::Handler handler;               // guarded by mu
  std::vector<Workspace::Selection> asked;  // guarded by mu
};

State& state() {
  // Never deleted, so calls made during process exit still find a live mutex.
  static State* s = new State;
  return *s;
}

}  // namespace

bool Workspace::selectFileInFileViewerRootedAtPath(const std::string& path, const std::string& rootPath) {
  Selection selection{path, rootPath};
  // Copied under the lock and called after it, so a handler may itself call Workspace, and
  // replacing it meanwhile does not destroy the copy being run.
  Handler handler;
  {
    std::lock_guard lock(state().mu);
    state().asked.push_back(selection);
    handler = state().handler;
  }
  if (handler) handler(selection);
  return true;
}

Workspace::Handler Workspace::setSelectionHandler(Handler handler) {
  std::lock_guard lock(state().mu);
  std::swap(state().handler, handler);
  return handler;
}

std::vector<Workspace::Selection> Workspace::selections() {
  std::lock_guard lock(state().mu);
  return state().asked;
}

void Workspace::clearSelections() {
  std::lock_guard lock(state().mu);
  state().asked.clear();
}

}  // namespace platform
