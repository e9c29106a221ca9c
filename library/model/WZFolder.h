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
#include <optional>
#include <string>
#include <vector>

#include "library/model/WZModel.h"
#include "platform/Locks.h"
#include "sql/VxLockedSet.h"

namespace QZN {

class WZAlbum;
class WZCustomSortOrder;

// The fixed uuid of the folder of the built-in smart albums.
inline constexpr const char* WZFolderBuiltinSmartAlbumsFixedUuid = "BuiltinSmartAlbums";

// The fixed uuid of the library's top folder.
inline constexpr const char* WZFolderLibraryFolderFixedUuid = "LibraryFolder";
// The fixed uuid of the folder of all projects.
inline constexpr const char* WZFolderAllProjectsItemFixedUuid = "AllProjectsItem";
// The name prefix of a publishing service's folders.
inline constexpr const char* WZPublishServicePrefix = "QZHPublishService";
// A project folder's info file, shown and hidden.
inline constexpr const char* WZFolderInfoFileName = "Info.tsfolder";
inline constexpr const char* WZFolderInvisibleInfoFileName = ".Info.tsfolder";

class WZFolder : public WZModel {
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
  Value versionCountAsNumber() const { return wzLockedCopy(_spinlock, m_versionCount); }
  uint64_t versionCount() const { return versionCountAsNumber().unsignedLongLongValue(); }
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

  // ===== Names and lookups ================================================================

  // The name shown: the localized titles of the library and all-projects folders; a magic
  // published folder's localized name (its stored name when there is no text); else the
  // stored name.
  Value displayName() const;
  // Whether the name begins with WZPublishServicePrefix.
  bool isPublished() const;
  // The folders of that type ("folderType=?").
  static std::optional<JVMB_QUILLA::VxModelSet> foldersFromDatabaseWithFolderType(JVMB_QUILLA::VxDatabase* database,
                                                                                  int32_t folderType);

  // The folder of parentFolderUuid in the folder's database.
  Ref<WZFolder> parentFolder() const { return nullptr; }  // TODO(folders): folder relations
  // The location text of the folder's masters.
  Value masterLocation() const { return Value(); }  // TODO(folders): master location
  // The folder's implicit album; nil without one.
  Ref<WZAlbum> implicitAlbum() const;
  // Folder type 2.
  bool isProject() const { return folderType() == 2; }
  // The uuid is "BuiltinSmartAlbums".
  bool isBuiltinSmartAlbumFolder() const;

  // ===== Children =========================================================================

  // The folders whose parent is this folder ("parentFolderUuid=?").
  std::optional<JVMB_QUILLA::VxModelSet> directChildFolders() const;
  // The albums in this folder, trash included ("folderUuid=?").
  std::optional<JVMB_QUILLA::VxModelSet> albums() const;
  // The children shown: arrangedChildrenIgnoringHiddenFlag with the library's
  // isQuillaLibrary.
  std::vector<Ref<JVMB_QUILLA::VxModel>> arrangedChildren();
  // The child folders and the albums (implicit ones never) in this folder's trash state,
  // hidden ones only when `ignoreHidden` (the last viewed event always), in the manual order.
  std::vector<Ref<JVMB_QUILLA::VxModel>> arrangedChildrenIgnoringHiddenFlag(bool ignoreHidden);
  // The manual order of the children; nil until its owner builds it.
  Ref<WZCustomSortOrder> customSortOrder();

  // ===== Projects =========================================================================

  // The date as text in the current locale, medium date style, no time; nil for nil.
  std::optional<std::string> localizedNameFromDate(const std::optional<platform::Date>& date) const;

  // The project's earliest and latest image dates (an array of two dates), computed once;
  // nil when they cannot be set.
  Value imageDateRangeForProject();
  // Fills, with one query, the image-date ranges of the given projects that have none.
  static void prefetchImageDateRangesForProjects(const JVMB_QUILLA::VxModelSet& projects);

 private:
  Value m_folderPath;
  Value m_masterLocation;  // the location text, dropped whenever the path is cached again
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
  Ref<JVMB_QUILLA::VxLockedSet<Ref<platform::Object>>> m_directChildFolderCache;
  Ref<JVMB_QUILLA::VxLockedSet<Ref<platform::Object>>> m_directChildAlbumCache;
};

}  // namespace QZN
