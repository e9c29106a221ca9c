#pragma once
// JVPluginServices: what the plug-in asks of the world outside its own state, as one set of
// replaceable calls: the path watcher, sleeping, reading a file's blocks, the library's
// data-model version and the making of the library database. A host uses the standard set;
// a test replaces the calls it needs to see or steer and leaves the others empty, which
// withDefaults() fills with the standard ones.
//
//   JVPluginServices services;
//   services.sleepMicroseconds = [&](uint64_t us) { slept.push_back(us); };
//   auto plugin = makeRef<JVQuillanPlugin>(bundle, identifier, services);
//
// Thread safety: the calls are made from any thread and must allow that; the set itself is
// not changed after the plug-in is made.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "library/database/WZDatabase.h"
#include "platform/Object.h"
#include "plugin/JVPathWatching.h"

struct JVPluginServices {
  // The path watcher (standard: the host's shared one).
  std::shared_ptr<JVPathWatching> pathWatcher;
  // Sleeps for the given microseconds.
  std::function<void(uint64_t microseconds)> sleepMicroseconds;
  // Reads up to `size` bytes of an open file into `buffer`, as read(2) does.
  std::function<ssize_t(int fd, void* buffer, size_t size)> readFile;
  // The data-model major version of a library folder, 0 when unreadable.
  std::function<int64_t(const std::string& libraryPath)> libraryVersionNumberForPath;
  // A closed library database over a library folder.
  std::function<platform::Ref<QZN::WZDatabase>(const std::string& libraryPath)> makeLibraryDatabase;

  // The standard calls.
  static JVPluginServices standard();
  // This set with every empty call replaced by the standard one.
  JVPluginServices withDefaults() const;
};
