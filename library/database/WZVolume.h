#pragma once
// WZVolume: one row of the volume table: a disk that holds referenced masters, with its
// name, the identity of its disk and whether it is offline. Its mount path is known only in
// memory, once a mount is matched to it.
//
// Fields follow the records' rule (WZModel.h).
//
//   if (!volume->isOffline()) ...

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "library/database/WZDisk.h"
#include "library/entities/WZVolumeEntity.h"
#include "library/model/WZModel.h"
#include "store/VxModelCollections.h"

namespace JVMB_QUILLA {
class VxRidList;
}

namespace QZN {

class WZDatabase;
class WZVolumeCache;

// The column names (WZVolumeName ...) come with the table class.
inline constexpr const char* WZVolumePath = "path";
inline constexpr const char* WZVolumeFiles = "files";
inline constexpr const char* WZVolumeInfoPathExtension = "tsvolume";
inline constexpr const char* WZVolumeAbsoluteVolumeUuid = "absolute";
inline constexpr const char* WZVolumeStatusChanged = "WZVolumeStatusChanged";

class WZVolume : public WZModel {
  QUILLAN_CLASS
 public:
  WZVolume();
  ~WZVolume() override;

  // ===== Column setters (the row loader's) ================================================

  void cacheName(Value v) { wzLockedStore(_spinlock, m_name, std::move(v)); }
  void cacheDiskUuid(Value v) { wzLockedStore(_spinlock, m_diskUuid, std::move(v)); }
  void cacheLabel(Value v) { wzLockedStore(_spinlock, m_label, std::move(v)); }
  void cacheIsOffline(bool yes) { m_isOffline.store(yes); }
  void cacheCreateDate(std::optional<platform::Date> d) { wzLockedStore(_spinlock, m_createDate, d); }
  void cacheModDate(std::optional<platform::Date> d) override { wzLockedStore(_spinlock, m_modDate, d); }
  // The mount path; nil is kept as the null marker (looked up, not found).
  void cachePath(Value path) { wzLockedStore(_spinlock, m_path, path.isNil() ? g_null : std::move(path)); }

  // ===== Readers ==========================================================================

  Value name() const { return wzLockedCopy(_spinlock, m_name); }
  // The disk-arbitration volume UUID (36 characters) or the uuid of the volume's identity
  // file; nil when the volume had neither.
  Value diskUuid() const { return wzLockedCopy(_spinlock, m_diskUuid); }
  Value label() const { return wzLockedCopy(_spinlock, m_label); }
  bool isOffline() const { return m_isOffline.load(); }
  std::optional<platform::Date> createDate() const override { return wzLockedCopy(_spinlock, m_createDate); }
  std::optional<platform::Date> modDate() const override { return wzLockedCopy(_spinlock, m_modDate); }

  // ===== Online state (in memory and in the volume cache only; nothing is written) =========

  bool isOnline() const { return !isOffline(); }
  // Stores a changed value and clears the volume cache's online and offline sets; an
  // unchanged value does nothing.
  void setIsOffline(bool offline);
  void didMountAtPath(const Value& path);
  void didUnmount();
  // Marks the volume online; the record's contents are not used.
  void updateWithInfoRecord(const Value& infoRecord);
  // Matches the volume against the mounted-volume records: by disk uuid, else by name among
  // the records without a disk uuid; the matched record leaves the array; no match: offline.
  void updateStatus(std::vector<Value>& infoRecords);
  // {"path", "name", "diskUuid", "uuid"}, each only when present.
  Value infoRecord() const;

  // ===== Paths ============================================================================

  // The mount path or nil; asks the volume cache once and remembers the answer.
  Value path();
  // Stores a different object (identity, not text) and tells the volume cache.
  void setPath(const Value& path);
  // path() joined with the relative path; nil while path() is nil.
  Value absolutePathFromRelativePath(const std::string& relativePath);

  // ===== Relations (queries of the record's database) =====================================

  // The masters whose "fileVolumeUuid" is the volume's uuid: records, model ids, uuids.
  std::optional<JVMB_QUILLA::VxModelSet> masters() const;
  Ref<JVMB_QUILLA::VxRidList> masterIds() const;
  Value masterUuids() const;
  // Every volume record of the database (nil: the default database); empty when none.
  static std::vector<Ref<WZVolume>> allVolumesFromDatabase(WZDatabase* database);

  // ===== Disk operations: no disk service here, so NO or nothing ==========================

  // The volume's disk, found on first need and kept: by the disk uuid among the manager's
  // disks, else among the mounted local volumes by file-system UUID; without a disk uuid
  // and unless `uuidOnly`, the disk mounted at path(). Nil when none.
  Ref<WZDisk> _localDiskWithUuid(bool uuidOnly);

  bool isEjectable() const { return false; }
  bool isUnmountable() const { return false; }
  bool isMountable() const { return false; }
  void mount() {}
  void unmount() {}
  void eject() {}
  void updateName() {}

  // ===== Class operations =================================================================

  // Whether a volume of the path's file-system kind may hold masters; NO when the kind
  // cannot be read.
  static bool supportedFileSystemTypeAtPathForVaultForLibraryExport(const std::string& path, bool forVault,
                                                                    bool forLibraryExport);
  static bool supportedFileSystemTypeAtPath(const std::string& path) {
    return supportedFileSystemTypeAtPathForVaultForLibraryExport(path, false, false);
  }
  // The rule over a file-system type name.
  static bool supportedFileSystemType(const std::string& typeName, bool forVault, bool forLibraryExport);
  // The first member of the collection (an array or a set) whose value for `key` equals
  // `value` (nil matches nil); nil when none.
  static Value firstObjectWithValueForKeyInCollection(const Value& value, const std::string& key,
                                                      const Value& collection);
  // The array's members less every dictionary holding an object for `key` (and every member
  // equal to one); with no key, all of them.
  static platform::ValueArray convertArrayOfDictionariesWithoutObjectForKey(const Value& array,
                                                                            const std::optional<std::string>& key);
  // Sends updateName to every online volume of the default database, off the main thread:
  // on the main thread the work goes to that database's background queue (none: nothing).
  static void updateOnlineVolumeNames();

  std::string description() const override;

 protected:
  // The volume cache of the record's database (nil without one); a seam for tests.
  virtual Ref<WZVolumeCache> volumeCache() const;

 private:
  Value m_name;
  Value m_diskUuid;
  Value m_label;  // read, not used
  std::atomic<bool> m_isOffline{false};
  std::optional<platform::Date> m_createDate;
  std::optional<platform::Date> m_modDate;
  Value m_path;        // the mount path of the volume's root; g_null: looked up and not found
  Ref<WZDisk> m_disk;  // under _spinlock; kept once found
};

}  // namespace QZN
