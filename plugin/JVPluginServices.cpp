/*
 * Builds the standard set of outside calls and lays a caller's set over it: withDefaults() starts
 * from standard() and copies in only the members the caller filled.
 */
#include "plugin/JVPluginServices.h"

#include <unistd.h>

#include <chrono>
#include <thread>

JVPluginServices JVPluginServices::standard() {
  JVPluginServices s;
  s.pathWatcher = JVPathWatching::shared();
  s.sleepMicroseconds = [](uint64_t microseconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
  };
  s.readFile = [](int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); };
  s.libraryVersionNumberForPath = [](const std::string& path) {
    return QZN::WZDatabase::libraryVersionNumberForPath(path);
  };
  s.makeLibraryDatabase = [](const std::string& path) { return platform::makeRef<QZN::WZDatabase>(path); };
  return s;
}

JVPluginServices JVPluginServices::withDefaults() const {
  JVPluginServices s = standard();
  // An empty pointer or function tests false, so a set with only sleepMicroseconds filled keeps
  // that one and takes the other four from standard().
  if (pathWatcher) s.pathWatcher = pathWatcher;
  if (sleepMicroseconds) s.sleepMicroseconds = sleepMicroseconds;
  if (readFile) s.readFile = readFile;
  if (libraryVersionNumberForPath) s.libraryVersionNumberForPath = libraryVersionNumberForPath;
  if (makeLibraryDatabase) s.makeLibraryDatabase = makeLibraryDatabase;
  return s;
}
