#pragma once
// JVPathWatcher: tells managers when watched files and folders change, on inotify.
//
// Each path is watched by name, through its parent folder, so the watch follows the name:
// after the file is replaced (re-created, or another file renamed onto it) the new file is
// the one watched. A path that does not exist is watched through its nearest existing
// folder until it appears. What an observer is told, with the flags (only zero or non-zero
// counts; a non-zero value is the inotify mask of the event):
//
//   | the path is       | event                                               | flags    |
//   |-------------------|-----------------------------------------------------|----------|
//   | a file            | its contents or attributes changed                  | non-zero |
//   | a file or missing | its name created, or a file moved or renamed onto it | non-zero |
//   | a file            | deleted, or moved away                              | 0        |
//   | a folder          | an entry created, deleted or moved in or out        | 0        |
//   | a folder          | the folder itself deleted or moved away             | non-zero |
//
// Observers are called on the watcher's one reader thread, one call at a time, in the order
// the events happened; an exception thrown by an observer is caught and logged. The watcher
// keeps an observer alive while it watches any path. After removePath or removeAllPaths
// return, the observer is not called again for those paths, and a call to it that was
// running has ended (unless the removal is made from inside that call). Observers may call
// every member from inside their call.
//
//   JVPathWatcher::sharedPathWatcher().watchPath(albumXmlPath, plugin.get());
//   ...
//   JVPathWatcher::sharedPathWatcher().removeAllPaths(plugin.get());   // before freeing it
//
// Thread safety: every member may be called from any thread.

#include <memory>
#include <string>

#include "host/Export.h"
#include "host/JVMediaManager.h"

class QHOST_API JVPathWatcher {
 public:
  // The process-wide watcher; its reader thread is joined at exit.
  static JVPathWatcher& sharedPathWatcher();

  // A watcher with its own reader thread. When inotify cannot be had, paths are registered
  // but no event ever comes (isWatching() answers NO).
  JVPathWatcher();
  JVPathWatcher(const JVPathWatcher&) = delete;
  JVPathWatcher& operator=(const JVPathWatcher&) = delete;
  // Stops and joins the reader thread, then lets go of the observers.
  ~JVPathWatcher();

  bool isWatching() const;

  // Watches `path` for `observer` (once per pair; a null observer or an empty path is
  // ignored). Watching a path again looks at it afresh, as refreshPath does.
  void watchPath(const std::string& path, JVMediaManager* observer);
  // Looks at the path afresh (what it is now, and the file now at its name), telling
  // nothing; for a path the observer does not watch, nothing.
  void refreshPath(const std::string& path, JVMediaManager* observer);
  void refreshAllPaths(JVMediaManager* observer);
  void removePath(const std::string& path, JVMediaManager* observer);
  void removeAllPaths(JVMediaManager* observer);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
