#pragma once
// WZFolder: one row of the folder table: a plain folder, a project (shown as an event) or a
// project subfolder, with its place in the folder tree (its folder path: the model ids of
// the folders from the top down, joined by "/").
//
// Fields follow the records' rule (WZModel.h): read and replaced under the model's spin
// lock; the BOOL columns are bits of the folder's own flag word.
//
//   bool below = child->folderPath().text().starts_with(parent->folderPath().text());

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "library/model/WZCustomSortOrder.h"
#include "library/model/WZModel.h"
#include "platform/Locks.h"
#include "sql/VxKeyPathSplitter.h"
#include "sql/VxLockedSet.h"
#include "store/VxModelCollections.h"

namespace QZN {

// The fixed uuids of the built-in folders.
inline constexpr const char* WZFolderLibraryFolderFixedUuid = "LibraryFolder";
inline constexpr const char* WZFolderAllProjectsItemFixedUuid = "AllProjectsItem";
inline constexpr const char* WZFolderTrashFolderFixedUuid = "TrashFolder";
inline constexpr const char* WZFolderBuiltinSmartAlbumsFixedUuid = "BuiltinSmartAlbums";
inline constexpr const char* WZFolderVaultsFixedUuid = "Vaults";
// The name prefix of a publishing service's folders.
inline constexpr const char* WZPublishServicePrefix = "QZHPublishService";
// A project folder's info file, shown and hidden.
inline constexpr const char* WZFolderInfoFileName = "Info.tsfolder";
inline constexpr const char* WZFolderInvisibleInfoFileName = ".Info.tsfolder";

class WZAlbum;

class WZFolder : public WZModel, public WZCustomSortOrderObserver {
  QUILLAN_CLASS
 public:
  // Bits of the folder's flag word.
  static constexpr uint32_t kFavoriteFlag = 0x1;
  static constexpr uint32_t kInTrashFlag = 0x2;
  static constexpr uint32_t kHiddenFlag = 0x4;
  static constexpr uint32_t kMagicFlag = 0x8;  // built in: the name may be a localisation key
  static constexpr uint32_t kSortAscendingFlag = 0x10;
  static constexpr uint32_t kExpandedFlag = 0x20;
  static constexpr uint32_t kAutoGeneratePreviewsFlag = 0x40;
  static constexpr uint32_t kNeedsVersionCountUpdateFlag = 0x1000;  // nothing sets it

  WZFolder();
  ~WZFolder() override;

  // ===== Column setters (the row loader's) ================================================

  void cacheFolderType(int32_t type) { wzLockedStore(_spinlock, m_folderType, type); }
  void cacheName(Value v) { wzLockedStore(_spinlock, m_name, std::move(v)); }
  void cacheParentFolderUuid(Value v) { wzLockedStore(_spinlock, m_parentFolderUuid, std::move(v)); }
  void cacheImplicitAlbumUuid(Value v) { wzLockedStore(_spinlock, m_implicitAlbumUuid, std::move(v)); }
  void cachePosterVersionUuid(Value v) { wzLockedStore(_spinlock, m_posterVersionUuid, std::move(v)); }
  void cacheSortKeyPath(Value v) { wzLockedStore(_spinlock, m_sortKeyPath, std::move(v)); }
  void cacheCreateDate(std::optional<platform::Date> d) { wzLockedStore(_spinlock, m_createDate, d); }
  void cacheVersionCountAsNumber(Value v) { wzLockedStore(_spinlock, m_versionCount, std::move(v)); }
  void cacheVersionCount(uint64_t count) { cacheVersionCountAsNumber(Value(count)); }
  // Also drops the location text computed from the old path, in the same locked stretch.
  void cacheFolderPath(Value path);
  // Keeps the label's 32-bit value.
  void cacheColorLabelIndex(const Value& v) { wzLockedStore(_spinlock, m_colorLabelIndex, v.intValue()); }
  void cacheIsFavorite(bool yes) { m_folderFlags.set(_spinlock, yes, kFavoriteFlag); }
  void cacheIsInTrash(bool yes) { m_folderFlags.set(_spinlock, yes, kInTrashFlag); }
  void cacheIsHidden(bool yes) { m_folderFlags.set(_spinlock, yes, kHiddenFlag); }
  void cacheIsMagic(bool yes) { m_folderFlags.set(_spinlock, yes, kMagicFlag); }
  void cacheSortAscending(bool yes) { m_folderFlags.set(_spinlock, yes, kSortAscendingFlag); }
  void cacheIsExpanded(bool yes) { m_folderFlags.set(_spinlock, yes, kExpandedFlag); }
  void cacheAutomaticallyGenerateFullSizePreviews(bool yes) {
    m_folderFlags.set(_spinlock, yes, kAutoGeneratePreviewsFlag);
  }

  // ===== Readers ==========================================================================

  int32_t folderType() const { return wzLockedCopy(_spinlock, m_folderType); }  // 1, 2 or 3
  Value name() const { return wzLockedCopy(_spinlock, m_name); }
  Value parentFolderUuid() const { return wzLockedCopy(_spinlock, m_parentFolderUuid); }
  Value folderPath() const { return wzLockedCopy(_spinlock, m_folderPath); }
  Value implicitAlbumUuid() const { return wzLockedCopy(_spinlock, m_implicitAlbumUuid); }
  Value posterVersionUuid() const { return wzLockedCopy(_spinlock, m_posterVersionUuid); }
  Value sortKeyPath() const { return wzLockedCopy(_spinlock, m_sortKeyPath); }
  std::optional<platform::Date> createDate() const override { return wzLockedCopy(_spinlock, m_createDate); }
  // The stored count as loaded (nil for a NULL column); versionCountAsNumber counts when
  // there is none.
  Value cachedVersionCountAsNumber() const { return wzLockedCopy(_spinlock, m_versionCount); }
  // The label as a number.
  Value colorLabelIndex() const { return Value(wzLockedCopy(_spinlock, m_colorLabelIndex)); }
  bool isFavorite() const { return m_folderFlags.test(kFavoriteFlag); }
  bool isInTrash() const { return m_folderFlags.test(kInTrashFlag); }
  bool isHidden() const { return m_folderFlags.test(kHiddenFlag); }
  bool isMagic() const { return m_folderFlags.test(kMagicFlag); }
  bool sortAscending() const { return m_folderFlags.test(kSortAscendingFlag); }
  bool isExpanded() const { return m_folderFlags.test(kExpandedFlag); }
  bool automaticallyGenerateFullSizePreviews() const { return m_folderFlags.test(kAutoGeneratePreviewsFlag); }
  bool needsVersionCountUpdate() const { return m_folderFlags.test(kNeedsVersionCountUpdateFlag); }
  uint32_t folderFlags() const { return m_folderFlags.word(); }

  // ===== Derived tests and relations ======================================================

  bool isProject() const { return folderType() == 2; }
  bool isProjectSubfolder() const { return folderType() == 3; }
  // The type a new subfolder gets: 3 below a project or project subfolder, else 1.
  int32_t subfolderType() const { return folderType() == 2 || folderType() == 3 ? 3 : 1; }
  // Self for a project, the project above a project subfolder, else nil; a parent cycle
  // ends the walk with nil.
  Ref<WZFolder> project() const;
  // The folder of parentFolderUuid in the folder's database.
  Ref<WZFolder> parentFolder() const;
  Ref<WZFolder> parent() const { return parentFolder(); }
  // The parent, its parent and so on, until a lookup fails or repeats.
  JVMB_QUILLA::VxModelSet allAncestorFolders() const;
  // Whether this folder's path begins with `folder`'s (YES for the folder itself); NO for
  // nil or a folder without a path.
  bool isDescendantOfFolder(const WZFolder* folder) const;
  bool isBuiltinSmartAlbumFolder() const;
  bool inBuiltinSmartAlbumFolder() const;
  // Whether the name begins with WZPublishServicePrefix.
  bool isPublished() const;
  Ref<WZFolder> folderNotInTrash() const;
  Ref<WZAlbum> implicitAlbum() const;
  // Nil for a nil name, else the album of that name in this folder.
  Ref<WZAlbum> albumWithName(const Value& name) const;
  Value allPlacesForContainer() const { return Value(); }  // the implicit album has none
  Value fileSystemSafeName() const;
  std::string description() const override;
  static std::string pathExtension() { return ""; }

  // ===== Tree and list queries (a nil database: the class's default) ======================

  // The child folders; read once, then served from the folder's cache.
  std::optional<JVMB_QUILLA::VxModelSet> directChildFolders();
  // The child folders of the types (a set of numbers); nil for an empty set, all children
  // for nil.
  std::optional<JVMB_QUILLA::VxModelSet> directSubfoldersOfFolderTypes(const Value& types);
  // Whether the folder or one below it is a project; NO for a folder without a path.
  bool containsAnyProject() const;
  // The albums lying directly in the folder, trash included; read once, then cached.
  std::optional<JVMB_QUILLA::VxModelSet> albums();

  static std::optional<JVMB_QUILLA::VxModelSet> foldersFromDatabaseWithFolderType(JVMB_QUILLA::VxDatabase* database,
                                                                                  int32_t folderType);
  static std::optional<JVMB_QUILLA::VxModelSet> foldersWithFolderType(int32_t folderType) {
    return foldersFromDatabaseWithFolderType(nullptr, folderType);
  }
  static std::optional<JVMB_QUILLA::VxModelSet> allFoldersFromDatabase(JVMB_QUILLA::VxDatabase* database);
  static std::optional<JVMB_QUILLA::VxModelSet> allFolders() { return allFoldersFromDatabase(nullptr); }
  static Ref<WZFolder> folderWithNameInFolder(const Value& name, const WZFolder* parent);
  static Ref<WZFolder> magicFolderWithNameForDatabase(const Value& name, JVMB_QUILLA::VxDatabase* database);
  // The folders at or below the path (its text matched literally as a prefix); nil for a
  // nil path. With types: only those (nil also for no types).
  static Value folderUuidsForFolderPathFromDatabase(const Value& path, JVMB_QUILLA::VxDatabase* database);
  static Value folderUuidsForFolderPathFolderTypesFromDatabase(const Value& path, const Value& types,
                                                               JVMB_QUILLA::VxDatabase* database);
  static std::optional<JVMB_QUILLA::VxModelSet> foldersForFolderPathFromDatabase(const Value& path,
                                                                                 JVMB_QUILLA::VxDatabase* database);
  static std::optional<JVMB_QUILLA::VxModelSet> foldersForFolderPathFolderTypesFromDatabase(
      const Value& path, const Value& types, JVMB_QUILLA::VxDatabase* database);
  // The folder and all below it.
  static Value folderUuidsForFolder(const WZFolder* folder);
  static std::optional<JVMB_QUILLA::VxModelSet> foldersForFolder(const WZFolder* folder);
  // The uuids of the children of the parents; nil for none given.
  static Value folderUuidsForParentUuidsFromDatabase(const Value& parentUuids, JVMB_QUILLA::VxDatabase* database);
  // Adds the uuids of every folder below (above) the given ones, level by level, until a
  // level brings nothing new.
  static void expandSetToIncludeAllChildrenFolderUuidsFromDatabase(platform::ValueSet& uuids,
                                                                   JVMB_QUILLA::VxDatabase* database);
  static void expandSetToIncludeAllParentFolderUuidsFromDatabase(platform::ValueSet& uuids,
                                                                 JVMB_QUILLA::VxDatabase* database);

  // ===== Built-in folders =================================================================

  static Ref<WZFolder> libraryFolderInDatabase(JVMB_QUILLA::VxDatabase* database);
  static Ref<WZFolder> libraryFolder() { return libraryFolderInDatabase(nullptr); }
  static Ref<WZFolder> allProjectsFolderForDatabase(JVMB_QUILLA::VxDatabase* database);
  static Ref<WZFolder> trashFolderForDatabase(JVMB_QUILLA::VxDatabase* database);
  // A lookup only: nothing is made whatever `createIfMissing` says.
  static Ref<WZFolder> builtinSmartAlbumsFolderForDatabaseCreateIfMissing(JVMB_QUILLA::VxDatabase* database,
                                                                          bool createIfMissing);
  static Value allProjectsItemUuid() { return Value(WZFolderAllProjectsItemFixedUuid); }
  // A new set of the five fixed uuids.
  static platform::ValueSet builtinFolderUuids();

  // ===== Children and their order =========================================================

  // The children shown under the folder, in its manual order; nil when there are none.
  // In the photo application's own library the hidden flag is ignored.
  std::optional<JVMB_QUILLA::VxModelArray> arrangedChildren();
  std::optional<JVMB_QUILLA::VxModelArray> arrangedChildrenIgnoringHiddenFlag(bool ignoreHidden);
  std::optional<JVMB_QUILLA::VxModelArray> arrangeChildrenWithCustomOrder(const JVMB_QUILLA::VxModelSet& children);
  // The arranged children whose uuid the collection holds; nil when there are none.
  std::optional<JVMB_QUILLA::VxModelArray> arrangedChildrenLimitedToUuids(const Value& uuids);
  // The manual order of the children, made on first use for purposeFromSortKeyPath.
  Ref<WZCustomSortOrder> customSortOrder();
  // The second component of a "custom.<purpose>" sort key path, else "default".
  std::string purposeFromSortKeyPath() const;
  static JVMB_QUILLA::VxKeyPathSplitter& sortKeyPathSplitter();

  // ===== Names, location and structure ====================================================

  // The localized titles of the library and all-projects folders; a magic published
  // folder's localized name (its stored name when there is no text); else the stored name.
  Value displayName() const;
  // The display names of the folders of the path, from the top down, joined by " > "
  // (the library and all-projects folders left out); computed once.
  Value masterLocation() const;
  void clearMasterLocationCache();
  void clearMasterLocationCacheForDependentFolders();
  // "<parent's path><name>/", "" for a folder without a name; a parent cycle ends the walk.
  std::string libraryRelativePath() const;
  bool canSetAsParentFolder(const WZFolder* candidate) const;
  // Where an import into this folder goes (a parent cycle gives nil).
  Ref<WZFolder> folderForImport() const;
  Ref<WZFolder> projectForImport() const;
  // The count of the project's visible versions: the stored one, else counted (and written
  // back, which a read-only library ignores).
  Value versionCountAsNumber();
  uint64_t versionCount() { return versionCountAsNumber().unsignedLongLongValue(); }

  // ===== Writers that change nothing here =================================================

  void setIsInTrash(bool) {}
  void observeChangeToObjectForKeyPath(const Value&, const std::string&) override {}
  bool isMissing() const { return false; }
  Value valueForUndefinedKey(const std::string&) const { return Value(); }
  Ref<WZFolder> newProjectForImportWithName(const Value&) const { return nullptr; }
  Value availableNameForAlbum(const Value& name) const { return name; }
  Value availableNameForFolderTypeBaseName(int32_t, const Value& baseName) const { return baseName; }
  void addToAlbumCache(const Ref<platform::Object>& album);
  void addToDirectFolderCache(const Ref<platform::Object>& folder);
  void removeFromAlbumCache(const Ref<platform::Object>& album);
  void removeFromDirectFolderCache(const Ref<platform::Object>& folder);
  void clearAlbumsCache();
  void clearDirectChildFoldersCache();

  // ===== Projects =========================================================================

  // The uuids of the projects at or below the folder; the projects themselves.
  static Value projectUuidsForFolder(const WZFolder* folder);
  static std::optional<JVMB_QUILLA::VxModelSet> projectsForFolder(const WZFolder* folder);
  // A project's image-date range: the held one, else read from its visible versions (its
  // creation date twice when it has none); nil when a date is missing. As an array of the
  // held ends (two dates, or none for a fallback without a creation date).
  std::optional<WZImageDateRange> projectImageDateRange();
  Value imageDateRangeForProject();
  bool hasImageDateRangeForProject() const { return wzLockedCopy(_spinlock, m_imageDateRange).has_value(); }
  void setImageDateRange(std::optional<WZImageDateRange> range) {
    wzLockedStore(_spinlock, m_imageDateRange, std::move(range));
  }
  void clearImageDateRange() { setImageDateRange(std::nullopt); }
  // Fills, with one query, the ranges of the projects that have none; a project without a
  // dated visible version gets its creation date twice.
  static void prefetchImageDateRangesForProjects(const JVMB_QUILLA::VxModelSet& projects);
  // NO when one of the project's masters lies outside the trash.
  bool isEmpty() const;
  std::optional<JVMB_QUILLA::VxModelSet> masters() const;
  // The projects that are neither magic nor in the trash.
  static std::optional<JVMB_QUILLA::VxModelSet> allProjectsFromDatabase(JVMB_QUILLA::VxDatabase* database);
  // The same in the default database, narrowed by `where`: a constant text of the caller's
  // (never built from outside input), whose "?" take `args`; empty for none.
  static std::optional<JVMB_QUILLA::VxModelSet> allProjectsWhereArgs(const std::string& where, const Value& args);
  template <class... A>
  static std::optional<JVMB_QUILLA::VxModelSet> allProjectsWhere(const std::string& where, const A&... v) {
    return allProjectsWhereArgs(where, JVMB_QUILLA::vxGatherArgs(where, {Value(v)...}));
  }
  static std::optional<JVMB_QUILLA::VxModelSet> allProjects() { return allProjectsWhereArgs("", Value()); }
  // Those projects in order of their earliest image date (every version counted), their
  // ranges set on the way; the projects are looked up in the default database.
  static JVMB_QUILLA::VxModelArray projectsOrderedByMinImageDateWhereArgs(const std::string& where, const Value& args);
  template <class... A>
  static JVMB_QUILLA::VxModelArray projectsOrderedByMinImageDateWhere(const std::string& where, const A&... v) {
    return projectsOrderedByMinImageDateWhereArgs(where, JVMB_QUILLA::vxGatherArgs(where, {Value(v)...}));
  }
  // Per stack uuid among the versions of the masters, the number of those versions in it.
  static platform::ValueDictionary gatherStacksVersionsCountForMasters(const JVMB_QUILLA::VxModelCollection& masters);
  Value loadSyncInfoForCirrio() const { return Value(); }
  void saveSyncInfoForCirrio(const Value&) {}
  // The date in the current locale's medium style without time; nil for nil.
  std::optional<std::string> localizedNameFromDate(const std::optional<platform::Date>& date) const;

 private:
  using ObjectSet = JVMB_QUILLA::VxLockedSet<Ref<platform::Object>>;
  // The cached set, or the query's answer stored as the cache.
  std::optional<JVMB_QUILLA::VxModelSet> cachedOrLoaded(
      Ref<ObjectSet> WZFolder::*cache, const std::function<std::optional<JVMB_QUILLA::VxModelSet>()>& load);

  Value m_folderPath;
  mutable Value m_masterLocation;  // the location text, dropped whenever the path is cached again
  int32_t m_folderType = 0;
  Value m_parentFolderUuid;  // nil at the top of the tree
  Value m_name;
  Value m_posterVersionUuid;
  Value m_implicitAlbumUuid;
  Value m_sortKeyPath;  // a first component "custom" means a manual order
  int32_t m_colorLabelIndex = 0;
  WZFlagWord m_folderFlags;
  std::optional<platform::Date> m_createDate;
  Value m_versionCount;                           // an unsigned number
  platform::RecursiveLock m_lock;                 // nothing takes it
  [[maybe_unused]] int64_t m_pendingMasters = 0;  // not used
  Ref<ObjectSet> m_directChildFolderCache;
  Ref<ObjectSet> m_directChildAlbumCache;
  Ref<WZCustomSortOrder> m_customSortOrder;          // made on first use, under the spin lock
  std::optional<WZImageDateRange> m_imageDateRange;  // a project's, once known
};

}  // namespace QZN
