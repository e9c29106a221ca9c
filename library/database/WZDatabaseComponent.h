#pragma once
// WZDatabaseComponent: the process-wide registry of open library databases (the current one
// and every other open one) and the queue of file operations beside them.
//
// Threading: the shared instance is made and released under a class lock; its members may
// be called from any thread.
//
//   if (WZDatabaseComponent::doesSharedInstanceExist())
//     WZDatabaseComponent::sharedInstance()->removeFromOpenDatabases(db);

#include <atomic>
#include <string>
#include <vector>

#include "platform/Locks.h"
#include "platform/Object.h"
#include "platform/ThreadAnnotations.h"
#include "sql/VxLockedSet.h"
#include "store/VxDatabase.h"

namespace platform {
class Operation;
class OperationQueue;
}  // namespace platform

namespace JVMB_QUILLA {
class VxKDatabaseManager;
}

namespace QZN {

class WZDatabase;

// Posted with no object when the album view dictionaries are to be saved.
inline constexpr const char* WZAlbumViewDictionarySaveNotification = "WZAlbumViewDictionarySaveNotification";

class WZDatabaseComponent : public platform::Object {
  QUILLAN_CLASS
 public:
  // ===== Class side =======================================================================
  // The shared instance, made on the first call (which installs the object store's uuid
  // lookup); nil once releaseSharedInstance has run.
  static platform::Ref<WZDatabaseComponent> sharedInstance();
  // Whether the shared instance exists; never makes it.
  static bool doesSharedInstanceExist();
  // Drops the shared instance for good: no later call makes a new one.
  static void releaseSharedInstance();
  // The shared instance's current database / databaseForUuid (nil without an instance).
  static platform::Ref<WZDatabase> classDatabase();
  static platform::Ref<WZDatabase> classDatabaseForUuid(const std::string& uuid);
  // The shared instance's saveDatabase; willReleaseSharedInstances does the same.
  static void classSaveDatabase();
  static void willReleaseSharedInstances();
  // Reads the whole file once in blocks of 1 MiB, discarding them; skips a file that does
  // not open.
  static void warmDatabaseFile(const std::string& path);
  static void runModalAlertForNoDiskSpace() {}
  static void forceRestartForDatabaseError() {}
  static bool fixLibraryPermissions() { return false; }

  // ===== Instance side ====================================================================
  // An empty registry and a file queue running one operation at a time.
  WZDatabaseComponent();
  // Waits until the file queue has run every operation, then drops the databases.
  ~WZDatabaseComponent() override;

  // --- The current database and the open set.

  // The current database: a reference of the caller's own, valid whatever another thread
  // sets meanwhile.
  platform::Ref<WZDatabase> database() const EXCLUDES(m_currentLock);
  // Makes the database the current one and the object store's default database.
  void setCurrentDatabase(platform::Ref<WZDatabase> database) EXCLUDES(m_currentLock);
  std::vector<platform::Ref<WZDatabase>> openDatabases() const;
  // The current database's databaseManager (nil without one).
  platform::Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager() const;
  // Nil for "" ; the current database when its uuid matches; else the first open one.
  platform::Ref<WZDatabase> databaseForUuid(const std::string& uuid) const;
  // The open database of the library when there is one; else opens it, enters it in the
  // open set (and as the current database when there is none) and loads every folder and
  // album. Nil when the open fails or throws; a throw undoes every step taken.
  platform::Ref<WZDatabase> openDatabaseForLibraryPathOptions(const std::string& libraryPath,
                                                              JVMB_QUILLA::VxDatabaseOptions options)
      EXCLUDES(m_currentLock);
  platform::Ref<WZDatabase> openDatabaseForLibraryPath(const std::string& libraryPath);
  // Forgets the database: when current, clears it and the default database; then drops it
  // from the open set.
  void removeFromOpenDatabases(WZDatabase* database) EXCLUDES(m_currentLock);
  // On the marked main thread posts WZAlbumViewDictionarySaveNotification first; then saves
  // every open database.
  void saveDatabase();

  // --- The file queue and its counters.

  // Nothing for nil; else counts one more file I/O and queues the operation (nothing lowers
  // the count when it ends: callers decrement).
  void addFileOperation(platform::Ref<platform::Operation> operation);
  void incrementFileIOsInProgress();
  void decrementFileIOsInProgress();
  void incrementTrackFileWritesInProgress();
  void decrementTrackFileWritesInProgress();
  int64_t fileIOsInProgress() const;
  int64_t trackFileWritesInProgress() const;
  bool taskViewStarted() const;
  void setTaskViewStarted(bool started);

 private:
  mutable platform::Mutex m_currentLock;
  platform::Ref<WZDatabase> m_currentDatabase GUARDED_BY(m_currentLock);
  platform::Ref<JVMB_QUILLA::VxLockedSet<platform::Ref<platform::Object>>> m_openDatabases;
  [[maybe_unused]] bool m_complainedAboutLowDiskSpace = false;
  std::atomic<bool> m_taskViewStarted{false};
  std::atomic<int32_t> m_trackFileWritesInProgress{0};
  std::atomic<int32_t> m_fileIOsInProgress{0};
  platform::Ref<platform::OperationQueue> m_fileQueue;
};

}  // namespace QZN
