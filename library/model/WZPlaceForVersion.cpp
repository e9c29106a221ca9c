// The place-for-version table's class functions: one version's place ids through the
// database's relationship cache, the lookups over many versions, and the common place.
#include "library/model/WZPlaceForVersion.h"

#include "library/database/WZDatabase.h"
#include "library/model/WZForVersionLookups.h"
#include "library/model/WZPlace.h"
#include "library/model/WZVersion.h"
#include "store/VxModel.h"
#include "store/VxRelationshipCache.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelSet;
using JVMB_QUILLA::VxRelationshipCache;
using JVMB_QUILLA::VxRidList;
using platform::Ref;
using platform::Value;

namespace {

const platform::Class* cls() { return WZPlaceForVersion::staticClass(); }

// A nil database gives a nil cache, which the wzCached helpers receive as a null pointer. The Ref
// returned here is a temporary that lasts until the end of the caller's full expression, so the
// raw pointer from get() may be used within that one call but not stored.
Ref<VxRelationshipCache> cacheOf(WZDatabase* database) { return database ? database->placeIdsForVersionId() : nullptr; }

// Reads the table directly, past the relationship cache, and groups one column by the other;
// swapping `key` and `value` turns the answer round. Rows (version 7, place 3) and (version 8,
// place 3) give {7: {3}, 8: {3}} keyed by version and {3: {7, 8}} keyed by place. A nil database
// becomes the default one here.
Value lookup(const char* key, const char* value, const Value& versionIds, WZDatabase* database) {
  // With no ids to bind there is nothing to look up, so nil is answered before a database is
  // chosen.
  if (wzIsEmptyIdCollection(versionIds)) return Value();
  Ref<WZDatabase> db = WZDatabase::databaseOrDefault(database);
  return VxModel::dictionaryOfSetsForKeyValueDefaultValueFromDatabaseWhere(cls(), key, value, Value(), db.get(),
                                                                           "versionId in (#?)", versionIds);
}

}  // namespace

std::optional<VxModelSet> WZPlaceForVersion::versionsForPlace(const WZPlace* place) {
  if (!place) return std::nullopt;
  Ref<WZDatabase> database = place->rkDatabase();
  Value ids = versionIdsForPlaceIdFromDatabase(place->modelIdAsNumber(), database.get());
  // An empty set, not nullopt, keeps a place without versions distinct from a nil place.
  if (ids.isNil()) return VxModelSet();
  return VxModel::modelsForIdsFromDatabase(WZVersion::staticClass(), ids, database.get());
}

Value WZPlaceForVersion::versionIdsForPlaceIdFromDatabase(const Value& placeId, WZDatabase* database) {
  if (placeId.isNilOrNull()) return Value();
  return VxModel::selectDistinctFromDatabaseWhere(cls(), WZPlaceForVersionVersionId, database, "placeId=?", placeId);
}

uint64_t WZPlaceForVersion::countOfVersionsForPlaceIdFromDatabase(const Value& placeId, WZDatabase* database) {
  return VxModel::countOfModelsFromDatabaseWhere(cls(), database, "placeId=?", placeId);
}

Value WZPlaceForVersion::placeIdsForVersionIdFromDatabase(const Value& versionId, WZDatabase* database) {
  if (versionId.isNilOrNull()) return Value();
  Value ids = wzCachedIdsForVersion(cacheOf(database).get(), cls(), WZPlaceForVersionPlaceId, database, versionId);
  // An answer that is not a set becomes an empty one, so callers see nil only for a nil version
  // id.
  return ids.isSet() ? ids : Value::set(platform::ValueSet());
}

uint64_t WZPlaceForVersion::countOfPlacesForVersionIdFromDatabase(const Value& versionId, WZDatabase* database) {
  return wzCachedCountForVersion(cacheOf(database).get(), cls(), database, versionId);
}

Value WZPlaceForVersion::placeIdsForVersionIdsFromDatabase(const Value& versionIds, WZDatabase* database) {
  return wzCachedIdsForVersions(cacheOf(database).get(), cls(), WZPlaceForVersionPlaceId, database, versionIds);
}

Value WZPlaceForVersion::placeIdLookupForVersionIdsFromDatabase(const Value& versionIds, WZDatabase* database) {
  return lookup(WZPlaceForVersionVersionId, WZPlaceForVersionPlaceId, versionIds, database);
}

Value WZPlaceForVersion::versionIdsForPlaceIdsForVersionIdsFromDatabase(const Value& versionIds, WZDatabase* database) {
  return lookup(WZPlaceForVersionPlaceId, WZPlaceForVersionVersionId, versionIds, database);
}

Value WZPlaceForVersion::placesForVersionIdsFromDatabase(const Value& versionIds, WZDatabase* given) {
  if (wzIsEmptyIdCollection(versionIds)) return Value();
  // Resolved once, so that the id lookup and the record loads below use the same database.
  Ref<WZDatabase> database = WZDatabase::databaseOrDefault(given);
  Value byVersion = placeIdLookupForVersionIdsFromDatabase(versionIds, database.get());
  if (!byVersion.isDictionary() || byVersion.dictionaryValue().empty()) return Value();
  platform::ValueDictionary answer;
  for (const auto& [versionId, placeIds] : byVersion.dictionaryValue()) {
    std::optional<VxModelSet> places =
        VxModel::modelsForIdsFromDatabase(WZPlace::staticClass(), placeIds, database.get());
    // A version whose ids load no records is left out instead of being mapped to an empty set, so
    // callers must allow for a missing key.
    if (!places || places->empty()) continue;
    platform::ValueSet records;
    for (const auto& p : *places) records.insert(Value(p));
    answer.emplace(versionId, Value::set(std::move(records)));
  }
  return Value::dictionary(std::move(answer));
}

// Inverts the table to place id and versions, keeps the places whose version set is as large as
// the list given, and picks one of them. The database is the one the records belong to.
Ref<WZPlace> WZPlaceForVersion::commonPlaceForVersions(const JVMB_QUILLA::VxModelCollection& versions) {
  Ref<JVMB_QUILLA::VxDatabase> db = VxModel::databaseForModels(versions);
  auto database = platform::refCast<WZDatabase>(db);
  Ref<VxRidList> ids = VxModel::modelIdListForModels(versions);
  if (!ids || !database) return nullptr;
  Value byPlace = versionIdsForPlaceIdsForVersionIdsFromDatabase(Value(ids), database.get());
  if (!byPlace.isDictionary()) return nullptr;
  // Comparing sizes is enough because each set holds distinct ids drawn from this list; it relies
  // on the list naming each version once.
  const uint64_t wanted = ids->count();
  platform::ValueSet shared;
  // For versions 7, 8 and 9, place 3 with {7, 8, 9} matches the wanted 3 and is kept, while place
  // 5 with {7, 8} is dropped.
  for (const auto& [placeId, versionIds] : byPlace.dictionaryValue())
    if (versionIds.isSet() && versionIds.setValue().size() == wanted) shared.insert(placeId);
  if (shared.empty()) return nullptr;
  std::optional<VxModelSet> places =
      VxModel::modelsForIdsFromDatabase(WZPlace::staticClass(), Value::set(std::move(shared)), database.get());
  return places ? WZPlace::mostSpecificPlaceFromPlaces(*places) : nullptr;
}

}  // namespace QZN
