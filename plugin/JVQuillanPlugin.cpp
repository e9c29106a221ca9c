// The plug-in's life cycle, options and loads.
#include "plugin/JVQuillanPlugin.h"

#include <utility>

#include "host/JVFrameworkVersion.h"
#include "host/JVMediaBrowserConstants.h"
#include "host/JVPluginManager.h"
#include "library/database/WZVolumeManager.h"
#include "library/model/WZAlbum.h"
#include "platform/ApplicationLookup.h"
#include "platform/Date.h"
#include "platform/FileManager.h"
#include "platform/Path.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "plugin/JVMediaManager+Internal.h"
#include "query/QueryClasses.h"

using platform::Date;
using platform::FileManager;
using platform::Path;
using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(JVQuillanPlugin, JVQuillaMediaManager, nullptr, nullptr)

namespace {

std::map<std::string, int64_t> makeTopLevelContainerOrder() {
  return {
      {JVQuillaEventsFolderTypeIdentifier, 0},         {JVQuillaLibraryAlbumTypeIdentifier, 1},
      {JVQuillaFacesAlbumTypeIdentifier, 2},           {JVQuillaPlacesAlbumTypeIdentifier, 3},
      {JVQuillaLastViewedEventAlbumTypeIdentifier, 4}, {JVQuillaSpecialAlbumTypeIdentifier, 5},
      {JVQuillaMonthAlbumTypeIdentifier, 6},           {JVQuillaFlaggedAlbumTypeIdentifier, 7},
  };
}

// The values are two-letter ISO 3166 codes. The keys are English names in exactly this spelling,
// so any other spelling finds nothing.
std::map<std::string, std::string> makeCountryCodesByName() {
  return {
      {"Argentina", "AR"},      {"Australia", "AU"},     {"Austria", "AT"},      {"Belgium", "BE"},
      {"Brazil", "BR"},         {"Canada", "CA"},        {"China", "CN"},        {"Czech Republic", "CZ"},
      {"Denmark", "DK"},        {"Finland", "FI"},       {"France", "FR"},       {"Germany", "DE"},
      {"Greece", "GR"},         {"Hong Kong", "HK"},     {"India", "IN"},        {"Ireland", "IE"},
      {"Italy", "IT"},          {"Japan", "JP"},         {"Mexico", "MX"},       {"Netherlands", "NL"},
      {"New Zealand", "NZ"},    {"Norway", "NO"},        {"Poland", "PL"},       {"Portugal", "PT"},
      {"Russia", "RU"},         {"Singapore", "SG"},     {"South Africa", "ZA"}, {"Spain", "ES"},
      {"Sweden", "SE"},         {"Switzerland", "CH"},   {"Thailand", "TH"},     {"Turkey", "TR"},
      {"United Kingdom", "GB"}, {"United States", "US"},
  };
}

// Closes and drops the plug-in's database when it goes out of scope, also when an exception
// passes through.
class DatabaseCloser {
 public:
  explicit DatabaseCloser(JVQuillanPlugin& plugin) : plugin_(plugin) {}
  // Copying is ruled out because each copy would close the database again at its own end of scope.
  DatabaseCloser(const DatabaseCloser&) = delete;
  DatabaseCloser& operator=(const DatabaseCloser&) = delete;
  ~DatabaseCloser() {
    // The local reference keeps the database alive during the close. Closing comes first, since
    // the plug-in gives up its reference on the next line.
    if (Ref<QZN::WZDatabase> db = plugin_.database()) db->closeDatabase();
    plugin_.setDatabase(nullptr);
  }

 private:
  JVQuillanPlugin& plugin_;
};

}  // namespace

// ===== Creation and destruction ==============================================================

JVQuillanPlugin::JVQuillanPlugin(Ref<JVBundle> bundle, std::string identifier, JVPluginServices services)
    : JVQuillaMediaManager(std::move(bundle), std::move(identifier)),
      services_(services.withDefaults()),
      _topLevelContainerOrder(makeTopLevelContainerOrder()),
      _countryCodesByName(makeCountryCodesByName()),
      _albumsNeedSort(Value::dictionary()) {
  QZN::registerQueryClasses();
  JVMediaManagerInternal::_privateInit(*this);
  // Stands until a load records the date of the album XML; unloadData later puts the distant past
  // in its place.
  setModificationDate(Date::distantFuture());
  replaceFolderPath(readAlbumXmlPath(/*afterChange=*/false));
  setLoadThreadPriority(0.5);
  // The preference may be a number or a text and replaces the default of 0.5 only between 0 and 1,
  // both included. A value such as 1.5 is ignored and is not cut to 1.
  Value priority = platform::UserDefaults::standardUserDefaults().objectForKey(kThreadPriorityDefaultKey);
  if (priority.isNumber() || priority.isText()) {
    double p = priority.doubleValue();
    if (p >= 0.0 && p <= 1.0) setLoadThreadPriority(p);
  }
}

JVQuillanPlugin::~JVQuillanPlugin() {
  // setDatabase takes _fieldsLock itself, so it is called before the block below that holds the
  // same lock.
  setDatabase(nullptr);
  _loadResults.reset();
  {
    std::lock_guard hold(_publishedResultsLock);
    _publishedResults.reset();
  }
  {
    std::lock_guard hold(_appIconLock);
    _appIcon = nullptr;
  }
  // The load lock is taken around _fieldsLock here; keep this order wherever both are needed, or
  // two threads could wait for each other.
  JVMediaManagerInternal::lockLoadData(*this);
  {
    std::lock_guard hold(_fieldsLock);
    _folderPaths.clear();
    _projectGroups.clear();
    m_QuillaAppVersionString.reset();
  }
  JVMediaManagerInternal::unlockLoadData(*this);
  _albumsNeedSort = Value();
  _albumContents = Value();
  _webAccountConfigInfos = Value();
  // Comes last, as the counterpart of _privateInit in the constructor.
  JVMediaManagerInternal::_privateDealloc(*this);
}

// ===== Host options ==========================================================================

bool JVQuillanPlugin::optionIsSet(const char* key) const { return extendedAttributeForKey(key).boolValue(); }

bool JVQuillanPlugin::_showInvisibleItems() const { return optionIsSet(JVQuillaShowInvisibleItemsAttributeKey); }

bool JVQuillanPlugin::_showTrashAlbum() const { return optionIsSet(JVQuillaShowTrashAlbumAttributeKey); }

bool JVQuillanPlugin::_showSlideshowTypeAlbum() const { return optionIsSet(JVQuillaShowSlideshowAlbumAttributeKey); }

bool JVQuillanPlugin::_chronexMode() const { return optionIsSet(JVQuillaUseChronexDBasePathAttributeKey); }

void JVQuillanPlugin::setExtendedAttributes(const Value& attributes) {
  if (!attributes.isDictionary()) return;
  bool changed = false;
  // Compared before the base class receives the new attributes, since optionIsSet reads those now
  // in force; afterwards no difference would show. An option that is not given counts as
  // unchanged.
  for (const char* key : {JVQuillaShowInvisibleItemsAttributeKey, JVQuillaShowTrashAlbumAttributeKey,
                          JVQuillaShowSlideshowAlbumAttributeKey}) {
    Value given = attributes[Value(key)];
    if (!given.isNil() && given.boolValue() != optionIsSet(key)) {
      changed = true;
      break;
    }
  }
  // Also read beforehand, so that leaving the backup mode can be told from never having been in
  // it.
  bool wasBackupMode = _chronexMode();
  JVQuillaMediaManager::setExtendedAttributes(attributes);
  Value backupPath = attributes[Value(JVQuillaChronexDBasePathAttributeKey)];
  // A usable backup path comes first and asks for a load on each call, even when the path is the
  // same. If the mode is on but the path is missing or empty, the folder path stays and only a
  // changed option asks for a load.
  if (_chronexMode() && backupPath.isText() && !backupPath.text().empty()) {
    checkAndCreateRootMediaGroup(true);
    replaceFolderPath(backupPath.text());
    JVMediaManagerInternal::_loadDataIfNeeded(*this);
  } else if (wasBackupMode && !_chronexMode()) {
    // Back from the backup library to the one of the shared preferences.
    replaceFolderPath(readAlbumXmlPath(/*afterChange=*/false));
    JVMediaManagerInternal::_loadDataIfNeeded(*this);
  } else if (changed) {
    JVMediaManagerInternal::_loadDataIfNeeded(*this);
  }
}

// ===== Life cycle and loading ================================================================

void JVQuillanPlugin::loadData() {
  // Asked before the shared load starts, so the library is watched and warmed only while no load
  // lock has been created.
  if (!didCreateLoadDataLock()) watchAndWarmLibrary();
  JVMediaManagerInternal::loadData(*this);
}

void JVQuillanPlugin::unloadData() {
  JVMediaManagerInternal::unloadData(*this);
  services_.pathWatcher->refreshAllPaths(this);
  setModificationDate(Date::distantPast());
}

void JVQuillanPlugin::cancelLoadData() { JVMediaManagerInternal::cancelLoadData(*this); }

bool JVQuillanPlugin::canLoadData() {
  std::optional<std::string> xmlPath = dBasePath();
  if (!xmlPath || !FileManager::defaultManager().fileExistsAtPath(*xmlPath)) return false;
  Value xml = platform::PropertyList::readFile(*xmlPath);
  Value version = xml.isDictionary() ? xml[Value(JVQuillaAppVersionKey)] : Value();
  int major = 0;
  if (version.isText()) JVVersionFromString(version.text(), &major, nullptr);
  // Only the major number counts: "9.4" passes and "8.1.2" does not. A version that is missing or
  // not stored as text leaves the number at 0 and is refused.
  return major > 8;
}

Ref<JVMediaGroup> JVQuillanPlugin::performLoadData() {
  std::optional<std::string> xmlPath = dBasePath();
  if (!xmlPath) return nullptr;
  // Taken before the library is read, so a change to the XML during the load is still newer than
  // the date recorded. It stays at the distant past if the file's attributes can't be read.
  Date xmlDate = Date::distantPast();
  if (std::optional<platform::FileAttributes> attributes =
          FileManager::defaultManager().attributesOfItemAtPath(*xmlPath))
    xmlDate = attributes->modificationDate;
  std::string library = libraryPathForAlbumXmlPath(*xmlPath);
  // A library older than this data model ends the load before the lock is taken, so no database is
  // made and the modification date stays as it was.
  if (services_.libraryVersionNumberForPath(library) < QZN::WZDataModelVersion_300) return nullptr;

  // The lock comes from the shared plug-in manager by identifier, so every plug-in that asks for
  // the same identifier waits here.
  std::unique_lock hold(
      JVPluginManager::sharedPluginManager().loadLockForIdentifier(JVQuillanTessarelLoadingLockIdentifier));
  Ref<JVMediaGroup> root;
  {
    // Created before the database is set, so it also covers a failed opening. Its scope ends
    // before the unlock below, which means the database is closed while the load lock is still
    // held.
    DatabaseCloser closer(*this);
    setDatabase(services_.makeLibraryDatabase(library));
    Ref<QZN::WZDatabase> db = database();
    if (db && db->openDatabaseWithOptions(kLibraryOpenOptions)) {
      // The volumes are brought up to date before rootGroup builds the tree from the open
      // database.
      QZN::WZVolumeManager::sharedInstance().updateAllVolumesForDatabase(db.get());
      root = rootGroup();
    }
    // Set even when the database could not be opened and the root stays null.
    setModificationDate(xmlDate);
  }
  hold.unlock();
  // After a failed load nothing is published, so readers keep the results of the last successful
  // one.
  if (root) publishLoadResults();
  return root;
}

void JVQuillanPlugin::_finishedLoading(const Groups& groups) {
  for (const Ref<JVMediaGroup>& group : groups) {
    if (!group || !JVIdentifierEquals(group->typeIdentifier(), JVQuillaEventsFolderTypeIdentifier)) continue;
    // The children of the first Events folder are moved out of the tree and kept for
    // projectGroups(). They are fetched before the lock is taken and removed from the folder only
    // after they have been stored.
    Groups children = group->childGroups();
    {
      std::lock_guard hold(_fieldsLock);
      _projectGroups = std::move(children);
    }
    group->setChildGroups({});
    return;
  }
}

// ===== Accessors =============================================================================

std::optional<std::string> JVQuillanPlugin::uniqueID() { return kUniqueID; }

uint64_t JVQuillanPlugin::displayMediaTypesForBrowserType(uint64_t browserType) {
  switch (browserType) {
    case 0:
      return 1;
    case 1:
      return 6;
    case 2:
      return 4;
    case 3:
      return 7;
    default:
      return 0;
  }
}

bool JVQuillanPlugin::appInstalled() {
  return platform::ApplicationLookup::applicationPathForCreatorCode(kQuillaCreatorCode).has_value();
}

JVQuillanPlugin::Groups JVQuillanPlugin::projectGroups() {
  // The caller gets a copy of the list made under the lock, so a later load can replace the stored
  // list while the copy is in use. The groups themselves are shared.
  std::lock_guard hold(_fieldsLock);
  return _projectGroups;
}

std::optional<std::string> JVQuillanPlugin::QuillaApplicationVersion() {
  std::lock_guard hold(_fieldsLock);
  return m_QuillaAppVersionString;
}

void JVQuillanPlugin::setQuillaApplicationVersion(std::optional<std::string> version) {
  std::lock_guard hold(_fieldsLock);
  m_QuillaAppVersionString = std::move(version);
}

Ref<QZN::WZDatabase> JVQuillanPlugin::database() const {
  std::lock_guard hold(_fieldsLock);
  return _database;
}

void JVQuillanPlugin::setDatabase(Ref<QZN::WZDatabase> database) {
  {
    std::lock_guard hold(_fieldsLock);
    // The swap leaves the old database in the parameter, which outlives the inner block.
    _database.swap(database);
  }
  // The old database, if any, is released here, outside the lock.
}

// ===== Load results ==========================================================================

JVLoadResults& JVQuillanPlugin::loadingResults() {
  // The results of the running load are created on first use and touched without a lock. Other
  // threads should see them only through publishLoadResults.
  if (!_loadResults) _loadResults = std::make_shared<JVLoadResults>();
  return *_loadResults;
}

// Replaces the collection with a new one, so nothing gathered earlier carries over.
void JVQuillanPlugin::unloadMasterImageList() { _loadResults = std::make_shared<JVLoadResults>(); }

std::shared_ptr<const JVLoadResults> JVQuillanPlugin::loadResults() const {
  std::lock_guard hold(_publishedResultsLock);
  // The returned pointer keeps its results alive and unchanged by later loads. It is null until
  // the first publication, so callers must check it.
  return _publishedResults;
}

void JVQuillanPlugin::publishLoadResults() {
  // Publishing hands the collection over as const and leaves _loadResults empty, so the next load
  // starts a new one instead of changing what readers hold. A load that gathered nothing still
  // publishes an empty object, not null.
  std::shared_ptr<const JVLoadResults> results =
      _loadResults ? std::shared_ptr<const JVLoadResults>(std::move(_loadResults)) : std::make_shared<JVLoadResults>();
  _loadResults.reset();
  {
    std::lock_guard hold(_publishedResultsLock);
    _publishedResults.swap(results);
  }
  // The results replaced are released here, outside the lock, unless a reader still holds them.
}
