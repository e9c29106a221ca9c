// The library's location, the watches on it and the warming of its database files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "host/JVLogger.h"
#include "host/JVMediaBrowserConstants.h"
#include "platform/Date.h"
#include "platform/FileManager.h"
#include "platform/Path.h"
#include "platform/UserDefaults.h"
#include "plugin/JVMediaManager+Internal.h"
#include "plugin/JVQuillanPlugin.h"

using platform::FileManager;
using platform::Path;
using platform::Value;

namespace {

constexpr const char* kDatabaseFolderName = "Database";
constexpr const char* kImageProxiesFileName = "ImageProxies.tsdb";
constexpr const char* kLibraryFileName = "Library.tsdb";

// The path must exist and be a directory; a missing path and a plain file both give false.
bool isExistingFolder(const std::string& path) {
  bool isDirectory = false;
  return FileManager::defaultManager().fileExistsAtPath(path, &isDirectory) && isDirectory;
}

}  // namespace

// ===== Library location ======================================================================

std::optional<std::string> JVQuillanPlugin::albumXmlPathFromPreferences(const Value& domain, bool acceptPlainPaths) {
  // The preferences come from outside this class, so every level is checked for its kind. Any
  // unexpected shape gives nullopt, which callers treat as having no library.
  if (!domain.isDictionary()) return std::nullopt;
  Value files = domain[Value(JVKivappsPrefsQuillaKey)];
  if (!files.isArray() || files.count() == 0) return std::nullopt;
  // Only the first entry of the list is used; further ones are ignored.
  Value first = files.at(0);
  if (!first.isText() || first.text().empty()) return std::nullopt;
  std::optional<std::string> path = Path::pathFromFileURL(first.text());
  // Text that is not a file URL is taken as a path only if the caller allows it, which
  // readAlbumXmlPath does just for the read after a change.
  if (!path && acceptPlainPaths) path = first.text();
  if (!path || path->empty()) return std::nullopt;
  if (Path::lastPathComponent(*path) == kAlbumDataFileName)
    path = Path::appendingPathComponent(Path::deletingLastPathComponent(*path), kSharedAlbumDataPath);
  return path;
}

// Drops the last two components, so "/L/a/b.xml" gives "/L".
std::string JVQuillanPlugin::libraryPathForAlbumXmlPath(const std::string& albumXmlPath) {
  return Path::deletingLastPathComponent(Path::deletingLastPathComponent(albumXmlPath));
}

std::string JVQuillanPlugin::preferencesFilePath() { return Path::expandingTildeInPath(JVKivappsPrefsPath()); }

std::optional<std::string> JVQuillanPlugin::readAlbumXmlPath(bool afterChange) {
  platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
  // Must come before the read below, which is meant to see the values just changed.
  if (afterChange) defaults.synchronize();
  return albumXmlPathFromPreferences(defaults.persistentDomainForName(JVKivappsPrefsDomainName), afterChange);
}

// Returns a copy made under the lock, so the caller can go on using it while another thread
// replaces the path.
std::optional<std::string> JVQuillanPlugin::dBasePath() const {
  std::lock_guard hold(_fieldsLock);
  if (_folderPaths.empty()) return std::nullopt;
  return _folderPaths.front();
}

// Clears the list whatever is passed, so the caller may give an empty text when no path was known.
void JVQuillanPlugin::removeFolderPath(const std::string&) {
  std::lock_guard hold(_fieldsLock);
  _folderPaths.clear();
}

// Leaves one entry, or none for nullopt. The clearing and the adding share one lock, so
// dBasePath() cannot see the list between them.
void JVQuillanPlugin::replaceFolderPath(std::optional<std::string> path) {
  std::lock_guard hold(_fieldsLock);
  _folderPaths.clear();
  if (path) _folderPaths.push_back(std::move(*path));
}

// ===== Watching ==============================================================================

void JVQuillanPlugin::watchLibraryPaths(bool watchFolderWhenMissing) {
  JVPathWatching& watcher = *services_.pathWatcher;
  std::string preferences = preferencesFilePath();
  // Watched even when no library is known, so that a library chosen later is noticed.
  if (!preferences.empty()) watcher.watchPath(preferences, this);
  std::optional<std::string> xmlPath = dBasePath();
  if (!xmlPath) return;
  watcher.watchPath(*xmlPath, this);
  // A missing file cannot report its own creation, so its folder is watched too.
  if (watchFolderWhenMissing && !FileManager::defaultManager().fileExistsAtPath(*xmlPath))
    watcher.watchPath(Path::deletingLastPathComponent(*xmlPath), this);
}

void JVQuillanPlugin::watchAndWarmLibrary() {
  watchLibraryPaths(/*watchFolderWhenMissing=*/true);
  std::optional<std::string> xmlPath = dBasePath();
  if (!xmlPath || !FileManager::defaultManager().fileExistsAtPath(*xmlPath)) return;
  std::string folder = Path::appendingPathComponent(libraryPathForAlbumXmlPath(*xmlPath), kDatabaseFolderName);
  // This file is read on the calling thread; the larger step below goes to a thread of its own, so
  // the caller does not wait for Library.tsdb.
  _warmLibrary(Path::appendingPathComponent(folder, kImageProxiesFileName));
  std::string library = Path::appendingPathComponent(folder, kLibraryFileName);
  // The path is captured by value because the local string is gone when this method returns,
  // possibly before the thread reads it.
  JVMediaManagerInternal::detachCountedThread(
      *this, [library](JVMediaManager& manager) { static_cast<JVQuillanPlugin&>(manager)._warmLibrary(library); });
}

void JVQuillanPlugin::reloadAfterPathChange() {
  JVMediaManagerInternal::_loadDataIfNeeded(*this);
  // If data still cannot be loaded after the attempt, the watches are refreshed and the
  // modification date goes back to the distant past.
  if (!canLoadData()) {
    services_.pathWatcher->refreshAllPaths(this);
    setModificationDate(platform::Date::distantPast());
  }
}

void JVQuillanPlugin::watchedPathChangedFileChangedEventFlags(const std::string& path, uint64_t flags) {
  JVLogDef("watchedPathChanged:" + path, kWatchingLogMask, this);
  // Held through the whole handling, including the wait for a new library file, so changes are
  // dealt with one after another.
  std::lock_guard hold(_watchedPathChangedLock);
  JVPathWatching& watcher = *services_.pathWatcher;
  bool isFolder = isExistingFolder(path);
  std::string preferences = preferencesFilePath();
  std::optional<std::string> xmlPath = dBasePath();

  if (!isFolder && !preferences.empty() && path == preferences) {
    // An event without flags only renews the watch on the preferences; they are not read again and
    // nothing is reloaded.
    if (flags == 0) {
      watcher.refreshPath(preferences, this);
      return;
    }
    std::optional<std::string> newPath = readAlbumXmlPath(/*afterChange=*/true);
    if (!newPath) {
      removeFolderPath(xmlPath.value_or(""));
      reloadAfterPathChange();
      return;
    }
    // The preferences changed but still name the same library, so neither watches nor data are
    // touched.
    if (newPath == xmlPath) return;
    if (xmlPath) {
      watcher.removePath(*xmlPath, this);
      watcher.removePath(Path::deletingLastPathComponent(*xmlPath), this);
    }
    // Stored before the wait, because the wait ends by watching whatever dBasePath() gives, which
    // must be the new path by then.
    replaceFolderPath(newPath);
    patientlyWaitForVeloraSupportAndXML(*newPath);
    reloadAfterPathChange();
  } else if (!isFolder && xmlPath && path == *xmlPath) {
    // Without flags the watch is renewed first; the data is reloaded in either case.
    if (flags == 0) watcher.refreshPath(*xmlPath, this);
    reloadAfterPathChange();
  } else if (isFolder && flags == 0 && xmlPath && path == Path::deletingLastPathComponent(*xmlPath)) {
    watcher.removeAllPaths(this);
    // The library file and the preferences are watched again, but not the folder, even if the file
    // is still missing.
    watchLibraryPaths(/*watchFolderWhenMissing=*/false);
    reloadAfterPathChange();
  }
}

// Blocks the calling thread. The longest wait is kPatientWaitMicroseconds plus kPatientPolls times
// kPatientPollMicroseconds; a file present after the first sleep ends it at once.
void JVQuillanPlugin::patientlyWaitForVeloraSupportAndXML(const std::string& path) {
  const FileManager& files = FileManager::defaultManager();
  services_.sleepMicroseconds(kPatientWaitMicroseconds);
  bool exists = files.fileExistsAtPath(path);
  for (int poll = 0; !exists && poll < kPatientPolls; ++poll) {
    services_.sleepMicroseconds(kPatientPollMicroseconds);
    exists = files.fileExistsAtPath(path);
  }
  if (!exists) return;
  // Watches the current path, which may differ from the argument if it was replaced during the
  // sleeps.
  if (std::optional<std::string> xmlPath = dBasePath()) services_.pathWatcher->watchPath(*xmlPath, this);
}

// ===== Warming ===============================================================================

void JVQuillanPlugin::_warmLibrary(const std::string& path) { warmDatabaseFile(path, services_.readFile); }

// Reads the file from start to end and throws the bytes away; the point is that the system then
// holds its pages in memory. Returns the number of bytes read, 0 for no path or a file that cannot
// be opened.
uint64_t JVQuillanPlugin::warmDatabaseFile(const std::optional<std::string>& path,
                                           const std::function<ssize_t(int, void*, size_t)>& read) {
  if (!path) return 0;
  JVLogger& logger = JVLogger::sharedLogger();
  const JVLogSender sender(staticClass());
  uint64_t total = 0;
  try {
    logger.JVLogDefDefMaskSender("Starting to warm library file " + *path, kWarmingLogMask, sender);
    // A failed allocation gives a null buffer instead of an exception; the file is then not opened
    // and the result is 0.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kWarmBlockSize]);
    // Non-blocking, so that opening a pipe does not wait for a writer; only a regular file
    // is read.
    int fd = buffer ? ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd >= 0) {
      struct stat status {};
      // Asks the open descriptor and not the path, so the check applies to the very file that is
      // read.
      if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        for (;;) {
          // A short read does not end the loop. A file of two and a half blocks gives two full
          // reads, a half one, then 0.
          ssize_t n = read ? read(fd, buffer.get(), kWarmBlockSize) : ::read(fd, buffer.get(), kWarmBlockSize);
          if (n <= 0) break;  // the end, or the first error
          total += static_cast<uint64_t>(n);
        }
      }
      ::close(fd);
    }
    logger.JVLogDefDefMaskSender("Completed to warm library file " + *path, kWarmingLogMask, sender);
  } catch (...) {
    // Nothing thrown above leaves this method. That matters on the detached thread, where an
    // escaping exception would end the process. The bytes counted so far are still returned.
    logger.JVLogDefDefMaskSender(
        "Error in warmDatabaseFile " + JVMediaManagerInternal::exceptionDescription(std::current_exception()),
        kWarmingLogMask, sender);
  }
  return total;
}
