#pragma once
// WZDatabase: the photo library opened as one database: the folder layout of the library,
// its data-model version, the four SQL files of its "Database" folder (one connection
// each), one entity per library table, and the library-wide caches and indexes the record
// classes and queries use (keyword index, rating index, volume cache, relationship caches).
//
// Threading: created, opened and closed on one thread (the load thread); while open,
// entities, connections, caches and indexes are looked up from any thread. The library
// folder, the LIKE caches and the flags are unguarded: the load thread's own.
//
//   auto db = platform::makeRef<WZDatabase>(libraryPath);
//   if (db->openDatabaseWithOptions(0x30)) {
//     auto versions = db->versionEntity();
//     ...
//     db->closeDatabase();
//   }

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/database/WZRatingIndexAccess.h"
#include "library/entities/WZSchemaChanges.h"
#include "library/model/WZKeywordIndex.h"
#include "library/model/WZThumbnailGroup.h"
#include "library/model/WZVolumeCache.h"
#include "platform/Locks.h"
#include "platform/ThreadAnnotations.h"
#include "platform/Value.h"
#include "sql/VxLockedDictionary.h"
#include "sql/VxLockedSet.h"
#include "store/VxDatabase.h"
#include "store/VxModel.h"
#include "store/VxModelCollections.h"
#include "store/VxRelationshipCache.h"

namespace JVMB_QUILLA {
class VxRelationshipCache;
class VxRidList;
}  // namespace JVMB_QUILLA

namespace QZN {

class WZFolder;
class WZKeywordIndex;
class WZRatingIndexAccess;
class WZVolumeCache;

// Data-model versions (major versions of "DataModelVersion.plist").
inline constexpr int64_t WZDataModelVersion = 110;             // current; the major version until the file is read
inline constexpr int64_t WZDataModelMinorVersionInitial = 93;  // the minor version until the file is read
inline constexpr int64_t WZDataModelVersion_Unsupported = 0;
inline constexpr int64_t WZDataModelVersion_100 = 32;
inline constexpr int64_t WZDataModelVersion_15X = 47;
inline constexpr int64_t WZDataModelVersion_200 = 74;  // highest project-folder version accepted
inline constexpr int64_t WZDataModelVersion_300 = 84;  // lowest major version the plug-in opens
// The key of a project folder's info file holding its data-model version.
inline constexpr const char* WZDataModelVersionKey = "version";
// Bit of the open options marking the database as a vault.
inline constexpr JVMB_QUILLA::VxDatabaseOptions kOpenAsVault = 0x100;

class WZDatabase : public JVMB_QUILLA::VxDatabase {
  QUILLAN_CLASS
 public:
  using VxRidList = JVMB_QUILLA::VxRidList;
  using VxRelationshipCache = JVMB_QUILLA::VxRelationshipCache;
  using RecountSet = JVMB_QUILLA::VxLockedSet<Ref<platform::Object>>;

  // ===== Creation =========================================================================

  // initWithLibraryPath: a closed library database over the folder (touches no file); the
  // database directory is its "Database". Runs initialize() once per process.
  explicit WZDatabase(const std::string& libraryPath);
  // initAsClosedDatabase: only the base's placeholder constructor.
  explicit WZDatabase(ClosedDatabase);
  // Sends closeDatabase.
  ~WZDatabase() override;
  // Makes the shared no-database placeholder a WZDatabase when none exists yet.
  static void initialize();

  // ===== Class operations =================================================================

  // The major data-model version of the library folder (through links and aliases): from
  // "Database/DataModelVersion.plist", else "Tessaro.tslib/DataModelVersion.plist"; 0 when
  // neither reads.
  static int64_t libraryVersionNumberForPath(const std::string& path);
  // Whether the project folder's info file (shown, else hidden) has a "version" in 1...74.
  static bool projectAtPathIsValid(const std::string& path);
  // Excludes the item from the system backup; no such service here, so nothing.
  static void excludeFromChronexBackup(const std::string& path);
  // VxDatabase's default database.
  static Ref<VxDatabase> database();
  // `database` itself, or the default database as a library database (nil when it is none).
  static Ref<WZDatabase> databaseOrDefault(WZDatabase* database);
  // The registry's saveDatabase.
  static void classSaveDatabase();
  static std::optional<std::string> descriptionOfTimeInterval(double) { return std::nullopt; }
  static bool databaseVersionIsCurrentAtPath(const std::string&, std::string*) { return false; }

  // ===== Life cycle =======================================================================

  // Opens the files, registers the tables and reads the admin properties (bit 0x10: every
  // file read-only; bit 0x100: a vault). YES at once when open; NO with nothing open when
  // Library.tsdb or Properties.tsdb does not open.
  bool openDatabaseWithOptions(JVMB_QUILLA::VxDatabaseOptions options) override;
  // Opens the connections and registers every table; NO when a required file fails.
  bool createEntities();
  // Reads the version file into the schema version; 110/93 stay when it does not read.
  void readVersionNumbers();
  // The admin number "isQuillaLibrary"; NO when missing.
  void loadIsQuillaLibrary();
  void acquireFSReservation();
  bool createDatabaseWithOptions(JVMB_QUILLA::VxDatabaseOptions) { return false; }
  // Drops the keyword and rating indexes, closes the base, then drops the other caches.
  // Nothing when closed.
  void closeDatabase() override;
  // Saves the rating lists, the character indexes and the album view dictionaries, then
  // the base's save hooks.
  void willSaveDatabase() override;
  // flushModels on every entity registered by class.
  void flushCachedModels() override;
  void flushAllCachedModels();

  // ===== Layout ===========================================================================
  const std::string& libraryPath() const { return m_libraryPath; }
  const std::string& mastersDirectoryPath() const { return m_mastersDirectoryPath; }
  const std::string& thumbnailsDirectoryPath() const { return m_thumbnailsDirectoryPath; }
  const std::string& previewsDirectoryPath() const { return m_previewsDirectoryPath; }
  const std::string& attachmentsDirectoryPath() const { return m_attachmentsDirectoryPath; }
  const std::string& albumsDirectoryPath() const { return m_albumsDirectoryPath; }
  const std::string& foldersDirectoryPath() const { return m_foldersDirectoryPath; }
  const std::string& versionsDirectoryPath() const { return m_versionsDirectoryPath; }
  const std::string& vaultsDirectoryPath() const { return m_vaultsDirectoryPath; }
  const std::string& placesDirectoryPath() const { return m_placesDirectoryPath; }
  const std::string& volumesDirectoryPath() const { return m_volumesDirectoryPath; }

  // ===== Connections (nil for a file that did not open) ===================================
  Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager() const;
  Ref<JVMB_QUILLA::VxKDatabaseManager> propertyDatabaseManager() const;
  Ref<JVMB_QUILLA::VxKDatabaseManager> imageProxyDatabaseManager() const;
  Ref<JVMB_QUILLA::VxKDatabaseManager> facesDatabaseManager() const;

  // ===== Entities (nil when not registered or closing) ====================================
  Ref<JVMB_QUILLA::VxEntity> albumEntity() const;
  Ref<JVMB_QUILLA::VxEntity> albumVersionEntity() const;
  Ref<JVMB_QUILLA::VxEntity> customSortEntryEntity() const;
  Ref<JVMB_QUILLA::VxEntity> folderEntity() const;
  Ref<JVMB_QUILLA::VxEntity> importGroupEntity() const;
  Ref<JVMB_QUILLA::VxEntity> keywordEntity() const;
  Ref<JVMB_QUILLA::VxEntity> keywordForVersionEntity() const;
  Ref<JVMB_QUILLA::VxEntity> masterEntity() const;
  Ref<JVMB_QUILLA::VxEntity> stackEntryEntity() const;
  Ref<JVMB_QUILLA::VxEntity> stackStateEntity() const;
  Ref<JVMB_QUILLA::VxEntity> versionEntity() const;
  Ref<JVMB_QUILLA::VxEntity> volumeEntity() const;
  Ref<JVMB_QUILLA::VxEntity> imageProxyStateEntity() const;
  Ref<JVMB_QUILLA::VxEntity> ipImageProxyStateEntity() const;
  Ref<JVMB_QUILLA::VxEntity> charIndexEntity() const;
  Ref<JVMB_QUILLA::VxEntity> placeEntity() const;
  Ref<JVMB_QUILLA::VxEntity> placeNameEntity() const;
  Ref<JVMB_QUILLA::VxEntity> placeForVersionEntity() const;
  Ref<JVMB_QUILLA::VxEntity> detectedFaceEntity() const;
  Ref<JVMB_QUILLA::VxEntity> faceNameEntity() const;
  Ref<JVMB_QUILLA::VxEntity> exifNumberPropertyEntity() const;
  Ref<JVMB_QUILLA::VxEntity> exifStringPropertyEntity() const;
  Ref<JVMB_QUILLA::VxEntity> iptcPropertyEntity() const;
  Ref<JVMB_QUILLA::VxEntity> otherPropertyEntity() const;
  Ref<JVMB_QUILLA::VxEntity> statisticEntity() const;
  Ref<JVMB_QUILLA::VxEntity> uniqueStringEntity() const;

  // ===== Owned objects (nil after close where the close drops them) =======================
  Ref<WZKeywordIndex> keywordIndex() const { return m_keywordIndex; }
  Ref<WZRatingIndexAccess> ratingIndex() const { return m_ratingIndex; }
  Ref<WZVolumeCache> volumeCache() const { return m_volumeCache; }
  Ref<VxRelationshipCache> versionIdsForMasterId() const { return m_versionIdsForMasterId; }
  Ref<VxRelationshipCache> keywordIdsForVersionId() const { return m_keywordIdsForVersionId; }
  Ref<VxRelationshipCache> placeIdsForVersionId() const { return m_placeIdsForVersionId; }
  Ref<RecountSet> albumsNeedingRecount() const { return m_albumsNeedingRecount; }
  Ref<RecountSet> foldersNeedingRecount() const { return m_foldersNeedingRecount; }

  // ===== Flags and one-entry caches =======================================================
  bool isQuillaLibrary() const { return m_isQuillaLibrary; }
  void cacheIsQuillaLibrary(bool yes) { m_isQuillaLibrary = yes; }
  bool facesIsEnabled() const { return m_facesIsEnabled; }
  void setFacesIsEnabled(bool yes) { m_facesIsEnabled = yes; }
  // The one-entry memos of the face-name and place-name searches: the last pattern (and,
  // for place names, its language) with its result, a set of numbers. Read and replaced
  // under one lock, so a search on another thread sees a whole entry or none.
  platform::Value lastFaceNameLikePattern() const;
  void setLastFaceNameLikePattern(platform::Value v);
  platform::Value lastFaceNameLikeResult() const;
  void setLastFaceNameLikeResult(platform::Value v);
  platform::Value lastPlaceNameLikePattern() const;
  void setLastPlaceNameLikePattern(platform::Value v);
  platform::Value lastPlaceNameLikeLanguage() const;
  platform::Value lastPlaceNameLikeResult() const;
  void setLastPlaceNameLikeResult(platform::Value v);
  // The remembered face-name result when `pattern` is the remembered one; nullopt otherwise.
  std::optional<platform::Value> faceNameLikeResultForPattern(const platform::Value& pattern) const;
  // Replaces the face-name memo with one entry.
  void rememberFaceNameLike(platform::Value pattern, platform::Value result);
  // Forgets the face-name memo (a new person makes the last result stale).
  void clearFaceNameLikeMemo();
  // The remembered place-name result when both the pattern and the language are the
  // remembered ones; nullopt otherwise.
  std::optional<platform::Value> placeNameLikeResultForPatternLanguage(const platform::Value& pattern,
                                                                       const platform::Value& language) const;
  // Replaces the place-name memo with one entry.
  void rememberPlaceNameLike(platform::Value pattern, platform::Value language, platform::Value result);
  bool shouldNotifyVaultsOfMasterChange() const { return m_shouldNotifyVaultsOfMasterChange; }
  void setShouldNotifyVaultsOfMasterChange(bool yes) { m_shouldNotifyVaultsOfMasterChange = yes; }
  bool shouldNotifyVaultsOfMetadataChange() const { return m_shouldNotifyVaultsOfMetadataChange; }
  void setShouldNotifyVaultsOfMetadataChange(bool yes) { m_shouldNotifyVaultsOfMetadataChange = yes; }
  void setNeedToNoteMasterChange() { m_needToNoteMasterChange = true; }
  void setNeedToNoteMetadataChange() { m_needToNoteMetadataChange = true; }
  bool needToNoteMetadataChange() const { return m_needToNoteMetadataChange; }
  // When the flag is set: clear it and note the change (which does nothing).
  void processNeedToNoteMasterChange();
  void processNeedToNoteMetadataChange();
  void noteMasterChange() {}
  void noteMetadataChange() {}

  // ===== Other operations =================================================================

  // The library's top folder (by its fixed uuid, else the one without parent), cached until
  // close; nil is not cached.
  Ref<WZFolder> libraryFolder();
  // The version ids in the trash: from minor version 92 the version table's "isInTrash"
  // row-id index (nil without one), below it the admin blob "versionIdsInTrash" (an empty
  // list when missing or undecodable).
  Ref<VxRidList> versionIdsInTrash();
  // Whether anything is in the trash: versions, then masters, albums, folders.
  bool hasTrash();
  // The ids of masters that are managed or on an online volume, not in the trash and not
  // missing.
  Ref<VxRidList> onlineMasterIds();
  // The database's one thumbnail-group object of the group uuid; nil for an empty uuid.
  Ref<WZThumbnailGroup> thumbnailGroupObjectForGroup(const std::string& groupUuid);
  // storeViewStorageDictionary to every cached album.
  void storeViewStorageDictionaries();

 private:
  std::string m_libraryPath;
  std::string m_mastersDirectoryPath;
  std::string m_thumbnailsDirectoryPath;
  std::string m_previewsDirectoryPath;
  std::string m_attachmentsDirectoryPath;
  std::string m_masksDirectoryPath;
  std::string m_pluginsDirectoryPath;
  std::string m_albumsDirectoryPath;
  std::string m_foldersDirectoryPath;
  std::string m_versionsDirectoryPath;
  std::string m_vaultsDirectoryPath;
  std::string m_placesDirectoryPath;
  std::string m_volumesDirectoryPath;

  bool m_isQuillaLibrary = false;
  bool m_facesIsEnabled = true;
  Ref<WZFolder> m_libraryFolder;

  Ref<WZKeywordIndex> m_keywordIndex;
  Ref<WZRatingIndexAccess> m_ratingIndex;
  Ref<WZVolumeCache> m_volumeCache;
  Ref<JVMB_QUILLA::VxLockedDictionary<std::string, Ref<WZThumbnailGroup>>> m_thumbnailGroups;
  Ref<VxRelationshipCache> m_versionIdsForMasterId;
  Ref<VxRelationshipCache> m_keywordIdsForVersionId;
  Ref<VxRelationshipCache> m_placeIdsForVersionId;

  // One field of the name-search memos, read or replaced under m_likeMemoLock; a replaced
  // value is released after the lock.
  platform::Value likeMemo(platform::Value WZDatabase::*slot) const;
  void setLikeMemo(platform::Value WZDatabase::*slot, platform::Value v);

  mutable platform::SpinLock m_likeMemoLock;
  platform::Value m_lastFaceNameLikePattern GUARDED_BY(m_likeMemoLock);
  platform::Value m_lastFaceNameLikeResult GUARDED_BY(m_likeMemoLock);
  platform::Value m_lastPlaceNameLikePattern GUARDED_BY(m_likeMemoLock);
  platform::Value m_lastPlaceNameLikeLanguage GUARDED_BY(m_likeMemoLock);
  platform::Value m_lastPlaceNameLikeResult GUARDED_BY(m_likeMemoLock);

  [[maybe_unused]] int64_t m_delayRecountLevel = 0;
  Ref<RecountSet> m_albumsNeedingRecount;
  Ref<RecountSet> m_foldersNeedingRecount;

  bool m_needToNoteMasterChange = false;
  bool m_needToNoteMetadataChange = false;
  bool m_shouldNotifyVaultsOfMasterChange = true;
  bool m_shouldNotifyVaultsOfMetadataChange = true;
  [[maybe_unused]] bool m_taskViewTasksStarted = false;

  // The key classes registered by createEntities, in order (emptied by the close).
  std::vector<const platform::Class*> m_entityClasses;
};

}  // namespace QZN
