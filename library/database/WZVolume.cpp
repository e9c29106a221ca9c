// The volume record's online state, paths and the matching against mounted volumes.
#include "library/database/WZVolume.h"

#include "library/database/WZDatabase.h"
#include "library/model/WZVolumeCache.h"
#include "platform/MountTable.h"
#include "store/VxEntity.h"

namespace QZN {

using platform::Ref;
using platform::Value;

namespace {

Value recordValue(const Value& record, const char* key) {
  if (!record.isDictionary()) return Value();
  const auto& items = record.dictionaryValue();
  auto found = items.find(Value(std::string(key)));
  return found == items.end() ? Value() : found->second;
}

}  // namespace

Ref<WZVolumeCache> WZVolume::volumeCache() const {
  Ref<WZDatabase> db = platform::refCast<WZDatabase>(database());
  return db ? db->volumeCache() : nullptr;
}

void WZVolume::setIsOffline(bool offline) {
  if (offline == isOffline()) return;
  cacheIsOffline(offline);
  if (Ref<WZVolumeCache> cache = volumeCache()) cache->clearOnlineOfflineCache();
}

void WZVolume::didMountAtPath(const Value& path) {
  setIsOffline(false);
  setPath(path);
}

void WZVolume::didUnmount() {
  setIsOffline(true);
  setPath(Value());
}

void WZVolume::updateWithInfoRecord(const Value& infoRecord) {
  (void)infoRecord;
  setIsOffline(false);
}

void WZVolume::updateStatus(std::vector<Value>& infoRecords) {
  auto take = [&](std::vector<Value>::iterator match) {
    updateWithInfoRecord(*match);
    infoRecords.erase(match);
  };
  Value uuid = diskUuid();
  if (!uuid.isNilOrNull()) {
    for (auto it = infoRecords.begin(); it != infoRecords.end(); ++it)
      if (recordValue(*it, WZVolumeDiskUuid) == uuid) return take(it);
  }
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
  put(WZVolumePath, wzLockedCopy(_spinlock, m_path));
  put(WZVolumeName, name());
  put(WZVolumeDiskUuid, diskUuid());
  put(JVMB_QUILLA::VxUuid, uuid());
  return Value::dictionary(std::move(items));
}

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
  Value stored = wzLockedCopy(_spinlock, m_path);
  // Values hold no identity of their own: an equal path counts as the same object.
  if ((stored.isNull() && path.isNil()) || stored == path) return;
  cachePath(path);
  if (Ref<WZVolumeCache> cache = volumeCache())
    cache->setVolumePathForUuid(path.isNil() ? std::nullopt : std::optional<std::string>(path.stringValue()),
                                uuid().stringValue());
}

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

bool WZVolume::supportedFileSystemType(const std::string& typeName, bool forVault, bool forLibraryExport) {
  if (typeName == "msdos" || typeName == "vfat" || typeName == "fat") return false;
  if (typeName == "nfs" || typeName == "nfs4") return forVault || forLibraryExport;
  if (typeName == "smbfs" || typeName == "cifs" || typeName == "smb3") return forVault;
  return true;
}

bool WZVolume::supportedFileSystemTypeAtPathForVaultForLibraryExport(const std::string& path, bool forVault,
                                                                     bool forLibraryExport) {
  platform::MountTable table = platform::MountTable::current();
  const platform::MountTable::Mount* mount = table.mountForPath(path);
  if (!mount) return false;
  return supportedFileSystemType(mount->fsType, forVault, forLibraryExport);
}

std::string WZVolume::description() const {
  Value uuid = diskUuid();
  return WZModel::description() + ": name: " + (name().isNil() ? "(null)" : name().stringValue()) +
         " diskUuid: " + (uuid.isNilOrNull() ? "(null)" : uuid.stringValue()) +
         " isOffline: " + (isOffline() ? "Yes" : "No");
}

}  // namespace QZN
