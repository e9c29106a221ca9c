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
#include <string>
#include <vector>

#include "library/model/WZCustomSortOrder.h"
#include "library/model/WZModel.h"
#include "platform/Locks.h"
#include "platform/ThreadAnnotations.h"
#include "sql/VxLockedDictionary.h"
#include "store/VxModelCollections.h"
#include "store/VxRidList.h"

namespace QZN {

class WZFolder;

// The fixed uuids of the built-in albums.
inline constexpr const char* WZAllPhotosAlbumName = "allPhotosAlbum";
inline constexpr const char* WZAllPlacedPhotosAlbumName = "allPlacedPhotosAlbum";
inline constexpr const char* WZFlaggedAlbumName = "flaggedAlbum";
inline constexpr const char* WZTrashAlbumName = "trashAlbum";
inline constexpr const char* WZFiveStarAlbumName = "fiveStarAlbum";
inline constexpr const char* WZOneStarAlbumName = "oneStarAlbum";
inline constexpr const char* WZRejectedAlbumName = "rejectedAlbum";
inline constexpr const char* WZVideosOnlyAlbumName = "videosOnlyAlbum";
inline constexpr const char* WZInTheLastWeekAlbumName = "inTheLastWeekAlbum";
inline constexpr const char* WZInTheLastMonthAlbumName = "inTheLastMonthAlbum";
inline constexpr const char* WZEventFilterBarAlbumName = "eventFilterBarAlbum";
inline constexpr const char* WZLastNMonthsAlbumName = "lastNMonthsAlbum";
inline constexpr const char* WZLastImportAlbumName = "lastImportAlbum";
inline constexpr const char* WZPeopleAlbumName = "peopleAlbum";
inline constexpr const char* WZPeopleFilterBarAlbumName = "peopleFilterBarAlbum";
inline constexpr const char* WZPlacesFilterBarAlbumName = "placesFilterBarAlbum";
inline constexpr const char* WZRotationAlbumName = "rotationAlbum";

class WZAlbum : public WZModel, public WZCustomSortOrderObserver {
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

  // ===== Derived tests and relations ======================================================

  bool isImplicitSmartAlbum() const { return albumSubclass() == 1; }
  bool isUserSmartAlbum() const { return albumSubclass() == 2; }
  bool isSmartAlbum() const { return albumSubclass() == 1 || albumSubclass() == 2; }
  bool isManualAlbum() const { return albumSubclass() == 3; }
  bool isPublished() const { return albumType() == 7; }
  bool isSlideshow() const { return albumType() == 8; }
  // Magic and lying in the library folder of its database.
  bool isBuiltinSmartAlbum() const;
  // The folder of folderUuid in the album's database.
  Ref<WZFolder> folder() const;
  bool isDescendantOfFolder(const WZFolder* folder) const;
  // An implicit album: its folder's display name; a magic album: the localized text of its
  // name; else the name.
  Value displayName() const;
  Value fileSystemSafeName() const;
  std::string description() const override;
  // In the trash, or lying in the trash folder.
  bool shouldShowTrash() const;
  Ref<WZAlbum> albumNotInTrash() const;
  // The sort key path is exactly "custom.default".
  bool isCustomSorted() const;
  std::vector<std::string> supportedFileTypes() const;
  // Nil in the trash; else the folder's.
  Ref<WZFolder> newProjectForImportWithName(const Value& name) const;
  Ref<WZFolder> folderForImport() const;
  Ref<WZFolder> projectForImport() const;

  // The file types an album of the type (and service) may hold, and the others.
  static std::vector<std::string> supportedFileTypesForAlbumTypeServiceName(int32_t albumType,
                                                                            const Value& serviceName);
  static std::vector<std::string> excludedFileTypesForAlbumTypeServiceName(int32_t albumType, const Value& serviceName);
  // New sets of the built-in albums' uuids.
  static platform::ValueSet builtinSmartAlbumUuids();
  static platform::ValueSet builtinAlbumUuids();

  // ===== Manual order and observers =======================================================

  // The album's manual order (purpose "default"), made on first use; marks the album
  // recently used.
  Ref<WZCustomSortOrder> customSortOrder();
  // Drops the manual order of a persisted album and keeps the album cached (NO).
  bool flushModel() override;
  // Adds an observer once (nil and objects that observe nothing are ignored); not retained:
  // an observer removes itself before it goes. Marks the album recently used.
  void addChangeObserver(platform::Object* observer);
  void removeChangeObserver(platform::Object* observer);
  void observeChangeToObjectForKeyPath(const Value&, const std::string&) override {}

  // ===== View data ========================================================================

  using ViewDictionary = JVMB_QUILLA::VxLockedDictionary<Value, Value>;
  // The decoded view data, an empty dictionary when there is none or it does not decode.
  Ref<ViewDictionary> viewStorageDictionary();
  Value valueForKeyForIdentifier(const Value& key, const Value& identifier);
  Value valueForKeyForIdentifierForSubIdentifier(const Value& key, const Value& identifier, const Value& subIdentifier);
  // Stores (nil: removes) the value and marks the view data dirty; nothing for a nil
  // identifier.
  void setValueForKeyForIdentifier(const Value& value, const Value& key, const Value& identifier);
  // Stores a value (nil stores nothing) and marks the view data dirty; nothing when an
  // identifier is nil.
  void setValueForKeyForIdentifierForSubIdentifier(const Value& value, const Value& key, const Value& identifier,
                                                   const Value& subIdentifier);
  void viewStorageDictionaryLock() ACQUIRE(m_viewStorageDictLock);
  void viewStorageDictionaryUnlock() RELEASE(m_viewStorageDictLock);
  // A deep copy of the view data; on the main thread WZAlbumViewDictionarySaveNotification
  // (WZDatabaseComponent.h) is posted first.
  Ref<ViewDictionary> viewStorageDictionaryCpy();
  // Dictionaries, arrays and sets (plain or locked) become new locked collections of
  // copied members, nil copies left out; anything else is answered as it is.
  static Value deepCpyMutableContainers(const Value& object);
  static Value deepCopyMutableContainers(const Value& object) { return deepCpyMutableContainers(object); }
  // Drops the sort, stack-pick and expanded-state entries, and entries left empty.
  static void cleanViewDictionary(ViewDictionary& dictionary);
  // The dictionary a keyed archive (or, for bytes that are no archive, a property list)
  // holds; nil with a console line for anything else.
  static Ref<ViewDictionary> mutableDictionaryWithData(const Value& data);
  static Ref<ViewDictionary> mutableDictionaryWithPropertyListData(const Value& data);
  // The dictionary as a binary property list; nil with a console line when it cannot be.
  static Value dataWithDictionary(const Ref<ViewDictionary>& dictionary);

  // ===== Lookups (a nil database: the class's default) ====================================

  static std::optional<JVMB_QUILLA::VxModelSet> albumsOfTypeServiceName(int32_t albumType, const Value& serviceName);
  // 0: all albums; 1 to 3: of that subclass; nil otherwise.
  static std::optional<JVMB_QUILLA::VxModelSet> albumsOfSubclass(int64_t subclass);
  // The albums of the subclass (0: any, 1 to 3) in the folder and every folder below it; nil
  // for a nil folder, no folder uuids, or another subclass.
  static std::optional<JVMB_QUILLA::VxModelSet> albumsOfSubclassInFolder(int64_t subclass, const WZFolder* folder);
  static std::optional<JVMB_QUILLA::VxModelSet> albumsForFolder(const WZFolder* folder);
  static std::optional<JVMB_QUILLA::VxModelSet> manualAlbumsForFolder(const WZFolder* folder);
  static std::optional<JVMB_QUILLA::VxModelSet> smartAlbumsForFolder(const WZFolder* folder);
  static std::optional<JVMB_QUILLA::VxModelSet> albumsForFolderUuidFromDatabase(const Value& folderUuid,
                                                                                JVMB_QUILLA::VxDatabase* database);
  static std::optional<JVMB_QUILLA::VxModelSet> albumsWithTypeInFolder(int32_t albumType, const WZFolder* folder);
  static Ref<WZAlbum> albumWithNameInFolder(const Value& name, const WZFolder* folder);
  static std::optional<JVMB_QUILLA::VxModelSet> allAlbumsFromDatabase(JVMB_QUILLA::VxDatabase* database);
  static Ref<WZAlbum> allPhotosAlbumFromDatabase(JVMB_QUILLA::VxDatabase* database);
  static Ref<WZAlbum> allPlacedPhotosAlbumFromDatabase(JVMB_QUILLA::VxDatabase* database);
  static Ref<WZAlbum> flaggedAlbumFromDatabase(JVMB_QUILLA::VxDatabase* database);
  // The "trashAlbum" record, else (on an open database) the trash folder's implicit album.
  static Ref<WZAlbum> trashAlbumFromDatabase(JVMB_QUILLA::VxDatabase* database);

  // ===== Content ==========================================================================

  // The stored user query and filter (query-layer objects), read once; nil when there is
  // none or no query layer is installed.
  Ref<platform::Object> userQuery() const;
  Ref<platform::Object> filter() const;
  // YES when the user query shows stack picks only, else the filter's answer; NO for none.
  virtual bool stackPicksOnly() const;
  // The folder the album searches: its query folder, else (not manual) its own folder.
  Ref<WZFolder> queryFolder() const;
  // The uuids of the folders on or below the query folder, for album types 1 and 3 only.
  Value projectUuidsInAlbumSearchArea() const;
  // The versions the album may choose from (nil: the whole library), less the trash.
  Ref<JVMB_QUILLA::VxRidList> versionIdsInAlbumSearchArea() const;
  void cacheSearchArea();
  void uncacheSearchArea();
  // The versions the album shows, limited to `ids` when given (nil for a named smart
  // album without enabled criteria).
  Ref<JVMB_QUILLA::VxRidList> versionIdsViaSqlRestrictedToIds(const JVMB_QUILLA::VxRidList* ids) const;
  // The versions the album holds: a manual album's members, else what its filter selects.
  Ref<JVMB_QUILLA::VxRidList> versionIdList() const;
  Value versionIds() const;
  Value versionUuids() const;
  std::optional<JVMB_QUILLA::VxModelSet> versions() const;
  Ref<JVMB_QUILLA::VxRidList> selectedVersionIds();
  // The stored count (nil for a NULL column), as loaded; versionCountAsNumber computes.
  Value cachedVersionCountAsNumber() const { return wzLockedCopy(_spinlock, m_versionCount); }
  Value versionCountAsNumber();
  uint64_t versionCount() { return versionCountAsNumber().unsignedLongLongValue(); }
  bool suppliesVersionCount() const;
  // The earliest and latest image date of the album's visible versions, computed once
  // (missing ends: the creation date).
  std::optional<WZImageDateRange> imageDateRange();
  bool hasImageDateRange() const { return wzLockedCopy(_spinlock, m_imageDateRange).has_value(); }
  void setImageDateRange(std::optional<WZImageDateRange> range) {
    wzLockedStore(_spinlock, m_imageDateRange, std::move(range));
  }
  void clearImageDateRange() { setImageDateRange(std::nullopt); }
  static void prefetchImageDateRanges(const JVMB_QUILLA::VxModelCollection& albums);
  // Values in use over the search area (the whole library when it is nil).
  platform::ValueSet keywordsInUse() const;
  Value importGroupsInUse() const;
  Value imageDatesInUse() const;
  Value colorLabelIndexesInUse() const;
  bool hasNonLibraryPhotos() const;
  // Disables the all-photos album's filter: each enabled subquery, then its stack picks.
  static void resetAllPhotosAlbumFilterFromDatabase(JVMB_QUILLA::VxDatabase* database);
  // Membership forwarders.
  static Value manualAlbumIdsContainingAnyOfVersionIdsFromDatabase(const Value& versionIds, WZDatabase* database);
  static Ref<JVMB_QUILLA::VxRidList> filterVersionIdsUsingAlbumIdsFromDatabase(const JVMB_QUILLA::VxRidList* ids,
                                                                               const Value& albumIds,
                                                                               WZDatabase* database);
  // A tree of locked dictionaries, arrays and sets as plain values.
  static Value plainValueOfContainers(const Value& v);

  // ===== Writers that change nothing here ================================================

  // Sent by the library database to every cached album before a save; the library is
  // read, so there is nothing to store.
  void storeViewStorageDictionary() {}
  void cacheFilterData(const Value&) {}
  void cacheQueryData(const Value&) {}
  void cacheViewData(const Value&) {}
  bool isMissing() const { return false; }
  Value allPlacesForContainer() const { return Value(); }

 private:
  Value m_albumType;      // a number, nil for a NULL column
  Value m_albumSubclass;  // a number, nil for a NULL column
  Value m_name;           // a localisation key for magic albums
  // The decoded query and filter data: nil while not read, g_null when there is none, else
  // the decoded query object.
  mutable Value m_userQuery;
  mutable Value m_filter;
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
  // The decoded view data (made on first use) and the recursive lock of its nested edits.
  platform::RecursiveLock m_viewStorageDictLock;
  Ref<ViewDictionary> m_viewStorageDictionary;  // replaced under the spin lock
  Ref<JVMB_QUILLA::VxRidList> m_selectedVersionIds;
  std::optional<platform::Date> m_createDate;
  Ref<WZCustomSortOrder> m_customSortOrder;  // made on first use, under the spin lock
  mutable platform::Mutex m_observersLock;
  std::vector<platform::Object*> m_observers GUARDED_BY(m_observersLock);  // not retained
  Value m_themeName;
  Value m_projectUuidsInSeachArea;  // a set of uuid texts, once computed
  Ref<JVMB_QUILLA::VxRidList> m_versionIdsInSearchArea;
  std::optional<WZImageDateRange> m_imageDateRange;
};

}  // namespace QZN
