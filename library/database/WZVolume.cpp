// The volume record's online state, paths and the matching against mounted volumes.
#include "library/database/WZVolume.h"

#include <algorithm>
#include <cctype>

#include "library/database/WZDatabase.h"
#include "library/database/WZVolumeManager.h"
#include "library/model/WZMaster.h"
#include "library/model/WZVolumeCache.h"
#include "platform/KeyValue.h"
#include "platform/MainThread.h"
#include "platform/MountTable.h"
#include "platform/OperationQueue.h"
#include "store/VxEntity.h"
#include "store/VxRidList.h"

namespace QZN {

using platform::Ref;
using platform::Value;

namespace {

// Nil stands both for a record that is no dictionary and for a missing key; updateStatus relies on
// that to recognise a record without a disk uuid.
Value recordValue(const Value& record, const char* key) {
  if (!record.isDictionary()) return Value();
  const auto& items = record.dictionaryValue();
  auto found = items.find(Value(std::string(key)));
  return found == items.end() ? Value() : found->second;
}

}  // namespace

// Nil when the record's database is not a WZDatabase. The callers then work on the record's own
// fields alone.
Ref<WZVolumeCache> WZVolume::volumeCache() const {
  Ref<WZDatabase> db = platform::refCast<WZDatabase>(database());
  return db ? db->volumeCache() : nullptr;
}

// The new flag is stored before the cache is cleared, so sets rebuilt after the clearing see the
// new state. Returning early on an unchanged value keeps a repeated mount or unmount from throwing
// the cached sets away.
void WZVolume::setIsOffline(bool offline) {
  if (offline == isOffline()) return;
  cacheIsOffline(offline);
  if (Ref<WZVolumeCache> cache = volumeCache()) cache->clearOnlineOfflineCache();
}

void WZVolume::didMountAtPath(const Value& path) {
  setIsOffline(false);
  setPath(path);
}

// A nil path is stored as the null marker, so path() answers nil afterwards without asking the
// volume cache again, until the next setPath.
void WZVolume::didUnmount() {
  setIsOffline(true);
  setPath(Value());
}

void WZVolume::updateWithInfoRecord(const Value& infoRecord) {
  (void)infoRecord;
  setIsOffline(false);
}

// Each volume takes its record out of the shared array, so one mount can bring only one volume
// online and the order of the calls matters. With two volumes named "Photos", neither with a disk
// uuid, and one such record, the first volume takes it and the second goes offline.
void WZVolume::updateStatus(std::vector<Value>& infoRecords) {
  // The record is used before the erase, which invalidates the iterator. Callers must return
  // straight after take, as their loops cannot go on with it.
  auto take = [&](std::vector<Value>::iterator match) {
    updateWithInfoRecord(*match);
    infoRecords.erase(match);
  };
  Value uuid = diskUuid();
  if (!uuid.isNilOrNull()) {
    for (auto it = infoRecords.begin(); it != infoRecords.end(); ++it)
      if (recordValue(*it, WZVolumeDiskUuid) == uuid) return take(it);
  }
  // Also reached by a volume whose own disk uuid matched nothing. Only records without a disk uuid
  // are considered here, so a disk known to be another one is not taken for its name alone.
  Value ownName = name();
  for (auto it = infoRecords.begin(); it != infoRecords.end(); ++it)
    if (recordValue(*it, WZVolumeDiskUuid).isNil() && recordValue(*it, WZVolumeName) == ownName) return take(it);
  didUnmount();
}

Value WZVolume::infoRecord() const {
  platform::ValueDictionary items;
  auto put = [&](const char* key, const Value& v) {
    if (!v.isNilOrNull()) items[Value(std::string(key))] = v;
  };
  // m_path is read directly: path() would ask the volume cache when nothing has been looked up
  // yet. The null marker is left out by put just as nil is.
  put(WZVolumePath, wzLockedCopy(_spinlock, m_path));
  put(WZVolumeName, name());
  put(WZVolumeDiskUuid, diskUuid());
  put(JVMB_QUILLA::VxUuid, uuid());
  return Value::dictionary(std::move(items));
}

// m_path has three states: nil before the first lookup, the null marker after a lookup that found
// nothing, and otherwise the path. Only nil leads to the cache; cachePath turns a nil answer into
// the marker, so a failed lookup is not repeated. Callers see nil for the marker.
Value WZVolume::path() {
  Value stored = wzLockedCopy(_spinlock, m_path);
  if (stored.isNil()) {
    Ref<WZVolumeCache> cache = volumeCache();
    std::optional<std::string> found = cache ? cache->volumePathForUuid(uuid().stringValue()) : std::nullopt;
    stored = found ? Value(*found) : Value();
    cachePath(stored);
  }
  return stored.isNull() ? Value() : stored;
}

void WZVolume::setPath(const Value& path) {
  // The marker and a nil path mean the same here, but would compare as different; without the
  // first test each repeated unmount would write to the cache again.
  Value stored = wzLockedCopy(_spinlock, m_path);
  // Values hold no identity of their own: an equal path counts as the same object.
  if ((stored.isNull() && path.isNil()) || stored == path) return;
  cachePath(path);
  if (Ref<WZVolumeCache> cache = volumeCache())
    cache->setVolumePathForUuid(path.isNil() ? std::nullopt : std::optional<std::string>(path.stringValue()),
                                uuid().stringValue());
}

// Exactly one slash is put at the join: root "/media/a" with "/b/c.jpg" or "b/c.jpg" gives
// "/media/a/b/c.jpg". One leading slash at most is dropped, and an empty relative path gives the
// root unchanged.
Value WZVolume::absolutePathFromRelativePath(const std::string& relativePath) {
  Value root = path();
  if (root.isNil()) return Value();
  std::string joined = root.stringValue();
  if (!relativePath.empty()) {
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += relativePath.front() == '/' ? relativePath.substr(1) : relativePath;
  }
  return Value(joined);
}

// Names are compared exactly, case included, and a name not listed is accepted. With both flags
// false "ext4" passes and "nfs" fails; with only forLibraryExport set "nfs" passes while "cifs"
// still fails, as it needs forVault.
bool WZVolume::supportedFileSystemType(const std::string& typeName, bool forVault, bool forLibraryExport) {
  if (typeName == "msdos" || typeName == "vfat" || typeName == "fat") return false;
  if (typeName == "nfs" || typeName == "nfs4") return forVault || forLibraryExport;
  if (typeName == "smbfs" || typeName == "cifs" || typeName == "smb3") return forVault;
  return true;
}

bool WZVolume::supportedFileSystemTypeAtPathForVaultForLibraryExport(const std::string& path, bool forVault,
                                                                     bool forLibraryExport) {
  // The table is held in a local variable because the mount pointer used below comes from it.
  platform::MountTable table = platform::MountTable::current();
  const platform::MountTable::Mount* mount = table.mountForPath(path);
  if (!mount) return false;
  return supportedFileSystemType(mount->fsType, forVault, forLibraryExport);
}

// ===== Relations ===========================================================================

std::optional<JVMB_QUILLA::VxModelSet> WZVolume::masters() const {
  return JVMB_QUILLA::VxModel::modelsFromDatabaseWhere(WZMaster::staticClass(), database().get(), "fileVolumeUuid=?",
                                                       uuid());
}

Ref<JVMB_QUILLA::VxRidList> WZVolume::masterIds() const {
  return JVMB_QUILLA::VxModel::modelIdListFromDatabaseWhere(WZMaster::staticClass(), database().get(),
                                                            "fileVolumeUuid=?", uuid());
}

// The same condition as masters() and masterIds(); a change to one must be made in all three, or
// records, ids and uuids stop describing the same masters.
Value WZVolume::masterUuids() const {
  return JVMB_QUILLA::VxModel::modelUuidsFromDatabaseWhere(WZMaster::staticClass(), database().get(),
                                                           "fileVolumeUuid=?", uuid());
}

std::vector<Ref<WZVolume>> WZVolume::allVolumesFromDatabase(WZDatabase* database) {
  std::vector<Ref<WZVolume>> volumes;
  if (std::optional<JVMB_QUILLA::VxModelSet> all =
          JVMB_QUILLA::VxModel::modelsFromDatabaseWhere(staticClass(), database, ""))
    for (const auto& model : *all)
      if (Ref<WZVolume> v = platform::refCast<WZVolume>(model)) volumes.push_back(std::move(v));
  return volumes;
}

// ===== Disks ===============================================================================

Ref<WZDisk> WZVolume::_localDiskWithUuid(bool uuidOnly) {
  // A disk found earlier answers at once, whatever uuidOnly says, even if it was found through the
  // path.
  if (Ref<WZDisk> held = wzLockedCopy(_spinlock, m_disk)) return held;
  // Only a found disk is kept. A nil result is not remembered, so the next call searches again and
  // can find a disk mounted since.
  auto keep = [this](Ref<WZDisk> disk) {
    wzLockedStore(_spinlock, m_disk, disk);
    return disk;
  };
  Value uuid = diskUuid();
  if (uuid.isText()) {
    std::string own = uuid.stringValue();
    if (Ref<WZDisk> known = WZVolumeManager::sharedInstance().diskWithUUID(own)) return keep(known);
    // The mounted local volumes by file-system UUID; an identity-file uuid matches none.
    auto folded = [](std::string s) {
      // The cast to unsigned char is required: tolower is undefined for negative char values other
      // than EOF.
      std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      return s;
    };
    platform::MountTable table = platform::MountTable::current();
    for (const platform::MountTable::Mount& mount : table.localVolumes()) {
      std::optional<std::string> found = table.volumeUuid(mount);
      if (found && folded(*found) == folded(own))
        return keep(platform::makeRef<WZDisk>(mount.mountId, mount.source, mount.mountPoint, found));
    }
    // A volume with a disk uuid ends here even when uuidOnly is false; falling back to the path
    // could yield a different disk mounted at the same place.
    return nullptr;
  }
  if (uuidOnly) return nullptr;
  Value root = path();
  if (root.isNil()) return nullptr;
  platform::MountTable table = platform::MountTable::current();
  const platform::MountTable::Mount* mount = table.mountForPath(root.stringValue());
  if (!mount || !mount->isLocalVolume()) return nullptr;
  return keep(platform::makeRef<WZDisk>(mount->mountId, mount->source, mount->mountPoint, table.volumeUuid(*mount)));
}

// ===== Class operations ====================================================================

Value WZVolume::firstObjectWithValueForKeyInCollection(const Value& value, const std::string& key,
                                                       const Value& collection) {
  // Nil is tested apart from equality, so a nil value finds the first member that has nothing for
  // the key.
  auto matches = [&](const Value& member) {
    Value own = platform::valueForKey(member, key);
    return value.isNil() ? own.isNil() : own == value;
  };
  if (const platform::ValueArray* array = collection.arrayIf()) {
    for (const Value& member : *array)
      if (matches(member)) return member;
  } else if (const platform::ValueSet* set = collection.setIf()) {
    // A set is searched in its own iteration order, which decides the member returned when several
    // match.
    for (const Value& member : *set)
      if (matches(member)) return member;
  }
  return Value();
}

platform::ValueArray WZVolume::convertArrayOfDictionariesWithoutObjectForKey(const Value& array,
                                                                             const std::optional<std::string>& key) {
  // Anything but an array counts as an empty one. Members that are no dictionaries stay unless
  // they equal a dropped one.
  platform::ValueArray members;
  if (const platform::ValueArray* items = array.arrayIf()) members = *items;
  if (!key) return members;
  platform::ValueArray dropped;
  for (const Value& member : members)
    if (member.isDictionary() && member.dictionaryValue().count(Value(*key))) dropped.push_back(member);
  // Each dropped member goes with every member equal to it.
  std::erase_if(members, [&](const Value& m) { return std::find(dropped.begin(), dropped.end(), m) != dropped.end(); });
  return members;
}

void WZVolume::updateOnlineVolumeNames() {
  Ref<WZDatabase> db = platform::refCast<WZDatabase>(JVMB_QUILLA::VxDatabase::defaultDatabase());
  if (!db) return;
  // On the main thread the function only queues itself; the queued call looks up the default
  // database again and does the cache query there.
  if (platform::isMainThread()) {
    if (const Ref<platform::OperationQueue>& queue = db->backgroundActionQueue())
      queue->addOperationWithBlock([] { updateOnlineVolumeNames(); });
    return;
  }
  Ref<WZVolumeCache> cache = db->volumeCache();
  if (!cache) return;
  if (std::optional<JVMB_QUILLA::VxModelSet> online = cache->volumesOffline(false))
    for (const auto& model : *online)
      if (Ref<WZVolume> v = platform::refCast<WZVolume>(model)) v->updateName();
}

std::string WZVolume::description() const {
  // A nil or null uuid is printed as "(null)", since stringValue is meant for text.
  Value uuid = diskUuid();
  return WZModel::description() + ": name: " + (name().isNil() ? "(null)" : name().stringValue()) +
         " diskUuid: " + (uuid.isNilOrNull() ? "(null)" : uuid.stringValue()) +
         " isOffline: " + (isOffline() ? "Yes" : "No");
}

}  // namespace QZN
