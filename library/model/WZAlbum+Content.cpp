// The album's content: its stored queries, the search area, the versions it shows and
// holds, counts, the image-date range and the values in use.
#include "library/database/WZDatabase.h"
#include "library/database/WZRatingIndexAccess.h"
#include "library/entities/WZAlbumEntity.h"
#include "library/entities/WZKeywordForVersionEntity.h"
#include "library/entities/WZVersionEntity.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZAlbumQueryAccess.h"
#include "library/model/WZAlbumVersion.h"
#include "library/model/WZFolder.h"
#include "library/model/WZImportGroup.h"
#include "library/model/WZKeyword.h"
#include "library/model/WZKeywordForVersion.h"
#include "library/model/WZVersion.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxBoolRidIndex.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"
#include "store/VxUuidModel.h"

namespace QZN {

using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelCollection;
using JVMB_QUILLA::VxModelSet;
using JVMB_QUILLA::VxRidList;
using JVMB_QUILLA::VxUuidModel;
using platform::Object;
using platform::Ref;
using platform::Value;

namespace {

// andRids and diffRids change a list in place, and the lists that come from the search area, the
// trash or the rating index may be held elsewhere, so callers work on a copy. Nil stays nil.
Ref<VxRidList> copyOf(const Ref<VxRidList>& list) { return list ? list->copy() : nullptr; }

// Every version of the library, as the rating index knows them; nil without one.
Ref<VxRidList> allVersionIds(WZDatabase* database) {
  Ref<WZRatingIndexAccess> rating = database ? database->ratingIndex() : nullptr;
  return rating ? copyOf(rating->allVersionIds()) : nullptr;
}

// The matches of `select` within `limit` (nil: no limit).
Ref<VxRidList> matching(WZAlbumQueryAccess& access, Object& select, VxRidList* limit, VxDatabase* database) {
  return access.matchingVersionIdsLimitedToFromDatabase(select, limit, database);
}

// The YES list of a bool row-id index of the version table; nil without it.
Ref<VxRidList> versionsFlagged(WZDatabase* database, const char* field) {
  Ref<JVMB_QUILLA::VxEntity> versions = database ? database->versionEntity() : nullptr;
  Ref<JVMB_QUILLA::VxBoolRidIndex> index =
      versions ? platform::refCast<JVMB_QUILLA::VxBoolRidIndex>(versions->ridIndexForFieldName(field)) : nullptr;
  return index ? index->indexForBoolValue(true) : nullptr;
}

}  // namespace

// ----- stored queries -------------------------------------------------------------------

Ref<Object> WZAlbum::userQuery() const {
  // m_userQuery has three states: nil means not looked up yet, g_null means looked up and none
  // found, and anything else is the query object. The middle state keeps an album without a query
  // from decoding its data again on each call.
  Value held = wzLockedCopy(_spinlock, m_userQuery);
  if (!held.isNil()) return held.isNull() ? nullptr : held.object();
  Ref<WZAlbumQueryAccess> access = WZAlbumQueryAccess::installed();
  Value data = dataValueForField(WZAlbumQueryData);
  Ref<Object> query;
  if (access && data.isData()) {
    // A dictionary that does not decode still makes a query: the default album filter.
    Ref<ViewDictionary> stored = mutableDictionaryWithData(data);
    query = access->queryWithInfoDictionary(stored ? plainValueOfContainers(Value(Ref<Object>(stored))) : Value());
    // An album of type 3 takes its stack setting from preConversionIgnoreStackGroupings with the
    // sense turned round: ignoring groupings true gives stack picks only false. An empty optional
    // leaves the query as it was. This comes before addChangeObserver, so the album is not yet an
    // observer of the query while it is adjusted.
    if (query && albumType() == 3)
      if (std::optional<bool> ignore = access->preConversionIgnoreStackGroupings(*query))
        access->setStackPicksOnly(*query, !*ignore);
  }
  wzLockedStore(_spinlock, m_userQuery, query ? Value(query) : g_null);
  if (query) access->addChangeObserver(*query, const_cast<WZAlbum*>(this));
  return query;
}

// Works like userQuery, with the same three cache states, but data that does not decode gives no
// filter at all here, where userQuery falls back to a default query.
Ref<Object> WZAlbum::filter() const {
  Value held = wzLockedCopy(_spinlock, m_filter);
  if (!held.isNil()) return held.isNull() ? nullptr : held.object();
  Ref<WZAlbumQueryAccess> access = WZAlbumQueryAccess::installed();
  Ref<ViewDictionary> stored = access ? mutableDictionaryWithData(dataValueForField(WZAlbumFilterData)) : nullptr;
  Ref<Object> query =
      stored ? access->queryWithInfoDictionary(plainValueOfContainers(Value(Ref<Object>(stored)))) : nullptr;
  wzLockedStore(_spinlock, m_filter, query ? Value(query) : g_null);
  if (query) access->addChangeObserver(*query, const_cast<WZAlbum*>(this));
  return query;
}

bool WZAlbum::stackPicksOnly() const {
  Ref<WZAlbumQueryAccess> access = WZAlbumQueryAccess::installed();
  if (!access) return false;
  if (Ref<Object> query = userQuery(); query && access->stackPicksOnly(*query)) return true;
  Ref<Object> albumFilter = this->filter();
  return albumFilter && access->stackPicksOnly(*albumFilter);
}

// ----- search area ----------------------------------------------------------------------

Ref<WZFolder> WZAlbum::queryFolder() const {
  Value uuid = queryFolderUuid();
  if (!uuid.isNilOrNull())
    if (auto f = platform::refCast<WZFolder>(
            VxUuidModel::modelForUuidFromDatabase(WZFolder::staticClass(), uuid, database().get())))
      return f;
  return isManualAlbum() ? nullptr : folder();
}

// Nil adds no project versions to the area: the query folder is missing, has no path or is a
// project subfolder, or the album type is neither 1 nor 3. A nil result looks the same as an empty
// cache, so those cases are worked out again on each call.
Value WZAlbum::projectUuidsInAlbumSearchArea() const {
  if (Value kept = wzLockedCopy(_spinlock, m_projectUuidsInSeachArea); !kept.isNil()) return kept;
  Ref<WZFolder> f = queryFolder();
  if (f && f->isProjectSubfolder()) return Value();
  if (albumType() != 1 && albumType() != 3) return Value();
  if (!f || f->folderPath().isNilOrNull()) return Value();
  // The folders on or below the query folder, their path matched literally.
  return WZFolder::folderUuidsForFolder(f.get());
}

// The three answers differ: nil puts no limit on the versions, an empty list admits none, and a
// filled list is the limit. The kept list is handed out itself, not as a copy, so a caller that
// wants to narrow it must copy it first.
Ref<VxRidList> WZAlbum::versionIdsInAlbumSearchArea() const {
  if (Ref<VxRidList> kept = wzLockedCopy(_spinlock, m_versionIdsInSearchArea)) return kept;
  Ref<WZDatabase> db = rkDatabase();
  Ref<WZFolder> f = queryFolder();
  Ref<WZFolder> library = db ? db->libraryFolder() : nullptr;
  if (f && library && f->isEqual(library.get())) return nullptr;  // the whole library
  VxModelSet albums;
  if (f)
    if (std::optional<VxModelSet> manual = manualAlbumsForFolder(f.get())) albums = std::move(*manual);
  albums.insert(Ref<VxModel>(const_cast<WZAlbum*>(this)));
  Ref<VxRidList> albumIds = VxModel::modelIdListForModels(albums);
  Ref<VxRidList> area = WZAlbumVersion::versionIdListForAlbumsIdsFromDatabase(
      albumIds ? Value(Ref<Object>(albumIds)) : Value(), db.get());
  Value projects = projectUuidsInAlbumSearchArea();
  // Originals are left out of the project part by isOriginal=0. When there is no area yet and the
  // select answers nil, the area becomes an empty list instead of staying nil, because nil would
  // be read as the whole library.
  if (projects.count() > 0) {
    Ref<VxRidList> projectVersions = VxModel::modelIdListFromDatabaseWhere(
        WZVersion::staticClass(), db.get(), "projectUuid in (#?) and isOriginal=0", projects);
    if (!area)
      area = projectVersions ? projectVersions : platform::makeRef<VxRidList>();
    else if (projectVersions)
      area->orRids(projectVersions.get());
  }
  // Trash comes off last, after both parts are joined, so a trashed version cannot return through
  // either of them.
  if (area && db)
    if (Ref<VxRidList> trash = db->versionIdsInTrash()) area->diffRids(trash.get());
  return area;
}

// The projects are stored first so that versionIdsInAlbumSearchArea picks them up instead of
// deriving them again. Both getters return what is already held, so a refresh needs
// uncacheSearchArea first; calling this twice in a row keeps a held area. A nil area, as for the
// library folder, is stored but does not count as held.
void WZAlbum::cacheSearchArea() {
  Value projects = projectUuidsInAlbumSearchArea();
  wzLockedStore(_spinlock, m_projectUuidsInSeachArea, projects);
  Ref<VxRidList> area = versionIdsInAlbumSearchArea();
  wzLockedStore(_spinlock, m_versionIdsInSearchArea, area);
}

void WZAlbum::uncacheSearchArea() {
  // The two locals are declared before the guard and so are destroyed after it: the old value and
  // list are released once the spin lock is free, and the swaps are the only work done under it.
  Value projects;
  Ref<VxRidList> area;
  std::lock_guard<platform::SpinLock> g(_spinlock);
  std::swap(projects, m_projectUuidsInSeachArea);
  std::swap(area, m_versionIdsInSearchArea);
}

// ----- content --------------------------------------------------------------------------

Ref<VxRidList> WZAlbum::versionIdsViaSqlRestrictedToIds(const VxRidList* ids) const {
  // Combines up to three limits: the search area, the given ids and the user query's select. With
  // area {1,2,3,4} and ids {2,4,9} the area shrinks to {2,4}, and the select then matches within
  // those two. Without a select, {2,4} is the answer.
  Ref<WZAlbumQueryAccess> access = WZAlbumQueryAccess::installed();
  Ref<Object> query = userQuery();
  Ref<VxDatabase> db = database();
  Ref<Object> select = query && access ? access->selectFromFilterInDatabase(*query, db.get()) : nullptr;
  // A named user smart album whose query is absent or has no enabled predicate answers nil here;
  // without this test it could go on to answer its whole area or the whole library.
  if ((!query || !access->hasEnabledPredicates(*query)) && isUserSmartAlbum() && !name().isNil()) return nullptr;
  Ref<VxRidList> area = copyOf(versionIdsInAlbumSearchArea());
  Ref<VxRidList> limit = ids ? ids->copy() : nullptr;
  if (area) {
    if (limit) area->andRids(limit.get());
    return select ? matching(*access, *select, area.get(), db.get()) : area;
  }
  if (limit) return select ? matching(*access, *select, limit.get(), db.get()) : nullptr;
  if (!select) return allVersionIds(rkDatabase().get());
  return matching(*access, *select, nullptr, db.get());
}

// A manual album reads its membership rows and ignores the filter. Other albums use filter(), not
// userQuery(), within the search area; with neither a select nor an area the answer is every
// version the rating index knows.
Ref<VxRidList> WZAlbum::versionIdList() const {
  if (isManualAlbum()) return WZAlbumVersion::versionIdListForAlbum(this);
  Ref<WZAlbumQueryAccess> access = WZAlbumQueryAccess::installed();
  Ref<Object> albumFilter = this->filter();
  Ref<VxDatabase> db = database();
  Ref<Object> select = albumFilter && access ? access->selectFromFilterInDatabase(*albumFilter, db.get()) : nullptr;
  Ref<VxRidList> area = copyOf(versionIdsInAlbumSearchArea());
  if (area) return select ? matching(*access, *select, area.get(), db.get()) : area;
  return select ? matching(*access, *select, nullptr, db.get()) : allVersionIds(rkDatabase().get());
}

Value WZAlbum::versionIds() const {
  Ref<VxRidList> list = versionIdList();
  return list ? Value::set(list->asSetOfNumbers()) : Value();
}

Value WZAlbum::versionUuids() const {
  Ref<VxRidList> list = versionIdList();
  if (!list) return Value();
  return VxUuidModel::uuidsForModelIdsFromDatabase(WZVersion::staticClass(), Value(Ref<Object>(list)),
                                                   database().get());
}

std::optional<VxModelSet> WZAlbum::versions() const {
  if (!isManualAlbum()) return std::nullopt;
  return WZAlbumVersion::versionsForAlbum(this);
}

Ref<VxRidList> WZAlbum::selectedVersionIds() {
  if (Ref<VxRidList> held = wzLockedCopy(_spinlock, m_selectedVersionIds)) return held;
  Value data = dataValueForField(WZAlbumSelectedVersionIds);
  Ref<VxRidList> list = data.isData() ? VxRidList::createWithData(data.bytes()) : nullptr;
  if (!list) list = platform::makeRef<VxRidList>();
  cacheSelectedVersionIds(list);
  return list;
}

// ----- counts ---------------------------------------------------------------------------

bool WZAlbum::suppliesVersionCount() const {
  Value id = uuid();
  return isManualAlbum() || id == Value(WZTrashAlbumName) || id == Value(WZFlaggedAlbumName);
}

// A stored count is used until needsVersionCountUpdate says otherwise. After that, trash and
// flagged albums are counted from lists and their counts are not stored, other non-manual albums
// return the stored value even if it is nil or due for an update, and manual albums are counted in
// the database and stored.
Value WZAlbum::versionCountAsNumber() {
  Value stored = cachedVersionCountAsNumber();
  if (!stored.isNil() && !needsVersionCountUpdate()) return stored;
  Ref<WZDatabase> db = rkDatabase();
  if (!isManualAlbum()) {
    Value id = uuid();
    Ref<VxRidList> trash = db ? copyOf(db->versionIdsInTrash()) : nullptr;
    if (id == Value(WZTrashAlbumName)) {
      if (!trash) return Value(uint64_t{0});
      // Originals do not count: with trash {3,4,5} and 3 marked as an original, the result is 2.
      // The subtraction works on the copy made above, so the database's own trash list keeps all
      // three.
      if (Ref<VxRidList> originals = versionsFlagged(db.get(), WZVersionIsOriginal)) trash->diffRids(originals.get());
      return Value(trash->count());
    }
    if (id == Value(WZFlaggedAlbumName)) {
      Ref<VxRidList> flagged = versionsFlagged(db.get(), WZVersionIsFlagged);
      if (!flagged) return Value(uint64_t{0});
      if (trash) flagged->diffRids(trash.get());
      return Value(flagged->count());
    }
    return stored;
  }
  Value count = WZAlbumVersion::countOfVersionsForAlbumIdInTrashFromDatabase(modelIdAsNumber(), isInTrash(), db.get());
  cacheVersionCountAsNumber(count);
  writeValueToField(count, WZAlbumVersionCount);  // a read-only library stores nothing
  return cachedVersionCountAsNumber();
}

// ----- image dates ----------------------------------------------------------------------

std::optional<WZImageDateRange> WZAlbum::imageDateRange() {
  if (std::optional<WZImageDateRange> held = wzLockedCopy(_spinlock, m_imageDateRange)) return held;
  std::optional<platform::Date> created = createDate();
  // Both ends start as the creation date, which remains the range for an album without members.
  // That range is held like any other, so the member list is not read again while it stays held.
  WZImageDateRange range{created, created};
  Ref<VxRidList> members = versionIdList();
  if (members && !members->isEmpty()) {
    platform::ValueArray rows = VxModel::selectObjectsFromDatabaseWhere(
        WZVersion::staticClass(), {WZMinImageDate, WZMaxImageDate}, database().get(), "modelId in (#?) and isInTrash=0",
        Value(Ref<Object>(members)));
    if (!rows.empty()) {
      Value row = rows.front();
      auto end = [&](size_t i) -> std::optional<platform::Date> {
        Value v = row.isArray() ? row.at(i) : row[Value(i == 0 ? WZMinImageDate : WZMaxImageDate)];
        if (v.isDate()) return v.date();
        if (v.isNumber()) return platform::Date(v.doubleValue());
        return created;  // a NULL date: the creation date
      };
      range = {end(0), end(1)};
    }
  }
  setImageDateRange(range);
  return range;
}

void WZAlbum::prefetchImageDateRanges(const VxModelCollection& albums) {
  albums.forEach([](VxModel* m) {
    if (auto* album = dynamic_cast<WZAlbum*>(m); album && album->isManualAlbum() && !album->hasImageDateRange())
      album->imageDateRange();
    return true;
  });
}

// ----- values in use --------------------------------------------------------------------

platform::ValueSet WZAlbum::keywordsInUse() const {
  Ref<WZDatabase> db = rkDatabase();
  Ref<VxRidList> area = versionIdsInAlbumSearchArea();
  // An empty where clause selects from every keyword link, which is what a nil area asks for. An
  // area that is an empty list still goes through the versionId test and so finds none.
  Value ids =
      area ? VxModel::selectDistinctFromDatabaseWhere(WZKeywordForVersion::staticClass(), WZKeywordForVersionKeywordId,
                                                      db.get(), "versionId in (#?)", Value(Ref<Object>(area)))
           : VxModel::selectDistinctFromDatabaseWhere(WZKeywordForVersion::staticClass(), WZKeywordForVersionKeywordId,
                                                      db.get(), "");
  platform::ValueArray found = wzElementsOf(ids);
  platform::ValueSet keywordIds(found.begin(), found.end());
  WZKeyword::expandSetToIncludeAllParentIdsFromDatabase(keywordIds, db.get());
  return WZKeyword::archiveStringsForKeywordIdsFromDatabase(Value::set(keywordIds), db.get());
}

Value WZAlbum::importGroupsInUse() const {
  Ref<WZDatabase> db = rkDatabase();
  Ref<VxRidList> area = versionIdsInAlbumSearchArea();
  // Without an area, the distinct names of every import group.
  if (!area) return VxModel::selectDistinctFromDatabaseWhere(WZImportGroup::staticClass(), "name", db.get(), "");
  Ref<JVMB_QUILLA::VxKDatabaseManager> connection = db ? db->databaseManager() : nullptr;
  if (!connection) return Value();
  // The condition runs from the area's versions to their masters and from there to the masters'
  // import groups, a join that goes to the connection directly because the model selects above
  // name a single class.
  return connection->setOfStringsForQuery(
      "select distinct ig.name from WZImportGroup ig where ig.uuid in (select distinct m.importGroupUuid from "
      "WZMaster m join WZVersion v on m.uuid=v.masterUuid where v.modelId in (#?))",
      Value(Ref<Object>(area)));
}

namespace {

Value distinctVersionValues(const WZAlbum& album, const char* column) {
  Ref<VxRidList> area = album.versionIdsInAlbumSearchArea();
  VxDatabase* db = album.database().get();
  if (!area) return VxModel::selectDistinctFromDatabaseWhere(WZVersion::staticClass(), column, db, "");
  return VxModel::selectDistinctFromDatabaseWhere(WZVersion::staticClass(), column, db, "modelId in (#?)",
                                                  Value(Ref<Object>(area)));
}

}  // namespace

Value WZAlbum::imageDatesInUse() const { return distinctVersionValues(*this, WZVersionImageDate); }

Value WZAlbum::colorLabelIndexesInUse() const { return distinctVersionValues(*this, WZVersionColorLabelIndex); }

bool WZAlbum::hasNonLibraryPhotos() const {
  std::optional<VxModelSet> members = versions();
  if (!members) return false;
  for (const Ref<VxModel>& m : *members)
    if (Ref<WZVersion> v = platform::refCast<WZVersion>(m); v && v->isNotEditable()) return true;
  return false;
}

void WZAlbum::resetAllPhotosAlbumFilterFromDatabase(VxDatabase* database) {
  Ref<WZAlbumQueryAccess> access = WZAlbumQueryAccess::installed();
  Ref<WZAlbum> all = allPhotosAlbumFromDatabase(database);
  // filter() returns the object the album holds, so the changes below act on the live filter. Its
  // subqueries are switched off, not removed, and this method itself writes nothing to the
  // database.
  Ref<Object> albumFilter = all && access ? all->filter() : nullptr;
  if (!albumFilter) return;
  for (const Ref<Object>& sub : access->enabledSubqueries(*albumFilter)) access->setIsEnabled(*sub, false);
  access->setStackPicksOnly(*albumFilter, false);
}

// ----- membership forwarders ------------------------------------------------------------

Value WZAlbum::manualAlbumIdsContainingAnyOfVersionIdsFromDatabase(const Value& versionIds, WZDatabase* database) {
  return WZAlbumVersion::albumIdsForVersionIdsFromDatabase(versionIds, database);
}

Ref<VxRidList> WZAlbum::filterVersionIdsUsingAlbumIdsFromDatabase(const VxRidList* ids, const Value& albumIds,
                                                                  WZDatabase* database) {
  // The album ids may come as a VxRidList or as a plain collection, and each is asked for
  // emptiness in its own way. Empty input on either side answers nil, whereas ids {1,2,3} against
  // members {7,8} answer an empty list and against {2,3,8} answer {2,3}.
  bool noAlbums = albumIds.objectAs<VxRidList>() ? albumIds.objectAs<VxRidList>()->isEmpty() : albumIds.count() == 0;
  if (!ids || ids->isEmpty() || noAlbums) return nullptr;
  Ref<VxRidList> members = WZAlbumVersion::versionIdListForAlbumsIdsFromDatabase(albumIds, database);
  if (members) members->andRids(ids);
  return members;
}

}  // namespace QZN
