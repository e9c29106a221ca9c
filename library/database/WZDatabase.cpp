// The library database.
#include "library/database/WZDatabase.h"

#include <mutex>

#include "library/database/String+Utilities.h"
#include "library/database/WZDatabaseComponent.h"
#include "library/database/WZRatingIndexAccess.h"
#include "library/database/WZVolume.h"
#include "library/entities/QZImageProxyStateEntity.h"
#include "library/entities/WZAlbumEntity.h"
#include "library/entities/WZAlbumVersionEntity.h"
#include "library/entities/WZCharIndexEntity.h"
#include "library/entities/WZCustomSortEntryEntity.h"
#include "library/entities/WZDetectedFaceEntity.h"
#include "library/entities/WZExifNumberPropertyEntity.h"
#include "library/entities/WZExifStringPropertyEntity.h"
#include "library/entities/WZFaceNameEntity.h"
#include "library/entities/WZFolderEntity.h"
#include "library/entities/WZImageProxyStateEntity.h"
#include "library/entities/WZImportGroupEntity.h"
#include "library/entities/WZIptcPropertyEntity.h"
#include "library/entities/WZKeywordEntity.h"
#include "library/entities/WZKeywordForVersionEntity.h"
#include "library/entities/WZMasterEntity.h"
#include "library/entities/WZOtherPropertyEntity.h"
#include "library/entities/WZPlaceEntity.h"
#include "library/entities/WZPlaceForVersionEntity.h"
#include "library/entities/WZPlaceNameEntity.h"
#include "library/entities/WZStackEntryEntity.h"
#include "library/entities/WZStackStateEntity.h"
#include "library/entities/WZStatisticEntity.h"
#include "library/entities/WZUniqueStringEntity.h"
#include "library/entities/WZVersionEntity.h"
#include "library/entities/WZVersionFaceContentEntity.h"
#include "library/entities/WZVolumeEntity.h"
#include "library/model/QZImageProxyState.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZAlbumVersion.h"
#include "library/model/WZCharIndex.h"
#include "library/model/WZCustomSortEntry.h"
#include "library/model/WZDetectedFace.h"
#include "library/model/WZFaceName.h"
#include "library/model/WZFolder.h"
#include "library/model/WZImageProxyState.h"
#include "library/model/WZImportGroup.h"
#include "library/model/WZKeyword.h"
#include "library/model/WZKeywordForVersion.h"
#include "library/model/WZKeywordIndex.h"
#include "library/model/WZMaster.h"
#include "library/model/WZPlace.h"
#include "library/model/WZPlaceForVersion.h"
#include "library/model/WZPlaceName.h"
#include "library/model/WZStackEntry.h"
#include "library/model/WZStackState.h"
#include "library/model/WZVersion.h"
#include "library/model/WZVersionFaceContent.h"
#include "library/model/WZVolumeCache.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "sql/VxUuidCreator.h"
#include "store/VxAdminDataEntity.h"
#include "store/VxBoolRidIndex.h"
#include "store/VxModel.h"
#include "store/VxRelationshipCache.h"
#include "store/VxRidIndex.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxAdminDataEntity;
using JVMB_QUILLA::VxDatabaseOptions;
using JVMB_QUILLA::VxEntity;
using JVMB_QUILLA::VxKDatabaseManager;
using JVMB_QUILLA::VxModel;
using platform::makeRef;
using platform::Ref;
using platform::Value;

namespace {

// These names serve twice: as file names in the database directory and as the keys under which
// createEntities registers the connections, so the accessors below must use the same constants.
constexpr const char* kLibraryFile = "Library.tsdb";
constexpr const char* kPropertiesFile = "Properties.tsdb";
constexpr const char* kImageProxiesFile = "ImageProxies.tsdb";
constexpr const char* kFacesFile = "Faces.db";
constexpr const char* kVersionFile = "DataModelVersion.plist";

// The property-list dictionary of the file; nil when it does not read as one.
Value readDictionary(const std::string& path) {
  Value v = platform::PropertyList::readFile(path);
  return v.isDictionary() ? v : Value();
}

// The integer of `key`, 0 when missing or not a number.
int64_t integerForKey(const Value& dictionary, const char* key) {
  Value v = dictionary[Value(key)];
  return v.isNumber() ? v.longLongValue() : 0;
}

// A connection on the file, opened as asked; nil (with the message logged) when it fails.
Ref<VxKDatabaseManager> openConnection(const std::string& path, bool readOnly, const char* failureFormat) {
  auto manager = makeRef<VxKDatabaseManager>(path);
  if (manager->openAsReadOnlyAttemptJournalCleanup(readOnly, false)) {
    // The engine opens any file lazily: one read of the schema tells a database from a
    // damaged or foreign file, which counts as not opened.
    Ref<JVMB_QUILLA::VxKResultSet> schema = manager->query("select count(*) from sqlite_master");
    // The result set is closed before the connection is handed out or closed, so the probe leaves
    // no statement open on it.
    bool readable = schema && schema->next();
    if (schema) schema->close();
    if (readable) return manager;
    manager->setBusyRetryTimeout(10);
    manager->close();
  }
  // The format is a plain lead-in with the path appended, so it takes no placeholders.
  platform::consoleLog(std::string(failureFormat) + path);
  return nullptr;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZDatabase, JVMB_QUILLA::VxDatabase, nullptr, nullptr)

// ----- creation -------------------------------------------------------------------------

WZDatabase::WZDatabase(const std::string& libraryPath) : VxDatabase(libraryPath + "/Database") {
  // initialize makes its placeholder through the ClosedDatabase constructor, which does not come
  // by here. Going through this constructor would enter call_once again on the same flag while it
  // is still running, and hang.
  static std::once_flag once;
  std::call_once(once, [] { initialize(); });
  const std::string& database = databaseDirectoryPath();
  m_libraryPath = libraryPath;
  // Two roots are in use. For "/Lib", masters, thumbnails, previews, attachments, masks and
  // plugins lie directly under it ("/Lib/Masters"), while albums, folders, versions, vaults,
  // places and volumes lie under the database directory ("/Lib/Database/Albums").
  m_mastersDirectoryPath = libraryPath + "/Masters";
  m_thumbnailsDirectoryPath = libraryPath + "/Thumbnails";
  m_previewsDirectoryPath = libraryPath + "/Previews";
  m_attachmentsDirectoryPath = libraryPath + "/Attachments";
  m_masksDirectoryPath = libraryPath + "/Masks";
  m_pluginsDirectoryPath = libraryPath + "/Plugins";
  m_albumsDirectoryPath = database + "/Albums";
  m_foldersDirectoryPath = database + "/Folders";
  m_versionsDirectoryPath = database + "/Versions";
  m_vaultsDirectoryPath = database + "/Vaults";
  m_placesDirectoryPath = database + "/Places";
  m_volumesDirectoryPath = database + "/Volumes";

  // These helpers are made here and not in openDatabaseWithOptions, while closeDatabase releases
  // several of them. Code that can run after a close therefore tests them for nil before use.
  m_keywordIndex = makeRef<WZKeywordIndex>(this);
  m_ratingIndex = WZRatingIndexAccess::makeForDatabase(this);
  m_volumeCache = makeRef<WZVolumeCache>(this);
  m_thumbnailGroups = JVMB_QUILLA::VxLockedDictionary<std::string, Ref<WZThumbnailGroup>>::dictionary();
  m_versionIdsForMasterId = makeRef<VxRelationshipCache>("masterId", "modelId");
  m_keywordIdsForVersionId = makeRef<VxRelationshipCache>("versionId", "keywordId");
  m_placeIdsForVersionId = makeRef<VxRelationshipCache>("versionId", "placeId");
  m_albumsNeedingRecount = RecountSet::set();
  m_foldersNeedingRecount = RecountSet::set();

  // Starting values for a library without a version file; readVersionNumbers replaces them on
  // opening when the file is there.
  setSchemaMajorVersion(WZDataModelVersion);
  setSchemaMinorVersion(WZDataModelMinorVersionInitial);
}

// Builds the placeholder used by initialize. None of the paths, indexes or caches set up by the
// other constructor are filled in.
WZDatabase::WZDatabase(ClosedDatabase closed) : VxDatabase(closed) {}

// An explicit close beforehand does no harm, because closeDatabase returns at once when the
// database is not open.
WZDatabase::~WZDatabase() { closeDatabase(); }

void WZDatabase::initialize() {
  // The first placeholder made wins: this one when none exists yet.
  (void)makeRef<WZDatabase>(ClosedDatabase{});
}

// ----- class operations -----------------------------------------------------------------

int64_t WZDatabase::libraryVersionNumberForPath(const std::string& path) {
  std::string resolved = stringByResolvingSymlinksAndAliasesInPath(path);
  Value plist = readDictionary(resolved + "/Database/" + kVersionFile);
  // The second place is tried only when the first file does not read as a dictionary. A dictionary
  // without "DatabaseVersion" ends the search and gives 0, the same answer as no file at all.
  if (!plist) plist = readDictionary(resolved + "/Tessaro.tslib/" + kVersionFile);
  return plist ? integerForKey(plist, "DatabaseVersion") : 0;
}

bool WZDatabase::projectAtPathIsValid(const std::string& path) {
  std::string resolved = stringByResolvingSymlinksAndAliasesInPath(path);
  Value info = readDictionary(resolved + "/" + WZFolderInfoFileName);
  if (!info) info = readDictionary(resolved + "/" + WZFolderInvisibleInfoFileName);
  if (!info) return false;
  // A missing or non-numeric version reads as 0 and so fails the lower bound of 1. The upper bound
  // is the fixed WZDataModelVersion_200, not the current WZDataModelVersion.
  int64_t version = integerForKey(info, WZDataModelVersionKey);
  return version >= 1 && version <= WZDataModelVersion_200;
}

void WZDatabase::excludeFromChronexBackup(const std::string& path) {
  (void)path;  // no system backup service on this platform
}

Ref<JVMB_QUILLA::VxDatabase> WZDatabase::database() { return defaultDatabase(); }

void WZDatabase::classSaveDatabase() { WZDatabaseComponent::classSaveDatabase(); }

// ----- life cycle -----------------------------------------------------------------------

bool WZDatabase::openDatabaseWithOptions(VxDatabaseOptions options) {
  if (isOpen()) return true;
  // The flags come before createEntities, which asks readOnly() for every connection it opens.
  m_readOnly = (options & JVMB_QUILLA::kOpenReadOnly) != 0;
  setIsVault((options & kOpenAsVault) != 0);
  // On failure here or in the next step nothing has been announced yet: didOpenDatabase runs only
  // once the entities, the uuid and the library flag are in place.
  readVersionNumbers();
  if (!createEntities()) return false;

  Ref<VxAdminDataEntity> admin = adminDataEntity();
  // After an unclean close the next model ids are worked out again before the database is
  // announced as open, so that no new model is made from a stale count. A read-only database makes
  // no new models and skips this.
  if (!admin->closedCleanly() && !readOnly()) recomputeNextModelIds();
  if (std::optional<std::string> uuid = admin->databaseUuid()) {
    m_uuid = *uuid;  // directly: nothing is written
  } else {
    setUuid(JVMB_QUILLA::VxUuidCreator::newUniversallyUniqueString());
  }
  loadIsQuillaLibrary();
  // The reservation covers the whole library path, not just the database directory, and a
  // read-only opening does not take it.
  if (!readOnly()) acquireFSReservation();
  didOpenDatabase();
  // The rating index loads after the entities exist. It is nil when this object has been closed
  // before, hence the test.
  if (m_ratingIndex) m_ratingIndex->loadIndexes();
  setFacesIsEnabled(platform::UserDefaults::standardUserDefaults().boolForKey("FacesEnabled"));
  return true;
}

void WZDatabase::readVersionNumbers() {
  Value plist = readDictionary(databaseDirectoryPath() + "/" + kVersionFile);
  // Without a readable file the numbers set earlier stay. With one, both are replaced, and a
  // missing key sets its number to 0 instead of keeping the earlier value.
  if (!plist) return;
  setSchemaMajorVersion(integerForKey(plist, "DatabaseVersion"));
  setSchemaMinorVersion(integerForKey(plist, "DatabaseMinorVersion"));
}

// Opens the four files and registers the tables on them. The library and properties files are
// required, and failing to open either makes the whole call fail; the image proxy and faces files
// are optional and only log a warning.
bool WZDatabase::createEntities() {
  if (isOpen()) return true;
  const std::string directory = databaseDirectoryPath() + "/";
  Ref<VxKDatabaseManager> library =
      openConnection(directory + kLibraryFile, readOnly(), "Can't open/create database file at: ");
  if (!library) return false;
  Ref<VxKDatabaseManager> properties =
      openConnection(directory + kPropertiesFile, readOnly(), "Couldn't open/create properties database file at: ");
  // The library connection is not registered yet at this point, so nothing else would close it; it
  // has to be closed here by hand.
  if (!properties) {
    library->setBusyRetryTimeout(10);
    library->close();
    return false;
  }
  library->setBackgroundWritingEnabled(true);
  properties->setBackgroundWritingEnabled(true);
  // Registration waits until both required connections are open, so a failed call leaves no
  // connection registered under either name.
  addDatabaseManagerForName(library, kLibraryFile);
  addDatabaseManagerForName(properties, kPropertiesFile);

  Ref<VxKDatabaseManager> imageProxies = openConnection(directory + kImageProxiesFile, readOnly(),
                                                        "Warning, couldn't open/create image proxy database file at: ");
  if (imageProxies) {
    imageProxies->setBackgroundWritingEnabled(true);
    addDatabaseManagerForName(imageProxies, kImageProxiesFile);
  }
  Ref<VxKDatabaseManager> faces =
      openConnection(directory + kFacesFile, readOnly(), "Warning, couldn't open/create faces database file at: ");
  if (faces) {
    faces->setBackgroundWritingEnabled(true);
    addDatabaseManagerForName(faces, kFacesFile);
  }
  setSynchronicity(1);

  // Each table on its file's connection, registered under its key class, in this order.
  auto add = [this](Ref<VxEntity> entity, const platform::Class* keyClass) {
    // The class list mirrors the registrations, because the flush methods walk it to reach each
    // entity. A table added without going through this lambda would be left out of both flushes.
    addEntityForClass(entity, keyClass);
    m_entityClasses.push_back(keyClass);
  };
  // The entity type appears in no argument and cannot be deduced, which is why the calls below
  // spell out operator() with the type.
  auto with = [this]<class E>(const Ref<VxKDatabaseManager>& manager, const char* table) {
    return makeRef<E>(table, manager, this);
  };
  add(with.operator()<VxAdminDataEntity>(library, "WZAdminData"), VxAdminDataEntity::staticClass());
  add(with.operator()<WZAlbumEntity>(library, "WZAlbum"), WZAlbum::staticClass());
  add(with.operator()<WZAlbumVersionEntity>(library, "WZAlbumVersion"), WZAlbumVersion::staticClass());
  add(with.operator()<WZCustomSortEntryEntity>(library, "WZCustomSortOrder"), WZCustomSortEntry::staticClass());
  add(with.operator()<WZFolderEntity>(library, "WZFolder"), WZFolder::staticClass());
  add(with.operator()<WZImportGroupEntity>(library, "WZImportGroup"), WZImportGroup::staticClass());
  add(with.operator()<WZKeywordEntity>(library, "WZKeyword"), WZKeyword::staticClass());
  add(with.operator()<WZKeywordForVersionEntity>(library, "WZKeywordForVersion"), WZKeywordForVersion::staticClass());
  add(with.operator()<WZMasterEntity>(library, "WZMaster"), WZMaster::staticClass());
  add(with.operator()<WZStackEntryEntity>(library, "WZStackContent"), WZStackEntry::staticClass());
  add(with.operator()<WZStackStateEntity>(library, "WZStackState"), WZStackState::staticClass());
  add(with.operator()<WZVersionEntity>(library, "WZVersion"), WZVersion::staticClass());
  add(with.operator()<WZVolumeEntity>(library, "WZVolume"), WZVolume::staticClass());
  // Both proxy tables are registered whether or not their file opened, in which case they receive
  // a nil connection. The face tables further down are registered only with an open file.
  add(with.operator()<WZImageProxyStateEntity>(imageProxies, "WZImageProxyState"), WZImageProxyState::staticClass());
  add(with.operator()<QZImageProxyStateEntity>(imageProxies, "QZImageProxyState"), QZImageProxyState::staticClass());
  // The property, statistic and unique string tables are keyed by their entity class, where the
  // others mostly use a model class. The accessors below must ask with the same key.
  add(with.operator()<WZExifNumberPropertyEntity>(properties, "WZExifNumberProperty"),
      WZExifNumberPropertyEntity::staticClass());
  add(with.operator()<WZExifStringPropertyEntity>(properties, "WZExifStringProperty"),
      WZExifStringPropertyEntity::staticClass());
  add(with.operator()<WZIptcPropertyEntity>(properties, "WZIptcProperty"), WZIptcPropertyEntity::staticClass());
  add(with.operator()<WZOtherPropertyEntity>(properties, "WZOtherProperty"), WZOtherPropertyEntity::staticClass());
  add(with.operator()<WZStatisticEntity>(properties, "WZStatistic"), WZStatisticEntity::staticClass());
  add(with.operator()<WZUniqueStringEntity>(properties, "WZUniqueString"), WZUniqueStringEntity::staticClass());
  add(with.operator()<WZCharIndexEntity>(properties, "WZCharacterIndex"), WZCharIndex::staticClass());
  add(with.operator()<WZPlaceEntity>(properties, "WZPlace"), WZPlace::staticClass());
  add(with.operator()<WZPlaceNameEntity>(properties, "WZPlaceName"), WZPlaceName::staticClass());
  // This table lives in the library file, although the places and place names it goes with are in
  // the properties file.
  add(with.operator()<WZPlaceForVersionEntity>(library, "WZPlaceForVersion"), WZPlaceForVersion::staticClass());
  if (faces) {
    add(with.operator()<WZDetectedFaceEntity>(faces, "WZDetectedFace"), WZDetectedFace::staticClass());
    add(with.operator()<WZFaceNameEntity>(faces, "WZFaceName"), WZFaceName::staticClass());
  }
  // Kept in the library file, so it is registered even when the faces file could not be opened.
  add(with.operator()<WZVersionFaceContentEntity>(library, "WZVersionFaceContent"),
      WZVersionFaceContent::staticClass());
  return true;
}

void WZDatabase::loadIsQuillaLibrary() {
  // A property that is missing or is not a number counts as false.
  Value v = adminDataEntity()->numberPropertyForAreaPropertyName("database", "isQuillaLibrary");
  cacheIsQuillaLibrary(v.isNumber() && v.boolValue());
}

void WZDatabase::acquireFSReservation() { acquireFSReservationOnPath(m_libraryPath); }

void WZDatabase::closeDatabase() {
  // Makes a second close harmless, including the one from the destructor.
  if (!isOpen()) return;
  // The indexes go first: the save that begins the base close finds no rating index.
  m_keywordIndex = nullptr;
  m_ratingIndex = nullptr;
  // The caches and the class list outlive the base close, because the save it begins still comes
  // back into willSaveDatabase and may need them.
  VxDatabase::closeDatabase();
  // createEntities appends to this list, so without clearing it a reopened database would list
  // every class twice and flush each entity twice.
  m_entityClasses.clear();
  // Dropped after the base close, when isOpen() no longer lets libraryFolder store a new one.
  m_libraryFolder = nullptr;
  m_albumsNeedingRecount = nullptr;
  m_foldersNeedingRecount = nullptr;
  m_volumeCache = nullptr;
  m_thumbnailGroups = nullptr;
  // The shared component is asked for only if it already exists, so that closing a database does
  // not bring it into being.
  if (WZDatabaseComponent::doesSharedInstanceExist())
    WZDatabaseComponent::sharedInstance()->removeFromOpenDatabases(this);
}

void WZDatabase::willSaveDatabase() {
  auto charIndexes = platform::refCast<WZCharIndexEntity>(charIndexEntity());
  // A character index entity that is missing or already closing also holds back the rating indexes
  // and the albums' view storage; the base class step runs regardless.
  if (charIndexes && !charIndexes->entityIsClosing()) {
    // During closeDatabase the index is already nil, so rating indexes are written by ordinary
    // saves and not by the closing one.
    if (m_ratingIndex) m_ratingIndex->saveIndexes();
    charIndexes->saveCharIndexes();
    storeViewStorageDictionaries();
  }
  VxDatabase::willSaveDatabase();
}

void WZDatabase::flushCachedModels() {
  // The list is empty before createEntities and after closeDatabase, which makes both flushes do
  // nothing then. Entities are reached in the order they were registered.
  for (const platform::Class* cls : m_entityClasses)
    if (Ref<VxEntity> entity = entityForClass(cls)) entity->flushModels();
}

void WZDatabase::flushAllCachedModels() {
  for (const platform::Class* cls : m_entityClasses)
    if (Ref<VxEntity> entity = entityForClass(cls)) entity->flushAllModels();
}

// ----- connections and entities ---------------------------------------------------------

Ref<VxKDatabaseManager> WZDatabase::databaseManager() const { return databaseManagerForName(kLibraryFile); }
Ref<VxKDatabaseManager> WZDatabase::propertyDatabaseManager() const { return databaseManagerForName(kPropertiesFile); }
// Registered only if the file opened, as is the faces connection below; callers have to expect
// that either is absent.
Ref<VxKDatabaseManager> WZDatabase::imageProxyDatabaseManager() const {
  return databaseManagerForName(kImageProxiesFile);
}
Ref<VxKDatabaseManager> WZDatabase::facesDatabaseManager() const { return databaseManagerForName(kFacesFile); }

// Each accessor finds its entity by the key class given to add in createEntities, so the two lists
// must agree. The result has the base type, and a caller that needs the specific one casts it, as
// willSaveDatabase does.
#define WZ_ENTITY_ACCESSOR(name, cls) \
  Ref<VxEntity> WZDatabase::name() const { return entityForClass(cls::staticClass()); }
WZ_ENTITY_ACCESSOR(albumEntity, WZAlbum)
WZ_ENTITY_ACCESSOR(albumVersionEntity, WZAlbumVersion)
WZ_ENTITY_ACCESSOR(customSortEntryEntity, WZCustomSortEntry)
WZ_ENTITY_ACCESSOR(folderEntity, WZFolder)
WZ_ENTITY_ACCESSOR(importGroupEntity, WZImportGroup)
WZ_ENTITY_ACCESSOR(keywordEntity, WZKeyword)
WZ_ENTITY_ACCESSOR(keywordForVersionEntity, WZKeywordForVersion)
WZ_ENTITY_ACCESSOR(masterEntity, WZMaster)
WZ_ENTITY_ACCESSOR(stackEntryEntity, WZStackEntry)
WZ_ENTITY_ACCESSOR(stackStateEntity, WZStackState)
WZ_ENTITY_ACCESSOR(versionEntity, WZVersion)
WZ_ENTITY_ACCESSOR(volumeEntity, WZVolume)
WZ_ENTITY_ACCESSOR(imageProxyStateEntity, WZImageProxyState)
WZ_ENTITY_ACCESSOR(ipImageProxyStateEntity, QZImageProxyState)
WZ_ENTITY_ACCESSOR(charIndexEntity, WZCharIndex)
WZ_ENTITY_ACCESSOR(placeEntity, WZPlace)
WZ_ENTITY_ACCESSOR(placeNameEntity, WZPlaceName)
WZ_ENTITY_ACCESSOR(placeForVersionEntity, WZPlaceForVersion)
WZ_ENTITY_ACCESSOR(detectedFaceEntity, WZDetectedFace)
WZ_ENTITY_ACCESSOR(faceNameEntity, WZFaceName)
WZ_ENTITY_ACCESSOR(exifNumberPropertyEntity, WZExifNumberPropertyEntity)
WZ_ENTITY_ACCESSOR(exifStringPropertyEntity, WZExifStringPropertyEntity)
WZ_ENTITY_ACCESSOR(iptcPropertyEntity, WZIptcPropertyEntity)
WZ_ENTITY_ACCESSOR(otherPropertyEntity, WZOtherPropertyEntity)
WZ_ENTITY_ACCESSOR(statisticEntity, WZStatisticEntity)
WZ_ENTITY_ACCESSOR(uniqueStringEntity, WZUniqueStringEntity)
#undef WZ_ENTITY_ACCESSOR

// ----- flags ----------------------------------------------------------------------------

void WZDatabase::processNeedToNoteMasterChange() {
  if (!m_needToNoteMasterChange) return;
  // Cleared before the call, not after it: a change flagged while noteMasterChange runs then stays
  // pending for the next round instead of being wiped.
  m_needToNoteMasterChange = false;
  noteMasterChange();
}

void WZDatabase::processNeedToNoteMetadataChange() {
  if (!m_needToNoteMetadataChange) return;
  // Cleared first for the same reason as the master flag.
  m_needToNoteMetadataChange = false;
  noteMetadataChange();
}

// ----- other operations -----------------------------------------------------------------

Ref<WZFolder> WZDatabase::libraryFolder() {
  if (m_libraryFolder) return m_libraryFolder;
  auto folder = platform::refCast<WZFolder>(
      VxModel::modelForUuidFromDatabase(WZFolder::staticClass(), Value(WZFolderLibraryFolderFixedUuid), this));
  // A library without the fixed uuid still has a root, recognized by having no parent; any one
  // such folder is taken.
  if (!folder)
    folder = platform::refCast<WZFolder>(
        VxModel::anyModelFromDatabaseWhere(WZFolder::staticClass(), this, "parentFolderUuid is null"));
  // Only a folder that was found is remembered, and only while the database is open. A failed
  // search is repeated on the next call, and a closed database does not hold on to a model.
  if (folder && isOpen()) m_libraryFolder = folder;
  return folder;
}

Ref<JVMB_QUILLA::VxRidList> WZDatabase::versionIdsInTrash() {
  // Schema minor version 92 and later answer from the index on the version table; 91 and earlier
  // read a list stored as a blob in the admin data. The answers differ when nothing is available:
  // the index branch gives nil, the blob branch an empty list.
  if (schemaMinorVersion() > 91) {
    Ref<VxEntity> versions = versionEntity();
    auto index =
        versions
            ? platform::refCast<JVMB_QUILLA::VxBoolRidIndex>(versions->ridIndexForFieldName(JVMB_QUILLA::VxIsInTrash))
            : nullptr;
    return index ? index->indexForBoolValue(true) : nullptr;
  }
  Ref<VxAdminDataEntity> admin = adminDataEntity();
  std::optional<platform::Bytes> blob =
      admin ? admin->blobPropertyForAreaPropertyName("database", "versionIdsInTrash") : std::nullopt;
  Ref<JVMB_QUILLA::VxRidList> list = blob ? JVMB_QUILLA::VxRidList::createWithData(*blob) : nullptr;
  return list ? list : makeRef<JVMB_QUILLA::VxRidList>();
}

bool WZDatabase::hasTrash() {
  Ref<JVMB_QUILLA::VxRidList> trash = versionIdsInTrash();
  // Nil has to be tested here because the index branch of versionIdsInTrash can return it.
  if (trash && !trash->isEmpty()) return true;
  // Versions were covered by the list above. These are asked one table at a time, stopping at the
  // first hit.
  for (const platform::Class* cls : {WZMaster::staticClass(), WZAlbum::staticClass(), WZFolder::staticClass()})
    if (VxModel::modelExistsFromDatabaseWhere(cls, this, "isInTrash=1")) return true;
  return false;
}

Ref<JVMB_QUILLA::VxRidList> WZDatabase::onlineMasterIds() {
  // Stays empty when there is no volume cache or it gives no answer. The query then finds only
  // masters with fileIsReference=0, which need no volume to be online.
  Value uuids = Value::array({});
  if (m_volumeCache) {
    if (std::optional<JVMB_QUILLA::VxModelSet> online = m_volumeCache->volumesOffline(false)) {
      platform::ValueArray list;
      for (const auto& volume : *online) list.push_back(volume->uuid());
      uuids = Value::array(std::move(list));
    }
  }
  // With volumes A and B online, a referenced master on C is left out, while one with
  // fileIsReference=0 is kept whatever its volume. Trashed and missing masters are excluded in
  // both cases.
  return VxModel::modelIdListFromDatabaseWhere(
      WZMaster::staticClass(), this, "(fileVolumeUuid in (#?) or fileIsReference=0) and isInTrash=0 and isMissing=0",
      uuids);
}

Ref<WZThumbnailGroup> WZDatabase::thumbnailGroupObjectForGroup(const std::string& groupUuid) {
  // The local reference keeps the dictionary alive for this call even if closeDatabase sets the
  // member to nil meanwhile.
  Ref<JVMB_QUILLA::VxLockedDictionary<std::string, Ref<WZThumbnailGroup>>> cache = m_thumbnailGroups;
  if (groupUuid.empty() || !cache) return nullptr;
  if (Ref<WZThumbnailGroup> found = cache->objectForKey(groupUuid)) return found;
  // Made before the spin lock is taken, so the lock is held just for the second lookup and the
  // insertion. If another thread stored a group in between, this one is discarded and all callers
  // share the stored one.
  auto made = makeRef<WZThumbnailGroup>(uuid(), groupUuid);
  std::lock_guard<platform::SpinLock> guard(m_spinlock);
  if (Ref<WZThumbnailGroup> first = cache->objectForKey(groupUuid)) return first;  // another thread was first
  cache->setObjectForKey(made, groupUuid);
  return made;
}

void WZDatabase::storeViewStorageDictionaries() {
  Ref<VxEntity> albums = albumEntity();
  if (!albums) return;
  // Goes through the albums already in memory and loads no others for the purpose.
  for (const auto& model : albums->allCachedModels())
    if (auto album = platform::refCast<WZAlbum>(model)) album->storeViewStorageDictionary();
}

Ref<WZDatabase> WZDatabase::databaseOrDefault(WZDatabase* database) {
  if (database) return Ref<WZDatabase>(database);
  // Gives nil when the default database is not of this class.
  return platform::refCast<WZDatabase>(WZDatabase::database());
}

// ===== The name-search memos ===============================================================

Value WZDatabase::likeMemo(Value WZDatabase::*slot) const {
  // The member pointer selects which memo to read, so the getters share one locked body. The value
  // is copied out while the lock is held.
  platform::MutexLock hold(m_likeMemoLock);
  return this->*slot;
}

void WZDatabase::setLikeMemo(Value WZDatabase::*slot, Value v) {
  platform::MutexLock hold(m_likeMemoLock);
  // The swap moves the old value into the parameter, which outlives the lock guard. A large old
  // result is thus released after the lock is free.
  std::swap(this->*slot, v);
}

// The single getters and setters lock one value at a time. Reading pattern and result through two
// calls can mix two searches; faceNameLikeResultForPattern and rememberFaceNameLike treat the pair
// as one.
Value WZDatabase::lastFaceNameLikePattern() const { return likeMemo(&WZDatabase::m_lastFaceNameLikePattern); }

void WZDatabase::setLastFaceNameLikePattern(Value v) {
  setLikeMemo(&WZDatabase::m_lastFaceNameLikePattern, std::move(v));
}

Value WZDatabase::lastFaceNameLikeResult() const { return likeMemo(&WZDatabase::m_lastFaceNameLikeResult); }

void WZDatabase::setLastFaceNameLikeResult(Value v) {
  setLikeMemo(&WZDatabase::m_lastFaceNameLikeResult, std::move(v));
}

Value WZDatabase::lastPlaceNameLikePattern() const { return likeMemo(&WZDatabase::m_lastPlaceNameLikePattern); }

void WZDatabase::setLastPlaceNameLikePattern(Value v) {
  setLikeMemo(&WZDatabase::m_lastPlaceNameLikePattern, std::move(v));
}

// The language has no setter beside it here; rememberPlaceNameLike stores it together with its
// pattern and result.
Value WZDatabase::lastPlaceNameLikeLanguage() const { return likeMemo(&WZDatabase::m_lastPlaceNameLikeLanguage); }

Value WZDatabase::lastPlaceNameLikeResult() const { return likeMemo(&WZDatabase::m_lastPlaceNameLikeResult); }

void WZDatabase::setLastPlaceNameLikeResult(Value v) {
  setLikeMemo(&WZDatabase::m_lastPlaceNameLikeResult, std::move(v));
}

std::optional<Value> WZDatabase::faceNameLikeResultForPattern(const Value& pattern) const {
  platform::MutexLock hold(m_likeMemoLock);
  // A nil stored pattern means no memo, so even a nil pattern finds nothing after a clear. No
  // value means the search must be run, whereas a nil Value inside the optional is a remembered
  // result.
  if (m_lastFaceNameLikePattern.isNil() || m_lastFaceNameLikePattern != pattern) return std::nullopt;
  return m_lastFaceNameLikeResult;
}

void WZDatabase::rememberFaceNameLike(Value pattern, Value result) {
  // One lock covers both swaps, so a reader never sees the new pattern with the old result. The
  // old values leave in the parameters and are released after the lock.
  platform::MutexLock hold(m_likeMemoLock);
  std::swap(m_lastFaceNameLikeResult, result);
  std::swap(m_lastFaceNameLikePattern, pattern);
}

// Storing a nil pattern is what marks the memo as empty.
void WZDatabase::clearFaceNameLikeMemo() { rememberFaceNameLike(Value(), Value()); }

std::optional<Value> WZDatabase::placeNameLikeResultForPatternLanguage(const Value& pattern,
                                                                       const Value& language) const {
  platform::MutexLock hold(m_likeMemoLock);
  if (m_lastPlaceNameLikePattern.isNil() || m_lastPlaceNameLikePattern != pattern) return std::nullopt;
  // The language is part of the key: a result remembered for "par%" in one language is a miss for
  // "par%" in another.
  if (m_lastPlaceNameLikeLanguage != language) return std::nullopt;
  return m_lastPlaceNameLikeResult;
}

void WZDatabase::rememberPlaceNameLike(Value pattern, Value language, Value result) {
  // All three values change under one lock, so a lookup sees either the whole old search or the
  // whole new one.
  platform::MutexLock hold(m_likeMemoLock);
  std::swap(m_lastPlaceNameLikeResult, result);
  std::swap(m_lastPlaceNameLikeLanguage, language);
  std::swap(m_lastPlaceNameLikePattern, pattern);
}

}  // namespace QZN
