// The version's searchable properties: the five metadata caches loaded one version at a time
// or for many with one statement per table, the basic properties, the derived values, the
// places and the keywords of the version.
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>

#include "library/database/WZDatabase.h"
#include "library/entities/WZUniqueStringEntity.h"
#include "library/model/GeoType.h"
#include "library/model/String+VantilsFix.h"
#include "library/model/WZFolder.h"
#include "library/model/WZKeyword.h"
#include "library/model/WZKeywordForVersion.h"
#include "library/model/WZMaster.h"
#include "library/model/WZPlace.h"
#include "library/model/WZPlaceForVersion.h"
#include "library/model/WZPropertyKeys.h"
#include "library/model/WZSearchableProperty.h"
#include "library/model/WZStrings.h"
#include "library/model/WZVersion.h"
#include "platform/Log.h"
#include "platform/TextFormat.h"
#include "platform/Utf16.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/VxEntity.h"
#include "store/VxRelationshipCache.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxEntity;
using JVMB_QUILLA::VxKResultSet;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelArray;
using JVMB_QUILLA::VxModelCollection;
using JVMB_QUILLA::VxModelSet;
using JVMB_QUILLA::VxRelationshipCache;
using JVMB_QUILLA::VxRidList;
using platform::Ref;
using platform::Value;

namespace {

// The three kinds of property table, by their columns.
enum class RowKind {
  String,  // propertyKey, versionId, stringId
  Number,  // propertyKey, versionId, numberProperty
  Other,   // propertyKey, propertyType, versionId, stringId, numberProperty
};

// The select lists, made once for the process.
struct SelectLists {
  // The order of names here fixes the column indexes that readPropertyRows uses. versionId is
  // column 1 in the first two lists but column 2 in the third, because propertyType comes before
  // it there, so a reordered list needs matching changes in that method.
  std::string string = VxEntity::makeList({"propertyKey", "versionId", "stringId"});
  std::string number = VxEntity::makeList({"propertyKey", "versionId", "numberProperty"});
  std::string other = VxEntity::makeList({"propertyKey", "propertyType", "versionId", "stringId", "numberProperty"});
};

// The lists live on the heap and are not freed, so code that runs during process exit can still
// use them. The function-local static is initialized once, even if several threads make the first
// call together.
const SelectLists& selectLists() {
  static const SelectLists* lists = new SelectLists;
  return *lists;
}

const std::string& listFor(RowKind kind) {
  const SelectLists& l = selectLists();
  return kind == RowKind::String ? l.string : kind == RowKind::Number ? l.number : l.other;
}

// Where a row's value goes: the cache of the row's version (its id as read) and type.
using CacheOfRow =
    std::function<Ref<WZVersion::PropertyCache>(const Value& versionId, int32_t type, WZVersion** version)>;

// Reads the rows of `where` of one property table into the caches `cacheOf` names. The
// texts of the rows' string ids are fetched with one query first. A failure logs and leaves
// what was read.
void readPropertyRows(const char* caller, WZDatabase& db, const Ref<VxEntity>& table, RowKind kind, int32_t type,
                      const std::string& where, const Value& args, const CacheOfRow& cacheOf) {
  // With no table or no connection the method returns without a log line, and the caches keep what
  // they had.
  Ref<JVMB_QUILLA::VxKDatabaseManager> connection = db.propertyDatabaseManager();
  if (!table || !connection) return;
  Ref<VxKResultSet> rs;
  try {
    // Pending writes have to land first, or the queries below could miss property rows that are
    // already queued for this table.
    table->waitForOutstandingWrites();
    Ref<WZUniqueStringEntity> strings = platform::refCast<WZUniqueStringEntity>(db.uniqueStringEntity());
    // Number tables have no stringId column, so the text lookup is left out for them.
    if (kind != RowKind::Number && strings) {
      auto ids = platform::makeRef<VxRidList>();
      // Uses the same where clause and arguments as the main select below, so the ids collected
      // here belong to the rows about to be read. Loading their texts together avoids one text
      // query for each row.
      table->insertIntoRidListIdsForColumnWhereArgs(ids.get(), "stringId", where, args);
      strings->cacheStringsForStringIds(ids.get());
    }
    rs = connection->queryWithArgs(table->sqlForSelectWhere(listFor(kind), where), args);
    if (!rs) return;
    // Follows the select lists: in an Other row propertyType sits at 1 and pushes versionId to 2,
    // while in the other two kinds versionId is at 1.
    const int64_t versionColumn = kind == RowKind::Other ? 2 : 1;
    // Taken through reusablePropertyKey like each row's key, so that the comparison in the loop is
    // between values made the same way.
    const Value imageDateKey = WZSearchableProperty::reusablePropertyKey(Value(WZPropertyExifImageDateKey));
    while (rs->next()) {
      Value key = rs->textValueForColumnIndex(0);
      if (key.isNil()) continue;
      key = WZSearchableProperty::reusablePropertyKey(key);
      // Only Other rows carry their own type. For the other kinds the whole table holds one type,
      // which the caller passes in, and for Other the passed type has no effect here.
      int32_t rowType = kind == RowKind::Other ? static_cast<int32_t>(rs->intForColumnIndex(1)) : type;
      WZVersion* version = nullptr;
      // The callback picks the target dictionary and also reports the version, which the image
      // date case below needs. A null cache means that the row belongs to no known version or to a
      // type without a cache, and the row is skipped.
      Ref<WZVersion::PropertyCache> cache = cacheOf(rs->intNumberForColumnIndex(versionColumn), rowType, &version);
      if (!cache) continue;
      Value value;
      // The index of stringId, or -1 for number tables. The -1 is turned into a nil id on the next
      // line, so no read is made with a negative column.
      int64_t stringColumn = kind == RowKind::Other ? 3 : kind == RowKind::String ? 2 : -1;
      Value stringId = stringColumn >= 0 ? rs->intNumberForColumnIndex(stringColumn) : Value();
      // Chooses the row's value in a fixed order. A string id wins and gives its cached text. A
      // String row without an id is skipped. The EXIF image date number is replaced by the
      // version's own imageDate(). What remains is read as a number, from column 4 for Other and
      // column 2 for Number. For example, an Other row with a null stringId and 5 in
      // numberProperty stores 5 under its key.
      if (!stringId.isNil())
        value = strings ? strings->cachedStringForId(stringId) : Value();
      else if (kind == RowKind::String)
        continue;
      else if (type == 3 && kind == RowKind::Number && key == imageDateKey && version)
        value = version->imageDate() ? Value(*version->imageDate()) : Value();
      else
        value = rs->numberForColumnIndex(kind == RowKind::Other ? 4 : 2);
      // A nil value, such as an id with no cached text or a version with no image date, stores
      // nothing, so an absent key is how the dictionary says there is no value.
      if (!value.isNil()) cache->setObjectForKey(value, key);
    }
  } catch (const std::exception& e) {
    platform::consoleLog(std::string("Caught exception in ") + caller + ": " + e.what());
  } catch (...) {
    platform::consoleLog(std::string("Caught exception in ") + caller + ": unknown");
  }
  // Placed after the catch blocks so that the result set is closed after a failure in the loop as
  // well as after a full read. That is why rs is declared outside the try.
  if (rs) rs->close();
}

// The model ids of the versions needing a cache, with their versions by id.
struct Batch {
  // Stays null until the first version that needs a cache is found, so callers test for null
  // before they test for empty.
  Ref<VxRidList> ids;
  // These are plain pointers that hold no reference. The collection the batch was made from must
  // keep its versions alive for as long as the batch is used.
  std::unordered_map<uint64_t, WZVersion*> byId;
};

}  // namespace

// ----- caches ---------------------------------------------------------------------------

void WZVersion::initializeProperties() { (void)selectLists(); }

// Maps a property type number to its dictionary. The reference is copied under the lock, so a
// caller can go on using the dictionary after clearSearchablePropertyCache has dropped the field.
// Types without a dictionary give null, which readPropertyRows takes as an order to skip the row.
Ref<WZVersion::PropertyCache> WZVersion::propertyValueCacheForPropertyType(int32_t type) const {
  std::lock_guard<platform::SpinLock> g(_spinlock);
  switch (type) {
    case 3:
      return m_exifProperties;
    case 4:
      return m_iptcProperties;
    case 7:
      return m_customProperties;
    case 8:
      return m_adjustmentProperties;
    case 9:
      return m_statistics;
    default:
      return nullptr;
  }
}

namespace {

// Checks, allocates without the lock, then checks again under it, so the spin lock is not held
// during an allocation. If two threads race, the first one to store wins and the other's
// dictionary is discarded. An existing dictionary is not replaced, so values already read stay in
// place.
void createIfMissing(platform::SpinLock& lock, Ref<WZVersion::PropertyCache>& field) {
  if (wzLockedCopy(lock, field)) return;
  auto made = WZVersion::PropertyCache::dictionary();
  std::lock_guard<platform::SpinLock> g(lock);
  if (!field) field = std::move(made);
}

}  // namespace

void WZVersion::createExifPropertyCache() { createIfMissing(_spinlock, m_exifProperties); }
void WZVersion::createIptcPropertyCache() { createIfMissing(_spinlock, m_iptcProperties); }
void WZVersion::createStatisticCache() { createIfMissing(_spinlock, m_statistics); }

// The custom and adjustment dictionaries are filled from one table by one read, so they are
// created as a pair under a single lock. That lets the test of m_customProperties stand for both.
// If only one were set, rows of the other type would find no cache and be lost.
void WZVersion::createOtherPropertyCache() {
  if (wzLockedCopy(_spinlock, m_customProperties)) return;
  auto custom = PropertyCache::dictionary(), adjustments = PropertyCache::dictionary();
  std::lock_guard<platform::SpinLock> g(_spinlock);
  if (m_customProperties) return;
  m_customProperties = std::move(custom);
  m_adjustmentProperties = std::move(adjustments);
}

// Creates empty dictionaries and reads nothing. Originals get no statistics dictionary, in line
// with fetchStatisticProperties and statistics(), which also turn them away.
void WZVersion::createSearchablePropertyCache() {
  createExifPropertyCache();
  createIptcPropertyCache();
  createOtherPropertyCache();
  if (!isOriginal()) createStatisticCache();
}

// Moves the five references out under the lock and lets them go after it, so freeing large
// dictionaries does not keep other threads spinning. The basic properties are not part of this and
// stay as they are.
void WZVersion::clearSearchablePropertyCache() {
  Ref<PropertyCache> dropped[5];
  {
    std::lock_guard<platform::SpinLock> g(_spinlock);
    dropped[0] = std::move(m_exifProperties);
    dropped[1] = std::move(m_iptcProperties);
    dropped[2] = std::move(m_customProperties);
    dropped[3] = std::move(m_adjustmentProperties);
    dropped[4] = std::move(m_statistics);
  }
  // Released here, after the lock.
}

// ----- single loads ---------------------------------------------------------------------

namespace {

// Loads rows of this version only, into its own caches.
void readForVersion(const char* caller, WZVersion& version, const Ref<VxEntity>& table, RowKind kind, int32_t type,
                    const char* where) {
  Ref<WZDatabase> db = version.rkDatabase();
  if (!db) return;
  // The where clauses passed in start with versionId=?, and this single argument fills that mark.
  readPropertyRows(caller, *db, table, kind, type, where, Value::array({version.modelIdAsNumber()}),
                   [&](const Value&, int32_t rowType, WZVersion** v) {
                     *v = &version;
                     // The row's own type picks the dictionary, so one pass over the
                     // other-property table can fill the custom dictionary with type 7 rows and
                     // the adjustment dictionary with type 8 rows.
                     return version.propertyValueCacheForPropertyType(rowType);
                   });
}

}  // namespace

// Returns at once if the cache is there. Otherwise the empty cache is created before the reads,
// because readForVersion looks it up for each row and would skip every row without it. String and
// number rows share one dictionary, with the number table read second.
void WZVersion::fetchExifProperties() {
  if (hasLoadedExifPropertyCache()) return;
  createExifPropertyCache();
  Ref<WZDatabase> db = rkDatabase();
  if (!db) return;
  readForVersion("fetchExifProperties", *this, db->exifStringPropertyEntity(), RowKind::String, 3, "versionId=?");
  readForVersion("fetchExifProperties", *this, db->exifNumberPropertyEntity(), RowKind::Number, 3, "versionId=?");
}

void WZVersion::fetchIptcProperties() {
  if (hasLoadedIptcPropertyCache()) return;
  createIptcPropertyCache();
  if (Ref<WZDatabase> db = rkDatabase())
    readForVersion("fetchIptcProperties", *this, db->iptcPropertyEntity(), RowKind::String, 4, "versionId=?");
}

// One read serves both the custom and the adjustment properties. The type argument is 0 because
// each row of this table names its own type. Type 5 rows are left out in the query, just as
// fetchSearchablePropertiesWithType does nothing for type 5.
void WZVersion::fetchOtherProperties() {
  if (hasLoadedOtherPropertyCache()) return;
  createOtherPropertyCache();
  if (Ref<WZDatabase> db = rkDatabase())
    readForVersion("fetchOtherProperties", *this, db->otherPropertyEntity(), RowKind::Other, 0,
                   "versionId=? and propertyType<>5");
}

void WZVersion::fetchStatisticProperties() {
  if (hasLoadedStatisticCache() || isOriginal()) return;
  createStatisticCache();
  if (Ref<WZDatabase> db = rkDatabase())
    readForVersion("fetchStatisticProperties", *this, db->statisticEntity(), RowKind::Number, 9, "versionId=?");
}

// Types without a case of their own, 7 and 8 among them, go to the shared other-property table, so
// asking for either of those two loads both.
void WZVersion::fetchSearchablePropertiesWithType(int32_t type) {
  switch (type) {
    case 3:
      return fetchExifProperties();
    case 4:
      return fetchIptcProperties();
    case 9:
      return fetchStatisticProperties();
    case 5:
      return;
    default:
      return fetchOtherProperties();
  }
}

// ----- batch loads ----------------------------------------------------------------------

namespace {

// Walks the versions: each that `needs` gets its empty cache (`create`) and its id in the
// batch; `markUsed` marks every version recently used.
Batch gatherBatch(const VxModelCollection& versions, bool markUsed, bool (*needs)(WZVersion&),
                  void (*create)(WZVersion&)) {
  Batch batch;
  // The collection must hold only WZVersion objects, since the cast is not checked.
  versions.forEach([&](VxModel* m) {
    auto* v = static_cast<WZVersion*>(m);
    if (markUsed) v->setWasRecentlyUsed(true);
    // The test comes before create, so a version listed twice is normally taken once: by its
    // second visit it already has its cache. Versions that are already loaded are left out of the
    // query but have still been marked as used when markUsed is set.
    if (!needs(*v)) return true;
    if (!batch.ids) batch.ids = platform::makeRef<VxRidList>();
    batch.ids->setRid(v->modelId());
    batch.byId.emplace(v->modelId(), v);
    // The cache has to exist before the rows are read, since readForBatch drops rows whose version
    // has none. A version with no rows at all is left with an empty dictionary.
    create(*v);
    return true;
  });
  return batch;
}

// Reads the batch's rows of one table. A row's version is the listed one of its id (so a
// listed version that left the model cache still gets its rows), else the cached one.
void readForBatch(const char* caller, const VxModelCollection& versions, const Batch& batch,
                  Ref<VxEntity> (WZDatabase::*tableOf)() const, RowKind kind, int32_t type, const char* where) {
  Ref<WZDatabase> db = WZModel::rkDatabaseForModels(versions);
  if (!db) return;
  Ref<VxEntity> versionEntity = db->versionEntity();
  // The last version found is remembered, so neighbouring rows of one version cost one lookup.
  // With rows for versions 7, 7, 9 the map is searched twice. While last is null the search is
  // repeated for each row.
  uint64_t lastId = 0;
  WZVersion* last = nullptr;
  // Keeps a version taken from the entity's model cache alive while its rows are being stored,
  // since last is only a plain pointer.
  Ref<VxModel> holder;
  // The rid list is bound as one argument to the #? mark in the where clause, so the whole batch
  // is read with a single select on this table.
  readPropertyRows(caller, *db, ((*db).*tableOf)(), kind, type, where, Value::array({Value(batch.ids)}),
                   [&](const Value& versionId, int32_t rowType, WZVersion** out) -> Ref<WZVersion::PropertyCache> {
                     if (versionId.isNil()) return nullptr;
                     uint64_t id = versionId.unsignedLongLongValue();
                     if (!last || id != lastId) {
                       lastId = id;
                       auto listed = batch.byId.find(id);
                       if (listed != batch.byId.end()) {
                         last = listed->second;
                       } else {
                         holder = versionEntity ? versionEntity->cachedModelForId(id) : nullptr;
                         // A null holder, or a model that is not a WZVersion, gives null here, and
                         // the row is then skipped.
                         last = dynamic_cast<WZVersion*>(holder.get());
                       }
                     }
                     *out = last;
                     return last ? last->propertyValueCacheForPropertyType(rowType) : nullptr;
                   });
}

}  // namespace

void WZVersion::prefetchExifPropertiesForVersions(const VxModelCollection& versions) {
  // The captureless lambdas convert to the plain function pointers that gatherBatch takes. They
  // must go together: create has to make the very cache that needs tests for.
  Batch batch = gatherBatch(
      versions, true, [](WZVersion& v) { return !v.hasLoadedExifPropertyCache(); },
      [](WZVersion& v) { v.createExifPropertyCache(); });
  // If every version already has its cache, no query is run.
  if (!batch.ids || batch.ids->isEmpty()) return;
  readForBatch("prefetchExifPropertiesForVersions", versions, batch, &WZDatabase::exifStringPropertyEntity,
               RowKind::String, 3, "versionId in (#?)");
  readForBatch("prefetchExifPropertiesForVersions", versions, batch, &WZDatabase::exifNumberPropertyEntity,
               RowKind::Number, 3, "versionId in (#?)");
}

void WZVersion::prefetchIptcPropertiesForVersions(const VxModelCollection& versions) {
  Batch batch = gatherBatch(
      versions, true, [](WZVersion& v) { return !v.hasLoadedIptcPropertyCache(); },
      [](WZVersion& v) { v.createIptcPropertyCache(); });
  if (!batch.ids || batch.ids->isEmpty()) return;
  readForBatch("prefetchIptcPropertiesForVersions", versions, batch, &WZDatabase::iptcPropertyEntity, RowKind::String,
               4, "versionId in (#?)");
}

void WZVersion::prefetchOtherPropertiesForVersions(const VxModelCollection& versions) {
  // Passes false, so this prefetch alone does not mark the versions as recently used. The EXIF,
  // IPTC and statistics prefetches do.
  Batch batch = gatherBatch(
      versions, false, [](WZVersion& v) { return !v.hasLoadedOtherPropertyCache(); },
      [](WZVersion& v) { v.createOtherPropertyCache(); });
  if (!batch.ids || batch.ids->isEmpty()) return;
  readForBatch("prefetchOtherPropertiesForVersions", versions, batch, &WZDatabase::otherPropertyEntity, RowKind::Other,
               0, "versionId in (#?) and propertyType<>5");
}

void WZVersion::prefetchStatisticPropertiesForVersions(const VxModelCollection& versions) {
  // Originals are kept out here as in the single load, so no statistics dictionary is made for
  // them.
  Batch batch = gatherBatch(
      versions, true, [](WZVersion& v) { return !v.hasLoadedStatisticCache() && !v.isOriginal(); },
      [](WZVersion& v) { v.createStatisticCache(); });
  if (!batch.ids || batch.ids->isEmpty()) return;
  readForBatch("prefetchStatisticPropertiesForVersions", versions, batch, &WZDatabase::statisticEntity, RowKind::Number,
               9, "versionId in (#?)");
}

// Loads the IPTC and other properties only. EXIF values and statistics need
// prefetchAllSearchablePropertiesForVersions or their own prefetches.
void WZVersion::prefetchSearchablePropertiesForVersions(const VxModelCollection& versions) {
  prefetchIptcPropertiesForVersions(versions);
  prefetchOtherPropertiesForVersions(versions);
}

// Each of the four prefetches gathers its own batch, so a version that has some caches already is
// queried only for those it lacks.
void WZVersion::prefetchAllSearchablePropertiesForVersions(const VxModelCollection& versions) {
  if (versions.empty()) return;
  prefetchExifPropertiesForVersions(versions);
  prefetchIptcPropertiesForVersions(versions);
  prefetchOtherPropertiesForVersions(versions);
  prefetchStatisticPropertiesForVersions(versions);
}

// ----- property dictionaries ------------------------------------------------------------

Ref<WZVersion::PropertyCache> WZVersion::exifProperties() {
  fetchExifProperties();
  // Looked up again after the fetch, because the field can be emptied by
  // clearSearchablePropertyCache in between. In that case the result is null, and callers such as
  // whiteBalance check for it.
  Ref<PropertyCache> cache = propertyValueCacheForPropertyType(3);
  if (!cache) platform::consoleLog("m_exifProperties still nil for WZVersion " + description());
  return cache;
}

Ref<WZVersion::PropertyCache> WZVersion::iptcProperties() {
  // The keywords are not rows of the IPTC table. After the load made here, loadIptcKeywords adds
  // them as one joined text under "Keywords", and it needs the dictionary that the fetch has just
  // created.
  if (!hasLoadedIptcPropertyCache()) {
    fetchIptcProperties();
    loadIptcKeywords();
  }
  return propertyValueCacheForPropertyType(4);
}

Ref<WZVersion::PropertyCache> WZVersion::customProperties() {
  fetchOtherProperties();
  return propertyValueCacheForPropertyType(7);
}

Ref<WZVersion::PropertyCache> WZVersion::adjustmentProperties() {
  fetchOtherProperties();
  return propertyValueCacheForPropertyType(8);
}

Ref<WZVersion::PropertyCache> WZVersion::statistics() {
  // Null for an original means that it has no statistics. Other versions get a dictionary, which
  // may be empty.
  if (isOriginal()) return nullptr;
  fetchStatisticProperties();
  return propertyValueCacheForPropertyType(9);
}

namespace {

void setIfPresent(WZVersion::PropertyCache& d, const char* key, const Value& value) {
  if (!value.isNil()) d.setObjectForKey(value, Value(key));
}

Value dateValue(const std::optional<platform::Date>& d) { return d ? Value(*d) : Value(); }

}  // namespace

// Builds the dictionary on the first call and returns the same shared one later, so changes have
// to come in through updatePropertiesForKeyPath. Values that are nil get no key.
Ref<WZVersion::PropertyCache> WZVersion::basicProperties() {
  if (Ref<PropertyCache> existing = wzLockedCopy(_spinlock, m_basicProperties)) return existing;
  // One known dimension is enough to ask for the sizes. If both are nil, zero sizes are used and
  // masterSize() and masterSizeWithGeometry() are not called.
  bool sized = !masterWidth().isNil() || !masterHeight().isNil();
  ZXSize master = sized ? masterSize() : ZXZeroSize;
  ZXSize display = sized ? masterSizeWithGeometry() : ZXZeroSize;
  auto d = PropertyCache::dictionary();
  setIfPresent(*d, "MainRating", mainRatingAsNumber());
  setIfPresent(*d, "VersionName", name());
  setIfPresent(*d, "FileName", fileName());
  setIfPresent(*d, "MasterLocation", masterLocation());
  setIfPresent(*d, "ProjectName", projectDisplayName());
  setIfPresent(*d, "ImportGroup", importGroupName());
  setIfPresent(*d, "FileSize", fileSize());
  setIfPresent(*d, "ColorLabel", colorLabelIndex());
  setIfPresent(*d, "LastModifiedDate", dateValue(lastModifiedDate()));
  // Audio has no picture, so its dictionary lacks the four keys about size and orientation.
  // PixelSize describes the master as it is, while the other three use the size with geometry
  // applied.
  if (!isAudio()) {
    setIfPresent(*d, "Orientation", Value(orientationStringForSize(display)));
    setIfPresent(*d, "ProcessedPixelSize", Value(formattedPixelSize(display)));
    setIfPresent(*d, "PixelSize", Value(formattedPixelSize(master)));
    setIfPresent(*d, "AspectRatio", Value(formattedAspectRatioForSize(display)));
  }
  // An unflagged version has no "Flagged" key instead of a false value. updatePropertiesForKeyPath
  // keeps to the same rule by removing the key.
  if (isFlagged()) d->setObjectForKey(gWZTrue, Value("Flagged"));
  // Stored only once it is complete, so no other thread gets a half-filled dictionary from the
  // field.
  wzLockedStore(_spinlock, m_basicProperties, d);
  return d;
}

// A smaller set than basicProperties(), built anew on each call and not kept. The pixel sizes are
// formatted with searchFormattedPixelSize here instead of formattedPixelSize, so the two
// dictionaries can hold different texts for the same size.
Value WZVersion::storedBasicProperties() {
  bool sized = !masterWidth().isNil() || !masterHeight().isNil();
  ZXSize master = sized ? masterSize() : ZXZeroSize;
  ZXSize display = sized ? masterSizeWithGeometry() : ZXZeroSize;
  platform::ValueDictionary d;
  auto put = [&](const char* key, const Value& v) {
    if (!v.isNil()) d[Value(key)] = v;
  };
  put("VersionName", name());
  put("FileName", fileName());
  put("MasterLocation", masterLocation());
  put("ProjectName", projectDisplayName());
  if (!isAudio()) {
    put("Orientation", Value(orientationStringForSize(display)));
    put("ProcessedPixelSize", Value(searchFormattedPixelSize(display)));
    put("PixelSize", Value(searchFormattedPixelSize(master)));
    put("AspectRatio", Value(formattedAspectRatioForSize(display)));
  }
  return Value::dictionary(std::move(d));
}

Value WZVersion::placesProperties() {
  std::optional<VxModelSet> all = places();
  if (!all || all->empty()) return Value();
  // By model id, so that of two places of one type the answer is always the same one.
  std::vector<Ref<WZPlace>> ordered;
  for (const Ref<VxModel>& m : *all)
    if (auto p = platform::refCast<WZPlace>(m)) ordered.push_back(p);
  // In ascending order the place with the highest id is written last and wins. If places 10 and 12
  // share a type, the name of 12 is kept, and if 12 has no name the key is removed, even though 10
  // had one.
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a->modelId() < b->modelId(); });
  platform::ValueDictionary d;
  for (const Ref<WZPlace>& p : ordered) {
    std::optional<std::string> typeKey = p->placeTypeKey();
    if (!typeKey) continue;
    Value key(*typeKey);
    Value name = p->localizedPlaceName();
    if (name.isNil())
      d.erase(key);
    else
      d[key] = name;
  }
  return Value::dictionary(std::move(d));
}

// Maps type keys to the place objects themselves, where placesProperties maps them to names.
// Without a checked place the result is an empty dictionary, even if the version has other places.
Value WZVersion::placeHierarchyByType() {
  platform::ValueDictionary d;
  Ref<WZPlace> checked = checkedPlace();
  if (!checked) return Value::dictionary();
  d[Value(kPlaceTypeKey)] = Value(checked);
  std::optional<VxModelSet> all = places();
  std::vector<Ref<WZPlace>> ordered;
  if (all)
    for (const Ref<VxModel>& m : *all)
      if (auto p = platform::refCast<WZPlace>(m)) ordered.push_back(p);
  // As in placesProperties, the highest id wins when two places share a type.
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a->modelId() < b->modelId(); });
  for (const Ref<WZPlace>& p : ordered)
    if (const char* key = GeoType::keyForPlaceType(p->type())) d[Value(key)] = Value(p);
  return Value::dictionary(std::move(d));
}

// ----- derived values -------------------------------------------------------------------

Value WZVersion::whiteBalance() {
  Ref<PropertyCache> exif = exifProperties();
  if (!exif) return Value();
  Value balance = exif->objectForKey(Value("WhiteBalance"));
  // A stored 0 is returned as it is and ends the search. A missing or different value falls
  // through to LightSource and then to WhiteBalanceIndex. For example, with WhiteBalance 1, no
  // LightSource and an index of 3, the result is entry 3 of the table.
  if (balance.isNumber() && balance == Value(0)) return balance;
  Value light = exif->objectForKey(Value("LightSource"));
  if (!light.isNil()) return light;
  Value index = exif->objectForKey(Value("WhiteBalanceIndex"));
  if (index.isNil()) return Value();  // no index stored: no light source either
  // Casting to unsigned lets one comparison cover both ends: an index of -1 becomes a huge number
  // and is turned away along with 22 and above.
  uint64_t i = static_cast<uint64_t>(index.longLongValue());
  if (i > 21) return Value();
  return Value(kWZWhiteBalanceLightSources[i]);
}

bool WZVersion::flashFired() {
  Value flash = valueForKeyType("Flash", 3);
  // In the EXIF Flash value the lowest bit says whether the flash fired and the higher bits hold
  // other details. So 25 (binary 11001) gives true and 24 (binary 11000) gives false. A missing
  // value counts as not fired.
  return !flash.isNil() && (static_cast<uint16_t>(flash.longLongValue()) & 1) != 0;
}

Value WZVersion::cameraModelFromExif() {
  Ref<PropertyCache> exif = exifProperties();
  return exif ? exif->objectForKey(Value("Model")) : Value();
}

std::string WZVersion::searchFormattedPixelSize(ZXSize size) {
  // Looked up once; a table without the entry falls back to the built-in text.
  static const std::string* format = [] {
    std::string text = WZStrings::localizedString("pixelSizeFormat");
    return new std::string(text == "pixelSizeFormat" ? "%.0f \xC3\x97 %.0f" : text);
  }();
  // The built-in format uses %.0f, so the dimensions are passed as doubles. With that text, 4000
  // by 3000 becomes "4000 × 3000", without decimals.
  return platform::TextFormat::format(
      *format, {Value(static_cast<double>(size.width)), Value(static_cast<double>(size.height))});
}

// ----- places ---------------------------------------------------------------------------

namespace {

// Does nothing without a cache or an id, so callers need not check for either.
void clearEntry(Ref<VxRelationshipCache> cache, const Value& id) {
  if (cache && !id.isNil()) cache->clearForeignKeyCacheForKey(id);
}

}  // namespace

void WZVersion::clearPlaceIdsCache() const {
  if (Ref<WZDatabase> db = rkDatabase()) clearEntry(db->placeIdsForVersionId(), modelIdAsNumber());
}

Value WZVersion::placeIds() const {
  return WZPlaceForVersion::placeIdsForVersionIdFromDatabase(modelIdAsNumber(), rkDatabase().get());
}

// A version without place ids gives nullopt, which spares the model lookup.
std::optional<VxModelSet> WZVersion::places() const {
  Value ids = placeIds();
  if (ids.count() == 0) return std::nullopt;
  return VxModel::modelsForIdsFromDatabase(WZPlace::staticClass(), ids, database().get());
}

Value WZVersion::placeNameForType(int32_t type) const {
  std::optional<VxModelSet> all = places();
  Ref<WZPlace> place = all ? WZPlace::placeOfTypeFromPlaces(type, *all) : nullptr;
  return place ? place->localizedPlaceName() : Value();
}

Value WZVersion::localizedPlaceName() const {
  Ref<WZPlace> place = checkedPlace();
  return place ? place->localizedPlaceName() : Value();
}

// ----- keywords -------------------------------------------------------------------------

void WZVersion::clearKeywordCache() const {
  if (Ref<WZDatabase> db = rkDatabase()) clearEntry(db->keywordIdsForVersionId(), modelIdAsNumber());
}

std::optional<VxModelSet> WZVersion::keywords() const {
  Ref<WZDatabase> db = rkDatabase();
  Value ids = WZKeywordForVersion::keywordIdsForVersionIdFromDatabase(modelIdAsNumber(), db.get());
  if (ids.count() == 0) return std::nullopt;
  std::optional<VxModelSet> found = VxModel::modelsForIdsFromDatabase(WZKeyword::staticClass(), ids, database().get());
  // An empty result is turned into nullopt, so a set that is returned has at least one keyword.
  // hasKeywords relies on this when it tests only has_value().
  if (!found || found->empty()) return std::nullopt;
  return found;
}

std::optional<VxModelArray> WZVersion::sortedKeywords() const {
  std::optional<VxModelSet> all = keywords();
  if (!all) return std::nullopt;
  VxModelArray sorted(all->begin(), all->end());
  // The casts rely on keywords() having asked for models of the WZKeyword class. Keywords that
  // compare equal keep the order they had in the set.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Ref<VxModel>& a, const Ref<VxModel>& b) {
    return static_cast<const WZKeyword&>(*a).caseInsensitiveCompare(static_cast<const WZKeyword&>(*b)) < 0;
  });
  return sorted;
}

namespace {

// The first `limit` UTF-16 units of `text`, cut at the last whole character.
std::string truncatedToUtf16Units(const std::string& text, size_t limit) {
  if (platform::utf16Length(text) <= limit) return text;
  size_t units = 0, i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Reads the length of the UTF-8 sequence from its lead byte, for example 2 for binary
    // 110xxxxx. A byte that starts no valid sequence counts as one, so the loop still moves
    // forward.
    size_t bytes = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    size_t width = bytes == 4 ? 2 : 1;  // a character beyond the basic plane takes a surrogate pair
    // Stops before a character that does not fit whole. With a limit of 64, a text of 63 ASCII
    // letters and an emoji is 65 units long: after the letters 63 + 2 exceeds 64, so the 63
    // letters are returned and the pair is not split.
    if (units + width > limit || i + bytes > text.size()) break;
    units += width;
    i += bytes;
  }
  return text.substr(0, i);
}

}  // namespace

Value WZVersion::keywordNamesWithTruncationIncludeParents(bool truncation, bool includeParents) const {
  std::optional<VxModelSet> all = keywords();
  if (!all) return Value();
  // Adds the ids of all parent keywords and loads the widened set again. If that lookup gives
  // nothing, the version's own keywords are used.
  if (includeParents && !all->empty()) {
    Value ids = VxModel::modelIdsForModels(*all);
    platform::ValueSet widened = ids.setValue();
    WZKeyword::expandSetToIncludeAllParentIdsFromDatabase(widened, rkDatabase().get());
    if (auto more = VxModel::modelsForIdsFromDatabase(WZKeyword::staticClass(), Value::set(widened), database().get()))
      all = std::move(more);
  }
  // Removes duplicates after truncation, so two long names that share their first 64 units appear
  // once.
  std::set<std::string> names;
  for (const Ref<VxModel>& m : *all) {
    auto& keyword = static_cast<const WZKeyword&>(*m);
    Value name = keyword.name();
    if (!name.isText()) {
      platform::consoleLog("Got no name for keyword: " + keyword.description() +
                           " with uuid:" + keyword.uuid().stringValue());
      continue;
    }
    names.insert(truncation ? truncatedToUtf16Units(name.text(), 64) : name.text());
  }
  std::vector<std::string> sorted(names.begin(), names.end());
  // The set hands the names over in byte order, and the stable sort keeps that order for names the
  // comparison finds equal, so the output does not depend on the order of the keywords.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const std::string& a, const std::string& b) { return caseInsensitiveNumericCompare(a, b) < 0; });
  platform::ValueArray out(sorted.begin(), sorted.end());
  return Value::array(std::move(out));
}

Value WZVersion::keywordNamesAsString() const {
  // Asks the remembered answer first, so for a version known to have no keywords the names are not
  // gathered.
  if (!hasKeywords()) return Value();
  return joinedWithCommaSpace(keywordNames());
}

Value WZVersion::joinedWithCommaSpace(const Value& names) {
  if (names.isNil()) return Value();
  std::string joined;
  for (const Value& n : names.arrayValue()) {
    if (!joined.empty()) joined += WZCommaSpaceSeparator;
    joined += n.stringValue();
  }
  return Value(joined);
}

// Only updates an IPTC dictionary that is already there and does not load one. When there are no
// names the key is removed, so an older keyword text does not linger.
void WZVersion::loadIptcKeywords() {
  Ref<PropertyCache> iptc = propertyValueCacheForPropertyType(4);
  if (!iptc) return;
  Value names = keywordNames();
  if (names.isNil()) {
    iptc->removeObjectForKey(Value("Keywords"));
    return;
  }
  iptc->setObjectForKey(joinedWithCommaSpace(names), Value("Keywords"));
}

// Stores the ids of the given keywords as this version's entry in the relationship cache, where
// hasKeywords can find them. It does not change the remembered flag.
void WZVersion::cacheKeywords(const VxModelCollection& keywords) const {
  Ref<WZDatabase> db = rkDatabase();
  Ref<VxRelationshipCache> cache = db ? db->keywordIdsForVersionId() : nullptr;
  if (cache) cache->cacheForeignKeysForKey(VxModel::modelIdsForModels(keywords), modelIdAsNumber());
}

bool WZVersion::hasKeywords() const {
  constexpr uint64_t kHasKeywordsFlag = 1;
  // Tries the cheapest source first: the remembered flag, then the cached ids, then keywords(). A
  // cached but empty set is a real answer of no, and only a missing entry leads to the lookup. The
  // result is remembered for the next call.
  if (m_triValueFlags->knowValueForFlag(kHasKeywordsFlag)) return m_triValueFlags->valueForFlag(kHasKeywordsFlag);
  bool any = false;
  Ref<WZDatabase> db = rkDatabase();
  Ref<VxRelationshipCache> cache = db ? db->keywordIdsForVersionId() : nullptr;
  Ref<JVMB_QUILLA::VxForeignKeySet> cached = cache ? cache->foreignKeysForKey(modelIdAsNumber()) : nullptr;
  if (cached)
    any = cached->count() != 0;
  else
    any = keywords().has_value();
  setHasKeywords(any);
  return any;
}

void WZVersion::setHasKeywords(bool yes) const {
  std::lock_guard<platform::SpinLock> g(_spinlock);
  m_triValueFlags->setValueForFlag(yes, 1);
}

// Makes the next hasKeywords() work the answer out again. The flag number has to match the one
// used there and in setHasKeywords.
void WZVersion::setHasKeywordsToUnknown() const {
  std::lock_guard<platform::SpinLock> g(_spinlock);
  m_triValueFlags->setToUnknownForFlag(1);
}

// ----- maintenance ----------------------------------------------------------------------

void WZVersion::updateMetadataChangeDateForPropertyType(int32_t type) {
  // Changes to types 8, 9 and 10, and any change on an original, do not mark the metadata change
  // date for an update.
  if (type == 8 || type == 9 || type == 10 || isOriginal()) return;
  setNeedsToUpdateMetadataChangeDate(true);
}

void WZVersion::updatePropertiesForKeyPath(const std::string& keyPath) {
  // Lets through "projectUuid" and paths that start with "basicProperties". rfind with position 0
  // looks only at the start of the text, so it works as a prefix test.
  if (keyPath.rfind("basicProperties", 0) != 0 && keyPath != "projectUuid") return;
  Ref<PropertyCache> basic = wzLockedCopy(_spinlock, m_basicProperties);
  // If the dictionary has not been built there is nothing to refresh, since basicProperties() will
  // read current values when it is first called.
  if (!basic) return;
  auto set = [&](const char* key, const Value& v) {
    if (!v.isNil()) basic->setObjectForKey(v, Value(key));
  };
  if (keyPath == "basicProperties.MainRating") {
    set("MainRating", mainRatingAsNumber());
  } else if (keyPath == "basicProperties.ColorLabel") {
    set("ColorLabel", colorLabelIndex());
  } else if (keyPath == "basicProperties.LastModifiedDate") {
    set("LastModifiedDate", dateValue(lastModifiedDate()));
  } else if (keyPath == "basicProperties.FileName") {
    set("FileName", fileName());
  } else if (keyPath == "basicProperties.FileSize") {
    set("FileSize", fileSize());
  } else if (keyPath == "basicProperties.ImportGroup") {
    set("ImportGroup", importGroupName());
  } else if (keyPath == "basicProperties.Flagged") {
    if (isFlagged())
      basic->setObjectForKey(gWZTrue, Value("Flagged"));
    else
      basic->removeObjectForKey(Value("Flagged"));
  } else if (keyPath == "basicProperties.MasterLocation" || keyPath == "projectUuid") {
    // Both values follow from the project, so a change of either path refreshes the two together.
    Value location = masterLocation(), project = projectDisplayName();
    set("ProjectName", project);
    set("MasterLocation", location);
  } else if (keyPath == "basicProperties") {
    // The field has to be emptied first, or basicProperties() would return the old dictionary.
    // Holders of the old one keep it unchanged, while later callers get the new one.
    wzLockedStore(_spinlock, m_basicProperties, Ref<PropertyCache>());
    (void)basicProperties();
  }
}

namespace {
// Atomic, so the size can be changed while another thread reads it.
std::atomic<uint64_t> gDeleteChunkSize{4500000};
}  // namespace

uint64_t WZVersion::deleteChunkSize() { return gDeleteChunkSize.load(); }
// A size of 0 brings back the default, which also keeps a chunk size of zero away from the
// splitting code.
void WZVersion::setDeleteChunkSizeForTesting(uint64_t size) { gDeleteChunkSize.store(size ? size : 4500000); }

void WZVersion::deleteSearchablePropertiesForVersionIdsFromDatabase(VxRidList* ids, WZDatabase* database) {
  if (!ids || ids->isEmpty()) return;
  Ref<WZDatabase> db = WZDatabase::databaseOrDefault(database);
  if (!db) return;
  Ref<VxEntity> tables[] = {db->exifNumberPropertyEntity(), db->exifStringPropertyEntity(), db->iptcPropertyEntity(),
                            db->otherPropertyEntity(), db->statisticEntity()};
  // Goes chunk by chunk, so one group of versions is handled in all five tables before the next
  // group starts. Caches already loaded in version objects are not touched.
  for (const Value& chunk : propertyDeleteChunks(ids))
    for (const Ref<VxEntity>& t : tables)
      if (t) (void)t->deleteModelsWhereArgs("versionId in (#?)", Value::array({chunk}));  // refused when read-only
}

// Below the chunk size the list itself is passed on as one value, without being copied into number
// arrays. With a chunk size of 3, two ids give that single list, while three ids already take the
// splitting path.
std::vector<Value> WZVersion::propertyDeleteChunks(VxRidList* ids) {
  if (!ids || ids->isEmpty()) return {};
  uint64_t chunk = deleteChunkSize();
  if (ids->count() < chunk) return {Value(Ref<VxRidList>(ids))};
  std::vector<Value> chunks;
  for (platform::ValueArray& part : ids->asArrayOfLimitedArraysOfNumbers(chunk))
    if (!part.empty()) chunks.push_back(Value::array(std::move(part)));  // the last may be empty
  return chunks;
}

}  // namespace QZN
