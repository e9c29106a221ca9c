#pragma once
// WZVolumeManager: the process-wide watcher of mounted disks. It remembers the disks that
// are mounted, matches the mounted volumes to a library's volume records so that each
// record is online or offline, and owns the volume-identity file ".tsdisk": a property list
// {"diskUuid": <22-character uuid>} at the root of a volume whose file system has no UUID,
// which gives that volume a lasting identity. The file is made only when a database with
// volume records is matched, only on a writable local volume, never over an existing file,
// and never changed afterwards.
//
// Disks are the local volumes of the mount table. A watcher thread (started by the
// manager, joined by cleanup) waits for changes of the table and turns each into disks
// that appeared, disappeared or moved; those events run on that thread, one at a time, and
// mark the volume records of the default database and of the registry's open databases.
//
// Threading: every member may be called from any thread; the disk tables are under a lock.
//
//   WZVolumeManager::sharedInstance().updateAllVolumesForDatabase(db.get());

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/database/WZDisk.h"
#include "platform/Locks.h"
#include "platform/NotificationCenter.h"
#include "platform/Object.h"
#include "platform/ThreadAnnotations.h"
#include "platform/Value.h"

namespace platform {
class MountTable;
class MountWatch;
}  // namespace platform

namespace QZN {

class WZDatabase;
class WZVolume;

inline constexpr const char* WZVolumeManagerDidAddDiskNotification = "WZVolumeManagerDidAddDisk";
inline constexpr const char* WZVolumeManagerDidRemoveDiskNotification = "WZVolumeManagerDidRemoveDisk";
// The notifications' userInfo key of the disk.
inline constexpr const char* WZVolumeManagerDiskKey = "WZDisk";
// The volume-identity file at the root of a volume.
inline constexpr const char* WZVolumeIdentityFileName = ".tsdisk";
// The unmount notice (userInfo "NSDevicePath": the mount point) and the activation notice
// the manager observes on the default centre.
inline constexpr const char* WZVolumeManagerDidUnmountNotification = "NSWorkspaceDidUnmountNotification";
inline constexpr const char* WZVolumeManagerDevicePathKey = "NSDevicePath";
inline constexpr const char* WZVolumeManagerWillBecomeActiveNotification = "NSApplicationWillBecomeActiveNotification";

class WZVolumeManager : public platform::Object {
  QUILLAN_CLASS
 public:
  using Value = platform::Value;

  // The process-wide manager, made on first use (watching the system's mount table) and
  // kept for the life of the process.
  static WZVolumeManager& sharedInstance();

  // init: empty tables; the watcher thread over `watch` (none for nil), which first
  // reports every disk mounted now; the volumes of the default database matched; the
  // unmount and activation notices observed. The watcher holds the manager until cleanup.
  static platform::Ref<WZVolumeManager> create(std::unique_ptr<platform::MountWatch> watch);
  // cleanup().
  ~WZVolumeManager() override;

  // Stops observing, stops and joins the watcher thread (which then lets the manager go)
  // and empties the tables; a second call does nothing.
  void cleanup();

  // ===== Matching volume records =========================================================

  // _updateVolumes with every volume record of the database (nil: the default database).
  void updateAllVolumesForDatabase(WZDatabase* database);
  void updateAllVolumes() { updateAllVolumesForDatabase(nullptr); }
  // Nothing for no volumes; else builds the mounted-volume records once and matches every
  // volume against that one list (a mounted volume matches at most one record).
  void _updateVolumes(const std::vector<platform::Ref<WZVolume>>& volumes);
  // One record per mounted local volume with a name: {"path", "name", "diskUuid" when
  // known}. May write identity files (_diskUuidForPath).
  std::vector<Value> mountedVolumeRecords();

  // ===== The disk tables ===================================================================

  // The disk whose file system has that UUID (compared without regard to case), or nil.
  platform::Ref<WZDisk> diskWithUUID(const std::string& uuid) const EXCLUDES(m_tablesLock);
  // Every disk known now.
  std::vector<platform::Ref<WZDisk>> disks() const EXCLUDES(m_tablesLock);

  // ===== Volumes by mount path ============================================================

  // The first online volume of the database (nil: the default database) whose path is
  // `path`; nil for a nil path.
  platform::Ref<WZVolume> mountedVolumeForVolumePathInDatabase(const Value& path, WZDatabase* database);
  // That volume in each open database of the registry, each once; empty for a nil path.
  std::vector<platform::Ref<WZVolume>> mountedVolumesForVolumePath(const Value& path);
  // The online volume rooted at the path's volume, else an existing record of the path's
  // disk uuid and name (sent didMountAtPath, and a warning logged), else nil. Never makes a
  // record.
  platform::Ref<WZVolume> createVolumeForPathInDatabase(const std::string& path, WZDatabase* database);
  // The record of the info record's "uuid" in the volume's database; nil when that is the
  // volume itself. Without one the volume is updated with the info record. The masters are
  // left as they are: the library is read-only here.
  platform::Ref<WZVolume> reconnectVolumeToRecord(WZVolume* volume, const Value& infoRecord);
  void _updateVersionsForVolume(WZVolume* volume) { (void)volume; }

  // ===== Disk events (the watcher's; public for tests) ====================================

  // Compares the table's local volumes with the disks known: new mounts appear, mounts
  // gone disappear (and unmount their volumes), moved mounts change their path.
  void updateDisksFromMountTable(const platform::MountTable& table) EXCLUDES(m_tablesLock);
  void _didMountDisk(const platform::Ref<WZDisk>& disk) EXCLUDES(m_tablesLock);
  void didUnmountDisk(const platform::Ref<WZDisk>& disk) EXCLUDES(m_tablesLock);
  void _diskPathChanged(const platform::Ref<WZDisk>& disk) EXCLUDES(m_tablesLock);
  // userInfo "NSDevicePath": its volumes in the open databases go offline ("/" is ignored).
  void _didUnmountVolume(const platform::Notification& notification);
  void _appWillBecomeActive(const platform::Notification& notification);
  // Marks the matching offline volume of the default database online at the path, then
  // posts WZVolumeManagerDidAddDisk. Nothing for a nil or empty path.
  void _didMountPathDisk(const Value& path, const platform::Ref<WZDisk>& disk);

  // ===== Paths and identities =============================================================

  // The standardised path; nil for nil and for the network mount points.
  static Value _supportedPath(const Value& path);
  // The UUID of the file system holding the path (an all-zero UUID too), else the uuid of
  // its volume's identity file, made when the volume is a writable local volume without
  // one. Nil for a missing path or a path without a volume.
  Value _diskUuidForPath(const std::string& path);
  // The uuid of the identity file of the path's volume; nil when there is none or it holds
  // no uuid. Never writes.
  static Value _diskUuidFromInfoFileForPath(const std::string& path);
  // The disk's file-system UUID; nil without one or for an all-zero UUID.
  static Value _diskUuidForDisk(const WZDisk* disk);
  // The uuid an identity file holds: a text of 22 characters under "diskUuid"; else nil.
  static Value diskUuidFromIdentityFile(const std::string& filePath);

  // Called with the identity file's path just before it is made.
  void setBeforeIdentityFileWriteForTesting(std::function<void(const std::string&)> hook) {
    m_beforeIdentityWrite = std::move(hook);
  }

 private:
  explicit WZVolumeManager(std::unique_ptr<platform::MountWatch> watch);
  // The watcher thread's body; `self` keeps the manager while it runs.
  void watch(platform::Ref<WZVolumeManager> self);

  mutable platform::Mutex m_tablesLock;
  std::map<uint64_t, platform::Ref<WZDisk>> m_disks GUARDED_BY(m_tablesLock);           // by mount id
  std::map<std::string, platform::Ref<WZDisk>> m_disksByUuid GUARDED_BY(m_tablesLock);  // lowercase UUID
  // Disk events run one at a time (the watcher's, and tests').
  platform::Mutex m_eventsLock ACQUIRED_BEFORE(m_tablesLock);

  std::unique_ptr<platform::MountWatch> m_watch;
  std::thread m_watcher;
  platform::Mutex m_cleanupLock;
  bool m_cleanedUp GUARDED_BY(m_cleanupLock) = false;
  platform::Ref<platform::NotificationObserver> m_unmountObserver;
  platform::Ref<platform::NotificationObserver> m_activeObserver;
  std::function<void(const std::string&)> m_beforeIdentityWrite;
};

}  // namespace QZN
