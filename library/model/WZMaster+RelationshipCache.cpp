// The master's versions relation: the library database's cache of version ids by master id.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "library/database/WZDatabase.h"
#include "library/entities/WZSchemaChanges.h"
#include "library/model/WZMaster.h"
#include "library/model/WZVersion.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxEntity.h"
#include "store/VxRelationshipCache.h"
#include "store/VxUuidModel.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelCollection;
using platform::Ref;
using platform::Value;

namespace {

// The cache belongs to the library database and is keyed by master id. A master without a library
// database has none, and the methods below then do nothing.
Ref<JVMB_QUILLA::VxRelationshipCache> versionCache(const WZMaster& master) {
  Ref<WZDatabase> db = master.rkDatabase();
  return db ? db->versionIdsForMasterId() : nullptr;
}

}  // namespace

void WZMaster::clearVersionCache() {
  if (Ref<JVMB_QUILLA::VxRelationshipCache> cache = versionCache(*this))
    cache->clearForeignKeyCacheForKey(Value(modelId()));
}

void WZMaster::addVersion(const WZVersion* version) {
  // Originals are kept out because the queries that fill this cache select isOriginal=0; adding
  // one here would make the cached set differ from a fresh read.
  if (!version || version->isOriginal()) return;
  if (Ref<JVMB_QUILLA::VxRelationshipCache> cache = versionCache(*this))
    cache->addForeignKeyForKey(Value(version->modelId()), Value(modelId()));
}

void WZMaster::removeVersion(const WZVersion* version) {
  Ref<JVMB_QUILLA::VxRelationshipCache> cache = versionCache(*this);
  // Only an entry that already exists is changed. A master the cache does not know stays unknown,
  // so the next versions() call reads the table instead of trusting a partial set.
  if (!version || !cache || !cache->hasCacheForKey(Value(modelId()))) return;
  cache->removeForeignKeyForKey(Value(version->modelId()), Value(modelId()));
}

void WZMaster::cacheVersions(const VxModelCollection& versions) {
  // An empty collection is stored as nil, which records the master as known to have no versions
  // and saves the next query.
  if (Ref<JVMB_QUILLA::VxRelationshipCache> cache = versionCache(*this))
    cache->cacheForeignKeysForKey(versions.empty() ? Value() : VxModel::modelIdsForModels(versions), Value(modelId()));
}

void WZMaster::prefetchVersions(WZDatabase& library, const VxModelCollection& masters) {
  Ref<JVMB_QUILLA::VxRelationshipCache> cache = library.versionIdsForMasterId();
  if (!cache) return;
  // Only the masters the cache lacks matter here, so the ids it does return are ignored. When this
  // set stays empty no SQL is run.
  platform::ValueSet notCached;
  (void)cache->foreignKeysForPrimaryKeysNotCached(VxModel::modelIdsForModels(masters), &notCached);
  if (notCached.empty()) return;
  // The versions' "masterId" exists from its schema change on; before it they name their
  // master by uuid only.
  bool byId = library.schemaMinorVersion() >= kSchemaChange_WZVersionMasterId;
  std::unordered_map<Value, uint64_t, platform::ValueHash> idOfUuid;  // below that change: master uuid -> master id
  if (!byId)
    masters.forEach([&](VxModel* m) {
      // The older rows carry only a master uuid while the cache is keyed by master id, so this map
      // translates between them after the query.
      idOfUuid[m->uuid()] = m->modelId();
      return true;
    });
  Ref<JVMB_QUILLA::VxEntity> versions = library.entityForClass(WZVersion::staticClass());
  Ref<JVMB_QUILLA::VxKDatabaseManager> connection = versions ? versions->databaseMgr() : nullptr;
  // The query answers nil both for no rows and for a failure. Comparing the connection's error
  // count before and after tells them apart, so it must be read before the query runs.
  uint32_t errorsBefore = connection ? connection->sqlErrorCount() : 0;
  // All the given masters are queried, including those already cached, but only the ones in
  // notCached are stored below. The filter on originals and trash matches the one in versions(),
  // so both ways of filling the cache give the same set.
  std::optional<JVMB_QUILLA::VxModelSet> found =
      byId ? VxModel::modelsFromDatabaseWhere(WZVersion::staticClass(), &library,
                                              "masterId in (#?) and isOriginal=0 and isInTrash=0",
                                              VxModel::modelIdsForModels(masters))
           : VxModel::modelsFromDatabaseWhere(WZVersion::staticClass(), &library,
                                              "masterUuid in (#?) and isOriginal=0 and isInTrash=0",
                                              JVMB_QUILLA::VxUuidModel::uuidsForModels(masters));
  // A failed query proves nothing about any master: cache none of them. No rows (nil)
  // makes every master known empty.
  if (!connection || connection->sqlErrorCount() != errorsBefore) return;
  if (!found) found.emplace();
  std::map<uint64_t, platform::ValueSet> byMaster;
  for (const auto& model : *found) {
    auto* version = dynamic_cast<WZVersion*>(model.get());
    if (!version) continue;
    // Zero stands for no known master: a version with a nil master id, or with a uuid outside the
    // map, is left out of the groups.
    uint64_t master = 0;
    if (byId) {
      Value id = version->masterId();
      master = id.isNilOrNull() ? 0 : id.unsignedLongLongValue();
    } else if (auto known = idOfUuid.find(version->masterUuid()); known != idOfUuid.end()) {
      master = known->second;
    }
    if (master) byMaster[master].insert(Value(version->modelId()));
  }
  // The loop runs over the missing masters, not over the groups, so that masters without rows are
  // stored too. With 1, 2 and 3 missing, versions 10 and 11 of master 1 and version 12 of master
  // 3, the cache gets 1: {10, 11}, 2: nil and 3: {12}.
  for (const Value& id : notCached) {
    auto group = byMaster.find(id.unsignedLongLongValue());
    cache->cacheForeignKeysForKey(group == byMaster.end() ? Value() : Value::set(group->second), id);
  }
}

void WZMaster::prefetchRelationshipsForObjects(const Value& relationships, const VxModelCollection& masters) {
  // The relationship names may come as a set or as an array; the check below returns early for
  // anything else.
  auto named = [&](const char* name) {
    Value n(name);
    if (const auto* set = relationships.setIf()) return set->count(n) != 0;
    if (const auto* array = relationships.arrayIf()) return std::find(array->begin(), array->end(), n) != array->end();
    return false;
  };
  if (masters.empty() || (!relationships.setIf() && !relationships.arrayIf())) return;
  Ref<JVMB_QUILLA::VxDatabase> db = VxModel::databaseForModels(masters);
  // Only a library database has the version cache. For another kind of database the cast gives
  // null and the versions are not prefetched.
  Ref<WZDatabase> library = platform::refCast<WZDatabase>(db);
  if (named(WZMasterVersions) && library) prefetchVersions(*library, masters);
  if (named(WZMasterAlternateMaster)) {
    // The master table has no "alternateMasterUuid" column: nothing is found to load.
    Value uuids = VxModel::selectDistinctFromModelsWhere(staticClass(), "alternateMasterUuid", masters, "");
    if (uuids.setIf() && !uuids.setIf()->empty())
      (void)JVMB_QUILLA::VxUuidModel::modelsForUuidsFromDatabase(staticClass(), uuids, db.get());
  }
}

}  // namespace QZN
