// The version record: life cycle, sizes, relations and forwarders, media types, image-proxy
// states, filters and the class-side queries.
#include "library/model/WZVersion.h"

#include <mutex>

#include "library/database/WZDatabase.h"
#include "library/entities/WZMasterEntity.h"
#include "library/entities/WZSchemaChanges.h"
#include "library/model/QZImageProxyState.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZAlbumQueryAccess.h"
#include "library/model/WZAlbumVersion.h"
#include "library/model/WZFolder.h"
#include "library/model/WZImageProxyState.h"
#include "library/model/WZKeywordForVersion.h"
#include "library/model/WZMaster.h"
#include "library/model/WZPlace.h"
#include "library/model/WZPlaceForVersion.h"
#include "library/model/WZStackContent.h"
#include "library/model/WZThumbnailGroup.h"
#include "platform/UserDefaults.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"
#include "store/VxRelationshipCache.h"
#include "store/VxRidIndex.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxEntity;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelCollection;
using JVMB_QUILLA::VxModelSet;
using JVMB_QUILLA::VxRidList;
using JVMB_QUILLA::VxUuidModel;
using platform::Ref;
using platform::Value;

namespace {

// The where texts of the version queries: originals (and, where asked, trashed versions)
// are left out.
constexpr const char* kNotOriginalNotInTrash = " and isOriginal=0 and isInTrash=0";

// The state of `cls` for the version's uuid, from the version's database; nil when none.
template <class State>
Ref<State> fetchStateForVersion(const WZVersion& version) {
  // The state is found by the version's uuid, so a version that has none yet is answered with null
  // without a query.
  platform::Value uuid = version.uuid();
  if (uuid.isNil()) return nullptr;
  Ref<JVMB_QUILLA::VxDatabase> database = version.database();
  return platform::refCast<State>(
      VxModel::anyModelFromDatabaseWhere(State::staticClass(), database.get(), "versionUuid=?", uuid));
}

// Loads the record of type T with this uuid. A nil uuid, meaning no such relation, gives null
// without touching the database.
template <class T>
Ref<T> recordForUuid(const Value& uuid, VxDatabase* database) {
  if (uuid.isNil()) return nullptr;
  return platform::refCast<T>(VxUuidModel::modelForUuidFromDatabase(T::staticClass(), uuid, database));
}

// Lets the queries below skip the database when there is nothing to look for. A value that is
// neither nil nor a collection does not count as empty.
bool emptyCollection(const Value& v) { return v.isNil() || (v.isCollection() && v.count() == 0); }

std::optional<VxModelSet> versionsWhere(VxDatabase* database, const std::string& where, const Value& arg) {
  return VxModel::modelsFromDatabaseWhere(WZVersion::staticClass(), database, where, arg);
}

}  // namespace

// ----- life cycle -----------------------------------------------------------------------

void WZVersion::initialize() {
  // The flag makes repeated calls harmless: the property setup and the registered default run once
  // per process, in this order.
  static std::once_flag once;
  std::call_once(once, [] {
    initializeProperties();
    platform::UserDefaults::standardUserDefaults().registerDefaults(
        Value::dictionary({{"defaultRenderVersionForExistingVersions", Value(2)}}));
  });
}

void WZVersion::setUuid(const Value& uuid) {
  // Once a version is persisted its uuid is fixed, and a call to change it is ignored without
  // notice. Other records refer to it by that value, for instance the image-proxy states through
  // versionUuid.
  if (isPersisted()) return;
  std::lock_guard<platform::SpinLock> g(_spinlock);
  cacheUuid(uuid);
}

// Drops this object from its entity's cache when nobody else is using it, and tells whether it
// did. Deleted and unpersisted versions are refused at once. The searchable-property cache is
// cleared before the holder check, so it is emptied even when the result is false.
bool WZVersion::flushModel() {
  if (isDeleted() || !isPersisted()) return false;
  clearSearchablePropertyCache();
  Ref<VxEntity> entity = databaseEntity();
  // Holders allowed: the entries the cache really has of this version, and the flush pass.
  if (!entity || retainCount() > VxEntity::cacheHoldsOf(*this) + 1) return false;
  // With two cache entries the count may be at most 3; a fourth holder stops the flush, since
  // dropping the entry then could let a later lookup make a second object for the same row. The
  // flush pass's own hold keeps this object alive through the call.
  entity->uncacheModel(this);
  return true;
}

std::string WZVersion::description() const {
  Value stack = stackUuid();
  std::string base = WZModel::description();
  return stack.isNil() ? base : base + " stackUuid: " + stack.stringValue();
}

// ----- sizes and rotation ---------------------------------------------------------------

ZXSize WZVersion::masterSize() const {
  return ZXMakeSize(masterWidth().unsignedLongLongValue(), masterHeight().unsignedLongLongValue());
}

ZXSize WZVersion::masterSizeWithGeometry() const {
  return ZXMakeSize(processedWidth().unsignedLongLongValue(), processedHeight().unsignedLongLongValue());
}

ZXSize WZVersion::masterSizeWithRotation() const {
  ZXSize size = masterSize();
  int64_t rotation = rotationAsInteger();
  // Only a quarter turn either way exchanges the sides: 4000 by 3000 at 90 becomes 3000 by 4000.
  // The test is for exactly 90 or 270, so the stored rotation has to be within 0 to 359 for this
  // to work.
  if (rotation == 90 || rotation == 270) std::swap(size.width, size.height);
  return size;
}

// Counts quarter turns from 0 to 3. Division and remainder round toward zero in C++, so negative
// angles need the correction: -90 gives -1 and then 3, while 450 gives 5 and then 1. Angles
// between quarter turns drop the rest, so 100 gives 1.
int64_t WZVersion::rotationIndexFromValue(int64_t degrees) {
  int64_t index = (degrees / 90) % 4;
  return index < 0 ? index + 4 : index;
}

// ----- relations ------------------------------------------------------------------------

Ref<WZMaster> WZVersion::master() const {
  Ref<VxDatabase> db = database();
  // The master id column exists from this schema version on, so older libraries go straight to the
  // uuid. The same fallback serves when the id is nil or finds no record.
  if (db->schemaMinorVersion() >= kSchemaChange_WZVersionMasterId) {
    Value id = masterId();
    if (!id.isNil()) {
      if (auto found =
              platform::refCast<WZMaster>(VxModel::modelForIdFromDatabase(WZMaster::staticClass(), id, db.get())))
        return found;
    }
  }
  return recordForUuid<WZMaster>(masterUuid(), db.get());
}

Ref<WZMaster> WZVersion::rawMaster() const { return recordForUuid<WZMaster>(rawMasterUuid(), database().get()); }

Ref<WZMaster> WZVersion::nonRawMaster() const { return recordForUuid<WZMaster>(nonRawMasterUuid(), database().get()); }

// For a raw and JPEG pair, gives the half that is not primary. A version that is neither
// raw-primary nor JPEG-primary has no alternate.
Ref<WZMaster> WZVersion::alternateMaster() const {
  if (isRawPrimary()) return nonRawMaster();
  if (isJpegPrimary()) return rawMaster();
  return nullptr;
}

// Follows the same cases as alternateMaster but loads no record, which is what the prefetch needs
// to collect uuids. Change the two together.
Value WZVersion::alternateMasterUuid() const {
  if (isRawPrimary()) return nonRawMasterUuid();
  if (isJpegPrimary()) return rawMasterUuid();
  return Value();
}

Ref<WZFolder> WZVersion::project() const {
  // The version's own project uuid comes first; when it is nil or finds no folder, the master's
  // project is used.
  if (Ref<WZFolder> folder = recordForUuid<WZFolder>(projectUuid(), database().get())) return folder;
  Ref<WZMaster> m = master();
  return m ? m->project() : nullptr;
}

std::optional<VxModelSet> WZVersion::manualAlbums() const {
  Ref<VxDatabase> db = database();
  // The album ids come from the album-version relation and are then loaded as albums. Nil ids give
  // nullopt, before any album is read.
  Value ids = WZAlbumVersion::albumIdsForVersionIdFromDatabase(modelIdAsNumber(), rkDatabase().get());
  if (ids.isNil()) return std::nullopt;
  return VxModel::modelsForIdsFromDatabase(WZAlbum::staticClass(), ids, db.get());
}

Ref<WZThumbnailGroup> WZVersion::thumbnailGroupObject() const {
  Value group = thumbnailGroup();
  Ref<WZDatabase> db = rkDatabase();
  if (group.isNil() || !db) return nullptr;
  return db->thumbnailGroupObjectForGroup(group.stringValue());
}

// A version outside a stack counts as its own pick; within a stack, the pick is the version listed
// first. A stack whose content cannot be had has no pick.
bool WZVersion::isPick() const {
  Value stack = stackUuid();
  if (stack.isNil()) return true;
  Ref<WZStackContent> content = WZStackContent::stackContentForStackUuidForDatabase(stack, rkDatabase().get());
  if (!content) return false;
  bool first = content->firstVersionUuid() == uuid();
  // The stack content comes back pinned, so the pin has to be released on this path; the
  // comparison is finished before that.
  content->releasePin();
  return first;
}

// Gives the number for the next version: the highest one in use plus 1. For a raw and JPEG pair
// both masters count, so with highest numbers 2 and 4 the result is 5. Without any version the
// highest is taken as 0 and the result is 1.
Value WZVersion::versionCounter() const {
  Value uuids = isRawPlusJpeg() ? Value::set({nonRawMasterUuid(), rawMasterUuid()}) : Value::set({masterUuid()});
  return Value(maxVersionNumberForMasterUuidsFromDatabase(uuids, database().get()).longLongValue() + 1);
}

Ref<WZPlace> WZVersion::overridePlace() const {
  Value id = overridePlaceId();
  if (id.isNil()) return nullptr;
  return platform::refCast<WZPlace>(VxModel::modelForIdFromDatabase(WZPlace::staticClass(), id, database().get()));
}

Ref<WZPlace> WZVersion::mostSpecificPlace() const {
  std::optional<VxModelSet> all = places();
  return all ? WZPlace::mostSpecificPlaceFromPlaces(*all) : nullptr;
}

Ref<WZPlace> WZVersion::smallestPlace() const {
  std::optional<VxModelSet> all = places();
  return all ? WZPlace::smallestPlaceFromPlaces(*all) : nullptr;
}

// A place set by hand as an override wins over the places worked out for the version; the most
// specific of those is used when no override is found.
Ref<WZPlace> WZVersion::checkedPlace() const {
  if (Ref<WZPlace> place = overridePlace()) return place;
  return mostSpecificPlace();
}

bool WZVersion::hasBlankMaster() const { return masterUuid() == Value(WZBlankMasterUuid); }

// ----- forwarders -----------------------------------------------------------------------

Value WZVersion::folderName() const {
  // The name is that of the folder above the project, not of the project itself, which
  // projectDisplayName gives.
  Ref<WZFolder> p = project();
  Ref<WZFolder> parent = p ? p->parentFolder() : nullptr;
  return parent ? parent->displayName() : Value();
}

Value WZVersion::projectDisplayName() const {
  Ref<WZFolder> p = project();
  return p ? p->displayName() : Value();
}

Value WZVersion::projectName() const {
  Ref<WZFolder> p = project();
  return p ? p->name() : Value();
}

Value WZVersion::masterLocation() const {
  Ref<WZFolder> p = project();
  return p ? p->masterLocation() : Value();
}

std::optional<platform::Date> WZVersion::projectDate() const {
  Ref<WZFolder> p = project();
  if (!p) return std::nullopt;
  // The project's date is the start of its image date range. An empty range, or one whose first
  // entry is not a date, gives nullopt.
  Value range = p->imageDateRangeForProject();
  if (range.count() == 0 || !range.at(0).isDate()) return std::nullopt;
  return range.at(0).date();
}

// Makes a getter that asks the master and gives a fixed answer when there is none. Each call goes
// through master() and may read the database. Since the answer for the flags is false, isMissing
// is false too for a version whose master is not found.
#define WZ_MASTER_FORWARDER(Type, name, call, none) \
  Type WZVersion::name() const {                    \
    Ref<WZMaster> m = master();                     \
    return m ? m->call() : none;                    \
  }
WZ_MASTER_FORWARDER(Value, originalFileName, fileName, Value())
WZ_MASTER_FORWARDER(Value, originalFilePath, masterFilePath, Value())
WZ_MASTER_FORWARDER(Value, fileSize, fileSize, Value())
WZ_MASTER_FORWARDER(Value, importGroupName, importGroupName, Value())
WZ_MASTER_FORWARDER(bool, isExternallyEditable, isExternallyEditable, false)
WZ_MASTER_FORWARDER(bool, isMissing, isMissing, false)
WZ_MASTER_FORWARDER(bool, isFileOffline, isOffline, false)
WZ_MASTER_FORWARDER(bool, isFileLikelyAvailable, isLikelyAvailable, false)
WZ_MASTER_FORWARDER(bool, isFileReference, fileIsReference, false)
WZ_MASTER_FORWARDER(bool, isFileAvailable, isReallyAvailable, false)
#undef WZ_MASTER_FORWARDER

// ----- kind of media --------------------------------------------------------------------

namespace {

// Whether the master id is in the master table's "type" list of `type`: nullopt when the
// answer cannot come from the index (not persisted, no index, no id, or an id in none of the
// media lists, as for a masterId that names no master), so the master record decides.
std::optional<bool> typeFromIndex(const WZVersion& version, const char* type) {
  Value id = version.masterId();
  if (!version.isPersisted() || id.isNil()) return std::nullopt;
  Ref<WZDatabase> db = version.rkDatabase();
  Ref<VxEntity> masters = db ? db->masterEntity() : nullptr;
  Ref<JVMB_QUILLA::VxRidIndex> index = masters ? masters->ridIndexForFieldName(WZMasterTypeKey) : nullptr;
  if (!index) return std::nullopt;
  uint64_t rid = id.unsignedLongLongValue();
  bool inAny = false;
  // The loop goes through all three lists even when the wanted one does not match, because finding
  // the id in another list is what turns "unknown" into a definite no.
  for (const char* each : {WZAudioFileType, WZVideoFileType, WZImageFileType}) {
    Ref<VxRidList> list = index->indexForValue(Value(each));
    bool in = list && list->isSet(rid);
    // This compares pointers, not characters, so `type` has to be one of the three constants named
    // in the loop, as the callers below pass it.
    if (in && each == type) return true;
    inAny = inAny || in;
  }
  if (inAny) return false;
  return std::nullopt;
}

}  // namespace

bool WZVersion::isAudio() const {
  // The test asks whether the index gave an answer, not whether the answer was yes. A definite no
  // is returned here as well, and the master is loaded just for nullopt.
  if (std::optional<bool> indexed = typeFromIndex(*this, WZAudioFileType)) return *indexed;
  Ref<WZMaster> m = master();
  return m && m->isAudio();
}

bool WZVersion::isMovie() const {
  if (std::optional<bool> indexed = typeFromIndex(*this, WZVideoFileType)) return *indexed;
  Ref<WZMaster> m = master();
  return m && m->isMovie();
}

bool WZVersion::isImage() const {
  if (std::optional<bool> indexed = typeFromIndex(*this, WZImageFileType)) return *indexed;
  Ref<WZMaster> m = master();
  return m && m->isImage();
}

// ----- image-proxy states ---------------------------------------------------------------

template <class State>
Ref<State> WZVersion::attachedOrFetchedState(Ref<State>& field) {
  // Returns the state already attached, or fetches and attaches one. The fetch runs without the
  // spin lock, since a database read is far too long to make other threads spin.
  if (Ref<State> state = wzLockedCopy(_spinlock, field)) return state;
  Ref<State> fetched = fetchStateForVersion<State>(*this);
  std::lock_guard<platform::SpinLock> g(_spinlock);
  // Another thread may have attached a state during the fetch. That one is kept and this one
  // dropped, so both callers get the same object. A null result is not remembered, so a version
  // without a state queries again on the next call.
  if (!field) field = std::move(fetched);
  return field;
}

Ref<WZImageProxyState> WZVersion::imageProxyState() { return attachedOrFetchedState(m_imageProxyState); }

Ref<QZImageProxyState> WZVersion::ipImageProxyState() { return attachedOrFetchedState(m_ipImageProxyState); }

// ----- smart-album filters --------------------------------------------------------------

bool WZVersion::evaluateFilter(const Ref<platform::Object>& query) const {
  // Without a query, with no query access installed, with the query disabled or with no select to
  // run, nothing restricts the version and it passes.
  Ref<WZAlbumQueryAccess> access = WZAlbumQueryAccess::installed();
  if (!query || !access || !access->isEnabled(*query)) return true;
  Ref<platform::Object> select = access->selectForQueryInDatabase(*query, database().get());
  if (!select) return true;
  auto limit = platform::makeRef<VxRidList>();
  // The album query runs against a list holding this one id, so the database does the matching and
  // any id coming back means the version passes.
  limit->setRid(modelId());
  Ref<VxRidList> matched = access->matchingVersionIdsLimitedToFromDatabase(*select, limit.get(), database().get());
  return matched && !matched->isEmpty();
}

// Does for many versions what evaluateFilter does for one, with a single query limited to their
// ids. All versions are looked up in the one database that databaseForModels gives for the
// collection.
VxModelSet WZVersion::versionsPassingFilter(const VxModelCollection& versions, const Ref<platform::Object>& query) {
  Ref<WZAlbumQueryAccess> access = WZAlbumQueryAccess::installed();
  Ref<VxDatabase> db = VxModel::databaseForModels(versions);
  Ref<platform::Object> select = query && access ? access->selectForQueryInDatabase(*query, db.get()) : nullptr;
  if (select && !versions.empty()) {
    auto limit = platform::makeRef<VxRidList>();
    versions.forEach([&](VxModel* m) {
      limit->setRid(m->modelId());
      return true;
    });
    Ref<VxRidList> matched = access->matchingVersionIdsLimitedToFromDatabase(*select, limit.get(), db.get());
    // A query that ran and matched nothing gives an empty set. This must not fall through to the
    // code below, which returns the input unfiltered.
    if (!matched || matched->isEmpty()) return {};
    return VxModel::modelsForIdListFromDatabase(staticClass(), matched.get(), db.get()).value_or(VxModelSet{});
  }
  // Reached when there is no select to apply or no version to test, so the input is returned
  // whole, as a set.
  VxModelSet all;
  versions.forEach([&](VxModel* m) {
    all.insert(Ref<VxModel>(m));
    return true;
  });
  return all;
}

// ----- writers --------------------------------------------------------------------------

void WZVersion::receiveFileSize(const Value& size) {
  // A nil size leaves whatever is cached untouched.
  if (size.isNil()) return;
  Ref<PropertyCache> basic = wzLockedCopy(_spinlock, m_basicProperties);
  if (!basic) {
    auto made = PropertyCache::dictionary();
    std::lock_guard<platform::SpinLock> g(_spinlock);
    // The dictionary is made before taking the lock and installed if there is still none. Reading
    // the member back afterwards makes sure the size goes into the shared dictionary, even when
    // another thread installed its own first.
    if (!m_basicProperties) m_basicProperties = made;
    basic = m_basicProperties;
  }
  basic->setObjectForKey(size, "FileSize");
}

// ----- class side -----------------------------------------------------------------------

std::optional<VxModelSet> WZVersion::versionsForLibrary() {
  return VxModel::modelsFromDatabaseWhere(staticClass(), nullptr, "isOriginal=0 and isInTrash=0");
}

std::optional<VxModelSet> WZVersion::versionsForMasters(const VxModelCollection& masters) {
  if (masters.empty()) return std::nullopt;
  return versionsForMasterUuidsFromDatabase(VxUuidModel::uuidsForModels(masters),
                                            VxModel::databaseForModels(masters).get());
}

std::optional<VxModelSet> WZVersion::versionsForMasterUuidsFromDatabase(const Value& uuids, VxDatabase* database) {
  // An empty list cannot match, so the query is skipped. Callers get nullopt here, not an empty
  // set.
  if (emptyCollection(uuids)) return std::nullopt;
  return versionsWhere(database, std::string("masterUuid in (#?)") + kNotOriginalNotInTrash, uuids);
}

std::optional<VxModelSet> WZVersion::versionsForProject(const WZFolder* project) {
  if (!project) return std::nullopt;
  return versionsForProjectUuidFromDatabase(project->uuid(), project->database().get());
}

std::optional<VxModelSet> WZVersion::versionsForProjectUuidsFromDatabase(const Value& uuids, VxDatabase* database) {
  if (emptyCollection(uuids)) return std::nullopt;
  return versionsWhere(database, std::string("projectUuid in (#?)") + kNotOriginalNotInTrash, uuids);
}

std::optional<VxModelSet> WZVersion::versionsForProjectUuidFromDatabase(const Value& uuid, VxDatabase* database) {
  return versionsWhere(database, std::string("projectUuid=?") + kNotOriginalNotInTrash, uuid);
}

std::optional<VxModelSet> WZVersion::versionsForStackUuidsFromDatabase(const Value& uuids, VxDatabase* database) {
  if (emptyCollection(uuids)) return std::nullopt;
  // Unlike the master and project queries, the stack queries keep versions in the trash and leave
  // out just the originals.
  return versionsWhere(database, "stackUuid in (#?) and isOriginal=0", uuids);
}

std::optional<VxModelSet> WZVersion::versionsForStackUuidFromDatabase(const Value& uuid, VxDatabase* database) {
  return versionsWhere(database, "stackUuid=? and isOriginal=0", uuid);
}

Value WZVersion::maxVersionNumberForMasterUuidsFromDatabase(const Value& uuids, VxDatabase* database) {
  // Originals and trashed versions are counted too, as no filter is added, so versionCounter does
  // not hand out a number that a version in the trash still holds.
  Value max = VxModel::selectOneObjectFromDatabaseWhere(staticClass(), "max(versionNumber)", database,
                                                        "masterUuid in (#?)", uuids);
  // SQL's max over no rows is NULL, which is turned into 0 here so that callers can add 1
  // directly.
  return max.isNil() || max.isNull() ? Value(0) : max;
}

// Finds versions that the manual albums in this project use but that belong to another project. It
// merges the id lists of the albums, then selects the versions among them whose project uuid
// differs.
std::optional<VxModelSet> WZVersion::versionsExternalToProject(const WZFolder* project) {
  if (!project) return std::nullopt;
  std::optional<VxModelSet> albums =
      WZAlbum::albumsOfSubclassInFolder(3, const_cast<WZFolder*>(project));  // manual albums
  if (!albums || albums->empty()) return std::nullopt;
  auto all = platform::makeRef<VxRidList>();
  for (const Ref<VxModel>& m : *albums) {
    // Merging into one list means a version in several albums is listed once. Albums without a
    // list add nothing.
    if (auto album = platform::refCast<WZAlbum>(m))
      if (Ref<VxRidList> ids = album->versionIdList()) all->orRids(ids.get());
  }
  if (all->isEmpty()) return std::nullopt;
  // In SQL a comparison with NULL does not hold, so a version without a project uuid is not
  // selected.
  return VxModel::modelsFromDatabaseWhere(staticClass(), project->database().get(),
                                          "modelId in (#?) and projectUuid<>?", Value(all), project->uuid());
}

Ref<WZVersion> WZVersion::versionForAddress(JVMB_QUILLA::VxAddress* address) {
  return platform::refCast<WZVersion>(VxModel::modelForAddress(staticClass(), address));
}

// Takes the first project uuid that is not nil as the reference and compares the following ones
// with it. An empty collection gives true.
bool WZVersion::allInSameProject(const VxModelCollection& versions) {
  Value reference;
  bool same = true;
  versions.forEach([&](VxModel* m) {
    auto* v = static_cast<WZVersion*>(m);
    Value uuid = v->projectUuid();
    if (reference.isNil()) {
      reference = uuid;
      return true;
    }
    same = uuid == reference;
    // Handing back false ends the walk at the first version from another project.
    return same;
  });
  return same;
}

std::optional<std::pair<platform::Date, platform::Date>> WZVersion::dateRangeOfVersions(
    const VxModelCollection& versions) {
  std::optional<platform::Date> min, max;
  versions.forEach([&](VxModel* m) {
    std::optional<platform::Date> d = static_cast<WZVersion*>(m)->imageDate();
    // Versions without an image date are skipped, not counted as a bound.
    if (!d) return true;
    if (!min || *d < *min) min = d;
    if (!max || *max < *d) max = d;
    return true;
  });
  // Both bounds are set by the first dated version, so testing one is enough before reading both.
  // A single dated version gives a range that starts and ends on the same date.
  if (!min) return std::nullopt;
  return std::make_pair(*min, *max);
}

// Loads the named relations of many versions in a few queries, so that later access to each
// version need not go to the database one by one. Relations it does not know are ignored.
void WZVersion::prefetchRelationshipsForObjects(const Value& relationships, const VxModelCollection& versions) {
  if (emptyCollection(relationships) || versions.empty()) return;
  auto named = [&](const char* name) {
    Value n(name);
    // The names may come as a set, which is looked up directly, or as an array, which is searched
    // in turn.
    if (const auto* set = relationships.setIf()) return set->count(n) != 0;
    for (const Value& each : relationships.arrayValue())
      if (each == n) return true;
    return false;
  };
  Ref<VxDatabase> db = VxModel::databaseForModels(versions);
  Ref<WZDatabase> library = platform::refCast<WZDatabase>(db);
  // Collects one uuid per version through the given getter. The set drops nils and duplicates, so
  // a master shared by many versions is asked for once. The loaded records are not used here; the
  // query is run for its effect on the model cache.
  auto gather = [&](Value (WZVersion::*get)() const) {
    platform::ValueSet uuids;
    versions.forEach([&](VxModel* m) {
      Value uuid = (static_cast<WZVersion*>(m)->*get)();
      if (!uuid.isNil()) uuids.insert(uuid);
      return true;
    });
    if (!uuids.empty())
      (void)VxUuidModel::modelsForUuidsFromDatabase(WZMaster::staticClass(), Value::set(uuids), db.get());
  };
  if (named("master")) gather(&WZVersion::masterUuid);
  if (named("alternateMaster")) gather(&WZVersion::alternateMasterUuid);
  bool keywords = named("keywords"), placesNamed = named("places");
  // The keyword and place caches belong to WZDatabase, so a database of another kind ends the work
  // here, after the masters have been handled.
  if (!library || (!keywords && !placesNamed)) return;
  Value ids = VxModel::modelIdsForModels(versions);
  if (Ref<JVMB_QUILLA::VxRelationshipCache> cache = keywords ? library->keywordIdsForVersionId() : nullptr) {
    // The found keys are ignored; the call serves to learn which versions the cache does not hold
    // yet, so that those alone are queried.
    platform::ValueSet notCached;
    (void)cache->foreignKeysForPrimaryKeysNotCached(ids, &notCached);
    if (!notCached.empty()) {
      Value byVersion =
          WZKeywordForVersion::dictionaryOfKeywordIdsForVersionIdsFromDatabase(Value::set(notCached), library.get());
      // Goes through the ids asked for, not the rows found, so a version without keywords is
      // handed to the cache as well.
      for (const Value& id : notCached) cache->cacheForeignKeysForKey(byVersion[id], id);
    }
  }
  if (Ref<JVMB_QUILLA::VxRelationshipCache> cache = placesNamed ? library->placeIdsForVersionId() : nullptr) {
    platform::ValueSet notCached;
    (void)cache->foreignKeysForPrimaryKeysNotCached(ids, &notCached);
    if (!notCached.empty()) {
      Value byVersion = WZPlaceForVersion::placeIdLookupForVersionIdsFromDatabase(Value::set(notCached), library.get());
      // Here the walk follows the entries of the lookup itself, storing the place ids under the
      // version id they came with.
      for (const auto& [id, placeIds] : byVersion.dictionaryValue()) cache->cacheForeignKeysForKey(placeIds, id);
    }
  }
}

}  // namespace QZN
