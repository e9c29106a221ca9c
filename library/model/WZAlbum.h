#pragma once
// WZAlbum: one row of the album table: an implicit album of a folder or project, a smart
// album defined by a stored query, or a manual album whose members the membership table
// lists; its album type says what the application made of it.
//
// Fields follow the records' rule (WZModel.h): read and replaced under the model's spin
// lock; the BOOL columns are bits of the album's own flag word.
//
//   int32_t subclass = album->albumSubclass();   // 1 implicit, 2 smart, 3 manual

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "library/model/WZModel.h"
#include "platform/Locks.h"
#include "sql/VxLockedDictionary.h"
#include "store/VxRidList.h"

namespace QZN {

class WZCustomSortOrder;
class WZFolder;

class WZAlbum : public WZModel {
  QUILLAN_CLASS
 public:
  // Bits of the album's flag word.
  static constexpr uint32_t kFavoriteFlag = 0x1;
  static constexpr uint32_t kInTrashFlag = 0x2;
  static constexpr uint32_t kHiddenFlag = 0x4;
  static constexpr uint32_t kMagicFlag = 0x8;  // built in: the name is a localisation key
  static constexpr uint32_t kSortAscendingFlag = 0x10;
  static constexpr uint32_t kCustomSortAvailableFlag = 0x20;
  static constexpr uint32_t kPublishSyncNeededFlag = 0x40;
  static constexpr uint32_t kNeedsVersionCountUpdateFlag = 0x1000;  // nothing sets it

  WZAlbum();
  ~WZAlbum() override;

  // ===== Column setters (the row loader's) ================================================

  // The codes are kept as numbers made from the 32-bit value.
  void cacheAlbumType(int32_t type) { wzLockedStore(_spinlock, m_albumType, Value(type)); }
  void cacheAlbumSubclass(int32_t subclass) { wzLockedStore(_spinlock, m_albumSubclass, Value(subclass)); }
  void cacheName(Value v) { wzLockedStore(_spinlock, m_name, std::move(v)); }
  void cacheServiceName(Value v) { wzLockedStore(_spinlock, m_serviceName, std::move(v)); }
  void cacheServiceAccountName(Value v) { wzLockedStore(_spinlock, m_serviceAccountName, std::move(v)); }
  void cacheServiceFullName(Value v) { wzLockedStore(_spinlock, m_serviceFullName, std::move(v)); }
  void cacheFolderUuid(Value v) { wzLockedStore(_spinlock, m_folderUuid, std::move(v)); }
  void cacheQueryFolderUuid(Value v) { wzLockedStore(_spinlock, m_queryFolderUuid, std::move(v)); }
  void cachePosterVersionUuid(Value v) { wzLockedStore(_spinlock, m_posterVersionUuid, std::move(v)); }
  void cacheSelectedTrackPathUuid(Value v) { wzLockedStore(_spinlock, m_selectedTrackPathUuid, std::move(v)); }
  void cacheSortKeyPath(Value v) { wzLockedStore(_spinlock, m_sortKeyPath, std::move(v)); }
  void cacheCreateDate(std::optional<platform::Date> d) { wzLockedStore(_spinlock, m_createDate, d); }
  void cacheVersionCountAsNumber(Value v) { wzLockedStore(_spinlock, m_versionCount, std::move(v)); }
  void cacheVersionCount(uint64_t count) { cacheVersionCountAsNumber(Value(count)); }
  // Keeps the label's 32-bit value.
  void cacheColorLabelIndex(const Value& v) { wzLockedStore(_spinlock, m_colorLabelIndex, v.intValue()); }
  void cacheSelectedVersionIds(Ref<JVMB_QUILLA::VxRidList> ids) {
    wzLockedStore(_spinlock, m_selectedVersionIds, std::move(ids));
  }
  void cacheIsFavorite(bool yes) { m_albumFlags.set(_spinlock, yes, kFavoriteFlag); }
  void cacheIsInTrash(bool yes) { m_albumFlags.set(_spinlock, yes, kInTrashFlag); }
  void cacheIsHidden(bool yes) { m_albumFlags.set(_spinlock, yes, kHiddenFlag); }
  void cacheIsMagic(bool yes) { m_albumFlags.set(_spinlock, yes, kMagicFlag); }
  void cacheSortAscending(bool yes) { m_albumFlags.set(_spinlock, yes, kSortAscendingFlag); }
  void cacheCustomSortAvailable(bool yes) { m_albumFlags.set(_spinlock, yes, kCustomSortAvailableFlag); }
  void cachePublishSyncNeeded(bool yes) { m_albumFlags.set(_spinlock, yes, kPublishSyncNeededFlag); }

  // ===== Readers ==========================================================================

  // The codes' integer values (0 for a NULL column) and the numbers themselves.
  int32_t albumType() const { return albumTypeAsNumber().intValue(); }
  int32_t albumSubclass() const { return albumSubclassAsNumber().intValue(); }
  Value albumTypeAsNumber() const { return wzLockedCopy(_spinlock, m_albumType); }
  Value albumSubclassAsNumber() const { return wzLockedCopy(_spinlock, m_albumSubclass); }
  Value name() const { return wzLockedCopy(_spinlock, m_name); }
  Value serviceName() const { return wzLockedCopy(_spinlock, m_serviceName); }
  Value serviceAccountName() const { return wzLockedCopy(_spinlock, m_serviceAccountName); }
  Value serviceFullName() const { return wzLockedCopy(_spinlock, m_serviceFullName); }
  Value folderUuid() const { return wzLockedCopy(_spinlock, m_folderUuid); }
  Value queryFolderUuid() const { return wzLockedCopy(_spinlock, m_queryFolderUuid); }
  Value posterVersionUuid() const { return wzLockedCopy(_spinlock, m_posterVersionUuid); }
  Value selectedTrackPathUuid() const { return wzLockedCopy(_spinlock, m_selectedTrackPathUuid); }
  Value sortKeyPath() const { return wzLockedCopy(_spinlock, m_sortKeyPath); }
  std::optional<platform::Date> createDate() const override { return wzLockedCopy(_spinlock, m_createDate); }
  Value versionCountAsNumber() const { return wzLockedCopy(_spinlock, m_versionCount); }
  // The label as a number.
  Value colorLabelIndex() const { return Value(wzLockedCopy(_spinlock, m_colorLabelIndex)); }
  Value themeName() const { return wzLockedCopy(_spinlock, m_themeName); }
  void setThemeName(Value name) { wzLockedStore(_spinlock, m_themeName, std::move(name)); }
  uint64_t sortSequenceNumber() const { return m_sortSequenceNumber; }  // never set: 0
  bool viewStorageDictionaryIsDirty() const { return m_viewStorageDictionaryIsDirty.load(); }
  void setViewStorageDictionaryIsDirty(bool dirty) { m_viewStorageDictionaryIsDirty.store(dirty); }
  bool isFavorite() const { return m_albumFlags.test(kFavoriteFlag); }
  bool isInTrash() const { return m_albumFlags.test(kInTrashFlag); }
  bool isHidden() const { return m_albumFlags.test(kHiddenFlag); }
  bool isMagic() const { return m_albumFlags.test(kMagicFlag); }
  bool sortAscending() const { return m_albumFlags.test(kSortAscendingFlag); }
  bool customSortAvailable() const { return m_albumFlags.test(kCustomSortAvailableFlag); }
  bool publishSyncNeeded() const { return m_albumFlags.test(kPublishSyncNeededFlag); }
  bool needsVersionCountUpdate() const { return m_albumFlags.test(kNeedsVersionCountUpdateFlag); }
  uint32_t albumFlags() const { return m_albumFlags.word(); }

  // ===== Names and place ==================================================================

  // The name shown: an implicit album's folder's; a magic album's localized name (the name
  // itself when it has no text); else the name.
  Value displayName() const;
  // The folder the album is in; nil when none.
  Ref<WZFolder> folder() const;
  // A magic album directly in the library folder.
  bool isBuiltinSmartAlbum() const;

  // ===== Sorting ==========================================================================

  // YES when the sort key path is exactly "custom.default".
  bool isCustomSorted() const;
  // The album's manual order (purpose "default"), made on first use.
  Ref<WZCustomSortOrder> customSortOrder();

  // ===== Content ==========================================================================

  // YES when the album shows only the pick of each stack.
  virtual bool stackPicksOnly() const;
  // The ids of the versions the album shows, limited to `ids` (nil: not limited).
  Ref<JVMB_QUILLA::VxRidList> versionIdsViaSqlRestrictedToIds(const JVMB_QUILLA::VxRidList* ids);
  // The albums of the subclass (0: any, 1 to 3) in the folder and every folder below it; nil
  // for a nil folder, no folder uuids, or another subclass.
  static std::optional<JVMB_QUILLA::VxModelSet> albumsOfSubclassInFolder(int64_t, WZFolder*) {
    return std::nullopt;  // TODO(albums): album queries
  }
  // The ids of the versions the album holds.
  Ref<JVMB_QUILLA::VxRidList> versionIdList() { return nullptr; }  // TODO(album content): the album's versions

  // ===== Writers that change nothing here ================================================

  // Sent by the library database to every cached album before a save; the library is
  // read, so there is nothing to store.
  void storeViewStorageDictionary() {}

 private:
  Value m_albumType;      // a number, nil for a NULL column
  Value m_albumSubclass;  // a number, nil for a NULL column
  Value m_name;           // a localisation key for magic albums
  // The decoded query and filter data: nil while not read, g_null when there is none, else
  // the decoded query object.
  Value m_userQuery;
  Value m_filter;
  Value m_folderUuid;
  Value m_queryFolderUuid;
  Value m_posterVersionUuid;
  Value m_selectedTrackPathUuid;
  Value m_serviceName;
  Value m_serviceAccountName;
  Value m_serviceFullName;
  int32_t m_colorLabelIndex = 0;
  Value m_versionCount;
  Value m_sortKeyPath;  // "custom.default" means the manual order
  uint64_t m_sortSequenceNumber = 0;
  WZFlagWord m_albumFlags;
  std::atomic<bool> m_viewStorageDictionaryIsDirty{false};
  // The decoded view data and the recursive lock of its nested edits, both made on first use.
  std::unique_ptr<platform::RecursiveLock> m_viewStorageDictLock;
  Ref<JVMB_QUILLA::VxLockedDictionary<Value, Value>> m_viewStorageDictionary;
  Ref<JVMB_QUILLA::VxRidList> m_selectedVersionIds;
  std::optional<platform::Date> m_createDate;
  std::vector<platform::Object*> m_observers;  // not retained
  Value m_themeName;
  Value m_projectUuidsInSeachArea;  // a set of uuid texts, once computed
  Ref<JVMB_QUILLA::VxRidList> m_versionIdsInSearchArea;
};

}  // namespace QZN
