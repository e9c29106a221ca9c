// The volume manager: the disk tables and their watcher, matching volume records against
// the mounted volumes, and the volume-identity file.
#include "library/database/WZVolumeManager.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <set>

#include "library/database/FileManager+NSFileManager_Search.h"
#include "library/database/String+Pathname.h"
#include "library/database/WZDatabase.h"
#include "library/database/WZDatabaseComponent.h"
#include "library/database/WZVolume.h"
#include "library/model/WZVolumeCache.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/MountTable.h"
#include "platform/MountWatch.h"
#include "platform/Path.h"
#include "platform/PropertyList.h"
#include "sql/VxUuidCreator.h"
#include "store/VxDatabase.h"
#include "store/VxUuidModel.h"

namespace QZN {

using platform::MountTable;
using platform::Ref;
using platform::Value;

// The two null arguments stand where WZVolume passes its maker and its getters: this class
// registers neither.
QUILLAN_DEFINE_CLASS(WZVolumeManager, platform::Object, nullptr, nullptr)

namespace {

// The length diskUuidFromIdentityFile demands of a uuid; a 36-character file-system UUID in an
// identity file is therefore refused.
constexpr size_t kIdentityUuidLength = 22;

Value text(const char* s) { return Value(std::string(s)); }

Value dictionaryValue(const Value& dictionary, const char* key) {
  if (!dictionary.isDictionary()) return Value();
  const auto& items = dictionary.dictionaryValue();
  auto found = items.find(text(key));
  return found == items.end() ? Value() : found->second;
}

// Every key of m_disksByUuid goes through this, on insert, lookup and erase alike. A key used
// unfolded would miss its entry when the UUID is written in capitals.
std::string lowercase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// True for "0000-0000", false for "0000-0001" and for an empty string, which the first test
// excludes.
bool isAllZeroUuid(const std::string& uuid) {
  return !uuid.empty() && uuid.find_first_not_of("0-") == std::string::npos;
}

Ref<WZDatabase> defaultLibraryDatabase() {
  return platform::refCast<WZDatabase>(JVMB_QUILLA::VxDatabase::defaultDatabase());
}

// The volumes of a database's volume cache that are offline (or online), as volume records.
std::vector<Ref<WZVolume>> cachedVolumes(WZDatabase* database, bool offline) {
  // A null database, a missing cache and a cache without an answer all give an empty list, so
  // callers need no checks of their own.
  std::vector<Ref<WZVolume>> volumes;
  Ref<WZVolumeCache> cache = database ? database->volumeCache() : nullptr;
  if (!cache) return volumes;
  if (std::optional<JVMB_QUILLA::VxModelSet> set = cache->volumesOffline(offline))
    for (const auto& model : *set)
      if (Ref<WZVolume> v = platform::refCast<WZVolume>(model)) volumes.push_back(std::move(v));
  return volumes;
}

// The volume UUID is read now and fixed in the disk, which is why a changed mount needs a new
// object.
Ref<WZDisk> diskForMount(const MountTable& table, const MountTable::Mount& mount) {
  return platform::makeRef<WZDisk>(mount.mountId, mount.source, mount.mountPoint, table.volumeUuid(mount));
}

}  // namespace

// ===== Life cycle ==========================================================================

WZVolumeManager& WZVolumeManager::sharedInstance() {
  // Made once (the initialisation is serialised) and never released.
  static Ref<WZVolumeManager>* shared = new Ref<WZVolumeManager>(create(std::make_unique<platform::MountWatch>()));
  return **shared;
}

WZVolumeManager::WZVolumeManager(std::unique_ptr<platform::MountWatch> watch) : m_watch(std::move(watch)) {}

// The watcher thread gets a reference of its own, so dropping the outside references does not end
// the manager while the thread waits; cleanup() stops the watch. The observers, in contrast,
// capture the bare pointer and rely on cleanup() to remove them. Without a watch no thread is
// started.
Ref<WZVolumeManager> WZVolumeManager::create(std::unique_ptr<platform::MountWatch> watch) {
  Ref<WZVolumeManager> manager(new WZVolumeManager(std::move(watch)));
  WZVolumeManager* m = manager.get();
  // Started once the manager is held: the events hand it out as their notices' object.
  if (m->m_watch) m->m_watcher = std::thread([m, self = manager]() mutable { m->watch(std::move(self)); });
  m->updateAllVolumes();
  auto& center = platform::NotificationCenter::defaultCenter();
  m->m_unmountObserver = center.addObserverForName(WZVolumeManagerDidUnmountNotification, nullptr,
                                                   [m](const platform::Notification& n) { m->_didUnmountVolume(n); });
  m->m_activeObserver = center.addObserverForName(WZVolumeManagerWillBecomeActiveNotification, nullptr,
                                                  [m](const platform::Notification& n) { m->_appWillBecomeActive(n); });
  return manager;
}

// Does nothing more if cleanup() was called before. When the watcher drops the last reference,
// this runs on the watcher thread itself.
WZVolumeManager::~WZVolumeManager() { cleanup(); }

// Shuts down in a fixed order: observers, watch, thread, tables. Clearing the tables last keeps a
// pass that is finishing during the join from filling them again.
void WZVolumeManager::cleanup() {
  {
    // The lock covers only the flag. A second caller returns at once, possibly before the first
    // has finished.
    platform::MutexLock hold(m_cleanupLock);
    if (m_cleanedUp) return;
    m_cleanedUp = true;
  }
  if (m_unmountObserver) m_unmountObserver->remove();
  if (m_activeObserver) m_activeObserver->remove();
  if (m_watch) m_watch->stop();
  if (m_watcher.joinable()) {
    // A thread cannot join itself, and destroying a thread object that is still joinable would
    // terminate the program, so on the watcher it is detached.
    if (m_watcher.get_id() == std::this_thread::get_id())
      m_watcher.detach();  // an event on the watcher: it ends once this event returns
    else
      m_watcher.join();
  }
  // Taken only after the join: the watcher needs this lock to finish its pass, and holding it
  // earlier would deadlock.
  platform::MutexLock hold(m_tablesLock);
  m_disks.clear();
  m_disksByUuid.clear();
}

// Runs on the watcher thread until waitForChange answers false. Each round reads the whole mount
// table and compares it with the known disks, so several changes can be handled in a single pass.
void WZVolumeManager::watch(Ref<WZVolumeManager> self) {
  while (m_watch->waitForChange()) {
    try {
      updateDisksFromMountTable(MountTable::current());
    } catch (...) {
      // One failed pass leaves the tables as they were; the next change reads again.
    }
  }
  self = nullptr;  // may be the last reference: nothing of the manager is touched after it
}

// ===== Matching volume records =============================================================

void WZVolumeManager::updateAllVolumesForDatabase(WZDatabase* database) {
  // The reference keeps the database alive for the whole update.
  Ref<WZDatabase> db = WZDatabase::databaseOrDefault(database);
  if (!db) return;
  _updateVolumes(WZVolume::allVolumesFromDatabase(db.get()));
}

void WZVolumeManager::_updateVolumes(const std::vector<Ref<WZVolume>>& volumes) {
  // Leaving early also avoids mountedVolumeRecords, which may write identity files to the mounted
  // volumes.
  if (volumes.empty()) return;
  // One list serves all volumes, and updateStatus removes what it matches. Building it anew for
  // each volume would let two records claim the same mount.
  std::vector<Value> records = mountedVolumeRecords();
  for (const Ref<WZVolume>& volume : volumes) volume->updateStatus(records);
}

// Builds the records WZVolume::updateStatus consumes. A volume mounted at "/media/a" and named "a"
// gives its path and name, plus a disk uuid when _diskUuidForPath finds or makes one. A volume
// without a name yields no record.
std::vector<Value> WZVolumeManager::mountedVolumeRecords() {
  std::vector<Value> records;
  platform::FileManager& fm = platform::FileManager::defaultManager();
  for (const MountTable::Mount& mount : MountTable::current().localVolumes()) {
    Value path = _supportedPath(Value(mount.mountPoint));
    if (path.isNil()) continue;
    platform::ValueDictionary record{{text(WZVolumePath), path}};
    std::optional<std::string> name = volumeNameForPath(fm, path.stringValue());
    if (name) record[text(WZVolumeName)] = Value(*name);
    // Asked also for a volume without a name: its identity file is made all the same.
    Value uuid = _diskUuidForPath(path.stringValue());
    if (!uuid.isNil()) record[text(WZVolumeDiskUuid)] = uuid;
    if (name) records.push_back(Value::dictionary(std::move(record)));
  }
  return records;
}

// ===== The disk tables =====================================================================

Ref<WZDisk> WZVolumeManager::diskWithUUID(const std::string& uuid) const {
  // The reference is copied under the lock, so the disk stays valid for the caller even if an
  // unmount removes it from the tables right after.
  platform::MutexLock hold(m_tablesLock);
  auto found = m_disksByUuid.find(lowercase(uuid));
  return found == m_disksByUuid.end() ? nullptr : found->second;
}

// A snapshot in order of mount id; later changes to the tables do not show in it.
std::vector<Ref<WZDisk>> WZVolumeManager::disks() const {
  platform::MutexLock hold(m_tablesLock);
  std::vector<Ref<WZDisk>> all;
  for (const auto& [id, disk] : m_disks) all.push_back(disk);
  return all;
}

// ===== Volumes by mount path ===============================================================

Ref<WZVolume> WZVolumeManager::mountedVolumeForVolumePathInDatabase(const Value& path, WZDatabase* database) {
  // The paths are compared as plain text, so "/media/a/" does not match "/media/a". Callers must
  // pass the path in the form stored by didMountAtPath. Only volumes the cache lists as online are
  // searched.
  if (path.isNilOrNull()) return nullptr;
  Ref<WZDatabase> db = WZDatabase::databaseOrDefault(database);
  for (const Ref<WZVolume>& volume : cachedVolumes(db.get(), false)) {
    Value own = volume->path();
    if (!own.isNil() && own.stringValue() == path.stringValue()) return volume;
  }
  return nullptr;
}

std::vector<Ref<WZVolume>> WZVolumeManager::mountedVolumesForVolumePath(const Value& path) {
  std::vector<Ref<WZVolume>> found;
  if (path.isNilOrNull()) return found;
  Ref<WZDatabaseComponent> registry = WZDatabaseComponent::sharedInstance();
  if (!registry) return found;
  for (const Ref<WZDatabase>& db : registry->openDatabases()) {
    Ref<WZVolume> volume = mountedVolumeForVolumePathInDatabase(path, db.get());
    // The same record object is listed once, so a caller acting on each entry does not treat it
    // twice.
    if (volume && std::find(found.begin(), found.end(), volume) == found.end()) found.push_back(std::move(volume));
  }
  return found;
}

// Looks first for an online volume at the root, then for a stored row with the same name and disk
// uuid, which it marks as mounted. Nil means the path has no volume name or no row matched; no row
// is inserted here.
Ref<WZVolume> WZVolumeManager::createVolumeForPathInDatabase(const std::string& path, WZDatabase* database) {
  std::string root;
  std::optional<std::string> name =
      volumeNameForPathRootDirectory(platform::FileManager::defaultManager(), path, &root);
  if (!name) return nullptr;
  if (Ref<WZVolume> online = mountedVolumeForVolumePathInDatabase(Value(root), database)) return online;
  // This may write an identity file to the volume, so it comes after the cheaper search among
  // online volumes.
  Value diskUuid = _diskUuidForPath(path);
  // Without a disk uuid only rows that have none either may match; a row with one belongs to an
  // identified disk of the same name.
  Ref<JVMB_QUILLA::VxModel> model =
      diskUuid.isNil() ? JVMB_QUILLA::VxModel::anyModelFromDatabaseWhere(WZVolume::staticClass(), database,
                                                                         "name=? and diskUuid is null", Value(*name))
                       : JVMB_QUILLA::VxModel::anyModelFromDatabaseWhere(
                             WZVolume::staticClass(), database, "diskUuid=? and name=?", diskUuid, Value(*name));
  Ref<WZVolume> volume = platform::refCast<WZVolume>(model);
  if (!volume) return nullptr;
  volume->didMountAtPath(Value(root));
  platform::consoleLog("Warning: while creating a volume, saw a volume with this diskUuid (" +
                       (diskUuid.isNil() ? std::string("(null)") : diskUuid.stringValue()) + ") and name (" + *name +
                       ") already - called didMountAtPath:" + root + " ");
  return volume;
}

// Returns a record only when the info record's uuid leads to a different one than the given
// volume. Nil covers three cases: no volume, the volume itself found, or nothing found, in which
// case the given volume is marked online.
Ref<WZVolume> WZVolumeManager::reconnectVolumeToRecord(WZVolume* volume, const Value& infoRecord) {
  if (!volume) return nullptr;
  Ref<WZVolume> found = platform::refCast<WZVolume>(JVMB_QUILLA::VxUuidModel::modelForUuidFromDatabase(
      WZVolume::staticClass(), dictionaryValue(infoRecord, JVMB_QUILLA::VxUuid), volume->database().get()));
  if (found.get() == volume) return nullptr;
  if (!found) volume->updateWithInfoRecord(infoRecord);
  return found;
}

// ===== Disk events =========================================================================

void WZVolumeManager::updateDisksFromMountTable(const MountTable& table) {
  // One pass at a time: two passes comparing against the same old state would report the same
  // mount twice. The tables have a separate lock, so readers wait only for short copies and
  // updates, not for the whole pass.
  platform::MutexLock events(m_eventsLock);
  std::map<uint64_t, Ref<WZDisk>> known;
  {
    platform::MutexLock hold(m_tablesLock);
    known = m_disks;
  }
  // Disks are compared by mount id. With 21 at "/media/a" and 22 at "/media/b" known, a table
  // holding 21 at "/media/a2" and 23 at "/media/c" gives a move for 21 and a mount for 23, and
  // then an unmount for 22.
  std::set<uint64_t> present;
  for (const MountTable::Mount& mount : table.localVolumes()) {
    present.insert(mount.mountId);
    auto old = known.find(mount.mountId);
    if (old == known.end()) {
      _didMountDisk(diskForMount(table, mount));
    } else if (old->second->volumePath() != mount.mountPoint) {
      Ref<WZDisk> moved = diskForMount(table, mount);
      {
        platform::MutexLock hold(m_tablesLock);
        m_disks[mount.mountId] = moved;
        // The old key goes before the new one is set. Both disks normally carry the same UUID, and
        // in the reverse order the erase would remove the entry just made.
        if (old->second->volumeUuid()) m_disksByUuid.erase(lowercase(*old->second->volumeUuid()));
        if (moved->volumeUuid()) m_disksByUuid[lowercase(*moved->volumeUuid())] = moved;
      }
      // Called after the tables are updated, as _diskPathChanged looks the UUID up there, and
      // outside the lock, as it takes that lock itself.
      _diskPathChanged(moved);
    }
  }
  // Iterates over the copy taken at the start, since didUnmountDisk erases from m_disks.
  for (const auto& [id, disk] : known) {
    if (present.count(id)) continue;
    didUnmountDisk(disk);
    // The unmount notice of the workspace is this same change.
    _didUnmountVolume({WZVolumeManagerDidUnmountNotification, nullptr,
                       Value::dictionary({{text(WZVolumeManagerDevicePathKey), Value(disk->volumePath())}})});
  }
}

void WZVolumeManager::_didMountDisk(const Ref<WZDisk>& disk) {
  if (!disk) return;
  {
    // The disk is entered before volumes are matched and the notice is posted, so an observer of
    // the notice can already find it with diskWithUUID.
    platform::MutexLock hold(m_tablesLock);
    m_disks[disk->mountId()] = disk;
    if (disk->volumeUuid()) m_disksByUuid[lowercase(*disk->volumeUuid())] = disk;
  }
  // If _supportedPath rejects the mount point, the disk stays in the tables, but no volume is
  // matched and no notice is sent.
  _didMountPathDisk(_supportedPath(Value(disk->volumePath())), disk);
}

// Takes the disk out of both tables, then tells observers. The notice carries the disk itself
// because it can no longer be looked up.
void WZVolumeManager::didUnmountDisk(const Ref<WZDisk>& disk) {
  if (!disk) return;
  {
    platform::MutexLock hold(m_tablesLock);
    m_disks.erase(disk->mountId());
    if (disk->volumeUuid()) {
      auto found = m_disksByUuid.find(lowercase(*disk->volumeUuid()));
      // The key is erased only if it still leads to this disk. If mounts 30 and 31 share a UUID
      // and 31 was entered last, unmounting 30 must leave the entry of 31.
      if (found != m_disksByUuid.end() && found->second == disk) m_disksByUuid.erase(found);
    }
  }
  platform::NotificationCenter::defaultCenter().postNotificationName(
      WZVolumeManagerDidRemoveDiskNotification, Ref<platform::Object>(this),
      Value::dictionary({{text(WZVolumeManagerDiskKey), Value(disk)}}));
}

// A disk without a volume UUID ends here, as does one whose UUID has left the table in the
// meantime.
void WZVolumeManager::_diskPathChanged(const Ref<WZDisk>& disk) {
  if (!disk || !disk->volumeUuid()) return;
  bool known = false;
  {
    platform::MutexLock hold(m_tablesLock);
    known = m_disksByUuid.count(lowercase(*disk->volumeUuid())) != 0;
  }
  if (known) _didMountPathDisk(_supportedPath(Value(disk->volumePath())), disk);
}

// The same unmount may arrive both from the watcher and as a workspace notice. The second does no
// harm: didUnmount has already taken the volume out of the online set and cleared its path, so
// nothing matches. The root volume is never marked offline here.
void WZVolumeManager::_didUnmountVolume(const platform::Notification& notification) {
  Value path = _supportedPath(dictionaryValue(notification.userInfo, WZVolumeManagerDevicePathKey));
  if (path.isNil() || path.stringValue() == "/") return;
  for (const Ref<WZVolume>& volume : mountedVolumesForVolumePath(path)) {
    // The volume's state changes first, so the work on its versions starts from a volume that is
    // already offline.
    volume->didUnmount();
    _updateVersionsForVolume(volume.get());
  }
}

void WZVolumeManager::_appWillBecomeActive(const platform::Notification&) { WZVolume::updateOnlineVolumeNames(); }

// Brings at most one offline volume of the default database online, then announces the disk. The
// notice goes out even when no volume matched, but not for an empty or missing path.
void WZVolumeManager::_didMountPathDisk(const Value& path, const Ref<WZDisk>& disk) {
  if (path.isNilOrNull() || !path.isText() || path.stringValue().empty()) return;
  Ref<WZDatabase> db = defaultLibraryDatabase();
  std::vector<Ref<WZVolume>> offline = cachedVolumes(db.get(), true);
  if (!offline.empty()) {
    // A given disk is identified by its file-system UUID alone; the identity file is read only
    // when there is no disk object.
    Value identity = disk ? _diskUuidForDisk(disk.get()) : _diskUuidFromInfoFileForPath(path.stringValue());
    Ref<WZVolume> found;
    // With an identity the name is not tried, so a different disk with a familiar name does not
    // bring a volume online. Without one, only volumes lacking a disk uuid can match by name.
    if (!identity.isNil()) {
      for (const Ref<WZVolume>& v : offline)
        if (v->diskUuid() == identity) {
          found = v;
          break;
        }
    } else {
      Value name(volumeName(path.stringValue()).value_or(std::string()));
      for (const Ref<WZVolume>& v : offline)
        if (v->name() == name && v->diskUuid().isNilOrNull()) {
          found = v;
          break;
        }
    }
    if (found) {
      found->didMountAtPath(path);
      _updateVersionsForVolume(found.get());
    }
  }
  // Without a disk the key is left out, so observers must expect a notice that has no disk.
  platform::ValueDictionary info;
  if (disk) info[text(WZVolumeManagerDiskKey)] = Value(disk);
  platform::NotificationCenter::defaultCenter().postNotificationName(
      WZVolumeManagerDidAddDiskNotification, Ref<platform::Object>(this), Value::dictionary(std::move(info)));
}

// ===== Paths and identities ================================================================

Value WZVolumeManager::_supportedPath(const Value& path) {
  if (path.isNilOrNull() || !path.isText()) return Value();
  std::string standard = platform::Path::standardizingPath(path.stringValue());
  if (standard == "/Network" || standard == "/Network/Library" || standard == "/Network/Applications") return Value();
  return Value(standard);
}

// Tries three sources in turn: the file-system UUID of a local volume, an identity file already at
// the mount point, and a new identity file. A network mount can thus have an identity only if the
// file is already there.
Value WZVolumeManager::_diskUuidForPath(const std::string& path) {
  platform::FileManager& fm = platform::FileManager::defaultManager();
  if (path.empty() || !fm.fileExistsAtPath(path)) return Value();
  MountTable table = MountTable::current();
  const MountTable::Mount* mount = table.mountForPath(path);
  if (!mount) return Value();
  // Only a local volume is a disk with a file system of its own; an all-zero UUID counts.
  if (mount->isLocalVolume())
    if (std::optional<std::string> uuid = table.volumeUuid(*mount)) return Value(*uuid);
  // The file belongs at the mount point, not at the given path, so all paths on one volume share
  // one identity.
  std::string file = platform::Path::appendingPathComponent(mount->mountPoint, WZVolumeIdentityFileName);
  // An item of the name that is no identity file (a link, a folder, other bytes) is kept.
  if (fm.attributesOfItemAtPath(file)) return diskUuidFromIdentityFile(file);
  // The one write of the system: only on a writable disk of its own, never on a memory,
  // overlay, network or bind mount.
  if (!mount->isLocalVolume() || mount->readOnly) return Value();
  std::string uuid = JVMB_QUILLA::VxUuidCreator::universallyUniqueString();
  std::optional<platform::Bytes> bytes = platform::PropertyList::write(
      Value::dictionary({{text(WZVolumeDiskUuid), Value(uuid)}}), platform::PropertyList::Format::Xml);
  if (!bytes) return Value();
  if (m_beforeIdentityWrite) m_beforeIdentityWrite(file);
  bool exists = false;
  // The new uuid is returned only once the file holding it exists; a uuid that was never stored
  // would differ at the next call. The creation refuses an existing file, so of two writers one
  // wins and the other reads the winner's uuid.
  if (fm.createNewFileAtPath(file, *bytes, &exists)) return Value(uuid);
  // Made meanwhile by someone else: that file is the volume's identity.
  return exists ? diskUuidFromIdentityFile(file) : Value();
}

// Reads only: unlike _diskUuidForPath it neither asks for the file-system UUID nor makes a missing
// file.
Value WZVolumeManager::_diskUuidFromInfoFileForPath(const std::string& path) {
  std::optional<std::string> root = volumePath(path);
  if (!root) return Value();
  return diskUuidFromIdentityFile(platform::Path::appendingPathComponent(*root, WZVolumeIdentityFileName));
}

// A missing or all-zero UUID gives nil, which makes _didMountPathDisk match by name instead.
Value WZVolumeManager::_diskUuidForDisk(const WZDisk* disk) {
  if (!disk || !disk->volumeUuid() || isAllZeroUuid(*disk->volumeUuid())) return Value();
  return Value(*disk->volumeUuid());
}

// A file that holds no dictionary, lacks the key or has a value of another type or length gives
// nil, so foreign content is not taken for an identity.
Value WZVolumeManager::diskUuidFromIdentityFile(const std::string& filePath) {
  Value uuid = dictionaryValue(platform::PropertyList::readFile(filePath), WZVolumeDiskUuid);
  if (!uuid.isText() || uuid.stringValue().size() != kIdentityUuidLength) return Value();
  return uuid;
}

}  // namespace QZN
