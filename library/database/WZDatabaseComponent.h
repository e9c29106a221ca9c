#pragma once
// WZDatabaseComponent: the process-wide registry of open library databases (the current one
// and every other open one) and the queue of file operations beside them.
//
// Threading: the shared instance is made and released under a class lock; its members may
// be called from any thread.
//
//   if (WZDatabaseComponent::doesSharedInstanceExist())
//     WZDatabaseComponent::sharedInstance()->removeFromOpenDatabases(db);

#include <string>
#include <vector>

#include "platform/Object.h"
#include "store/VxDatabase.h"

namespace platform {
class Operation;
}

namespace JVMB_QUILLA {
class VxKDatabaseManager;
}

namespace QZN {

class WZDatabase;

// Posted with no object when the album view dictionaries are to be saved.
inline constexpr const char* WZAlbumViewDictionarySaveNotification = "WZAlbumViewDictionarySaveNotification";

// TODO(database registry): the members below without a definition yet are completed with
// the volume manager and the registry; nothing calls them before.
class WZDatabaseComponent : public platform::Object {
  QUILLAN_CLASS
 public:
  // ===== Class side =======================================================================
  static platform::Ref<WZDatabaseComponent> sharedInstance();
  // Whether the shared instance exists; never makes it. NO until the registry lands.
  static bool doesSharedInstanceExist();
  static void releaseSharedInstance();
  static platform::Ref<WZDatabase> classDatabase();
  static platform::Ref<WZDatabase> classDatabaseForUuid(const std::string& uuid);
  // The shared instance's saveDatabase; nothing until the registry lands.
  static void classSaveDatabase();
  static void willReleaseSharedInstances();
  static void warmDatabaseFile(const std::string& path);
  static void runModalAlertForNoDiskSpace() {}
  static void forceRestartForDatabaseError() {}
  static bool fixLibraryPermissions() { return false; }

  // ===== Instance side ====================================================================
  WZDatabaseComponent();
  ~WZDatabaseComponent() override;
  platform::Ref<WZDatabase> database() const;
  void setCurrentDatabase(platform::Ref<WZDatabase> database);
  std::vector<platform::Ref<WZDatabase>> openDatabases() const;
  platform::Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager() const;
  platform::Ref<WZDatabase> databaseForUuid(const std::string& uuid) const;
  platform::Ref<WZDatabase> openDatabaseForLibraryPathOptions(const std::string& libraryPath,
                                                              JVMB_QUILLA::VxDatabaseOptions options);
  platform::Ref<WZDatabase> openDatabaseForLibraryPath(const std::string& libraryPath);
  // Drops the database from the registry; nothing until the registry lands.
  void removeFromOpenDatabases(WZDatabase* database);
  void saveDatabase();
  void addFileOperation(platform::Ref<platform::Operation> operation);
  void incrementFileIOsInProgress();
  void decrementFileIOsInProgress();
  void incrementTrackFileWritesInProgress();
  void decrementTrackFileWritesInProgress();
  int64_t fileIOsInProgress() const;
  int64_t trackFileWritesInProgress() const;
  bool taskViewStarted() const;
  void setTaskViewStarted(bool started);
};

}  // namespace QZN
