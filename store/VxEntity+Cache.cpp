// Entity model cache: id and uuid maps, id list, the set under its read-write lock, the
// batched lookups with misses and the incremental flush sweep.
//
// Every change of the cache (enter, replace, remove, empty, re-key) runs under the write
// lock of _cachedModelsLock, which also guards the set, so the maps, the id list and the
// set change together. Lookups take only the spin locks of the maps. The cache holds one
// Ref per container (id map, set, uuid map) and never another one, which the flush rule
// of the models counts on; the sweep holds exactly one more while it asks a model.

#include "sql/VxLockedDictionary.h"
#include "store/VxAddress.h"
#include "store/VxEntity.h"
#include "store/VxIdCollection.h"
#include "store/VxLockedRidList.h"
#include "store/VxModel.h"
#include "store/VxModelTable.h"
#include "store/VxRidIter.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

namespace {

// The key of a model in the uuid map: its uuid when that is a non-empty text, else nil.
// (A Value, so that the text is shared rather than copied.)
Value uuidKeyOf(const VxModel* model) {
  Value uuid = model->uuid();
  return uuid.isText() && !uuid.text().empty() ? uuid : Value();
}

}  // namespace

bool vxtable::vxModelUuidIs(const VxModel* model, std::string_view uuid) {
  const Value own = model->uuid();
  return own.isText() && own.text() == uuid;
}

// ----- Entering and removing ---------------------------------------------------------------

void VxEntity::cacheModel(const Ref<VxModel>& model) {
  if (!model || entityIsClosing()) return;
  model->setDatabaseEntity(Ref<VxEntity>(this));
  model->setWasRecentlyUsed(true);
  const uint64_t modelId = model->modelId();
  const Value uuid = _hasUuidField ? uuidKeyOf(model.get()) : Value();

  // A different object cached under the same id is evicted completely: out of the maps,
  // the set and its entity, so that nothing it does later can reach the live entries.
  Ref<VxModel> displaced;
  {
    platform::WriterLock g(_cachedModelsLock);
    // The id list and the id map change together under this lock.
    displaced = _cachedModelsById.insert(modelId, model);
    _cachedModelIdList->setRid(modelId);
    if (uuid) _cachedModelsByUuid.insert(uuid.text(), model);
    _cachedModels.insert(model);
    if (displaced == model) {
      displaced.reset();
    } else if (displaced) {
      _cachedModels.erase(displaced);
      if (_hasUuidField) {
        Value oldUuid = uuidKeyOf(displaced.get());
        if (oldUuid && oldUuid != uuid) _cachedModelsByUuid.remove(oldUuid.text(), displaced.get());
      }
    }
  }
  if (displaced) displaced->setDatabaseEntity(nullptr);
}

void VxEntity::uncacheModel(VxModel* model) {
  if (!model) return;
  Ref<VxModel> hold(model);  // the entries below may hold the last references
  const uint64_t modelId = model->modelId();
  const Value uuid = _hasUuidField ? uuidKeyOf(model) : Value();
  {
    platform::WriterLock g(_cachedModelsLock);
    // Entries are removed only while they hold this very object: a newer object cached
    // under the same id or uuid stays.
    if (_cachedModelsById.remove(modelId, model)) _cachedModelIdList->clearRid(modelId);
    if (uuid) _cachedModelsByUuid.remove(uuid.text(), model);
    _cachedModels.erase(hold);
  }
  model->setDatabaseEntity(nullptr);
}

void VxEntity::uncacheModels(const VxModelCollection& models) {
  if (models.empty()) return;
  models.forEach([this](VxModel* m) {
    uncacheModel(m);
    return true;
  });
}

void VxEntity::uncacheAllModels() {
  std::vector<VxModelIdTable::Slot> byId;
  std::vector<VxModelUuidTable::Slot> byUuid;
  VxModelSet cached;
  {
    platform::WriterLock g(_cachedModelsLock);
    byId = _cachedModelsById.takeAll();
    _cachedModelIdList->empty();
    byUuid = _cachedModelsByUuid.takeAll();
    cached.swap(_cachedModels);
    _allModelsLoaded.store(false);
  }
  for (const auto& slot : byId)
    if (slot.model) slot.model->setDatabaseEntity(nullptr);
  for (const auto& m : cached) m->setDatabaseEntity(nullptr);
}

void VxEntity::reserveCacheForModelCount(uint64_t more) {
  if (more == 0 || entityIsClosing()) return;
  platform::WriterLock g(_cachedModelsLock);
  const size_t total = _cachedModels.size() + static_cast<size_t>(more);
  if (total <= _cachedModels.bucket_count() * _cachedModels.max_load_factor()) return;
  _cachedModels.reserve(total);
  _cachedModelsById.reserve(total);
  if (_hasUuidField) _cachedModelsByUuid.reserve(total);
}

// ----- Lookups -------------------------------------------------------------------------------

Ref<VxModel> VxEntity::cachedModelForIdNumber(const Value& modelId) {
  if (modelId.isNilOrNull()) return nullptr;
  return cachedModelForId(modelId.unsignedLongLongValue());
}

Ref<VxModel> VxEntity::cachedModelForId(uint64_t modelId) {
  Ref<VxModel> m = _cachedModelsById.find(modelId);
  if (m) m->setWasRecentlyUsed(true);
  return m;
}

Ref<VxModel> VxEntity::cachedModelForUuid(const std::string& uuid) {
  if (uuid.empty() || entityIsClosing()) return nullptr;
  Ref<VxModel> m = _cachedModelsByUuid.find(uuid);
  if (m) m->setWasRecentlyUsed(true);
  return m;
}

Ref<VxModel> VxEntity::hasCachedModelForModelId(const Value& modelId) const {
  if (modelId.isNilOrNull()) return nullptr;
  return _cachedModelsById.find(modelId.unsignedLongLongValue());
}

namespace {

// One step of the batched id lookups: a hit goes into `found` (made at the first hit with
// room for `capacity` models), a miss into *notFound (made at the first miss).
void sortCachedLookup(Ref<VxModel> model, uint64_t modelId, size_t capacity, std::optional<VxModelSet>& found,
                      Ref<VxRidList>* notFound) {
  if (model) {
    if (!found) {
      found.emplace();
      found->reserve(capacity);
    }
    found->insert(std::move(model));
  } else if (notFound) {
    if (!*notFound) *notFound = platform::makeRef<VxRidList>();
    (*notFound)->setRid(modelId);
  }
}

}  // namespace

std::optional<VxModelSet> VxEntity::cachedModelsForIdListNotFound(VxRidList* ids, Ref<VxRidList>* notFound) {
  if (!ids || ids->isEmpty()) return std::nullopt;
  // Only ids in the cache's id list can be hits: the others are misses found block by
  // block, without a lookup each (all of them when little of a large list is cached).
  auto candidates = platform::makeRef<VxRidList>();
  candidates->orRids(ids);
  candidates->andRids(_cachedModelIdList.get());
  if (notFound) {
    auto misses = platform::makeRef<VxRidList>();
    misses->orRids(ids);
    misses->diffRids(candidates.get());
    if (!misses->isEmpty()) {
      if (*notFound)
        (*notFound)->orRids(misses.get());
      else
        *notFound = std::move(misses);
    }
  }
  std::optional<VxModelSet> found;
  const size_t capacity = static_cast<size_t>(candidates->count());
  candidates->forEachId([&](uint64_t id) {
    sortCachedLookup(cachedModelForId(id), id, capacity, found, notFound);
    return true;
  });
  return found;
}

std::optional<VxModelSet> VxEntity::cachedModelsForIdsNotFound(const Value& ids, Ref<VxRidList>* notFound) {
  if (auto list = vxRidListOf(ids)) return cachedModelsForIdListNotFound(list.get(), notFound);
  const size_t capacity = static_cast<size_t>(vxIdCount(ids));
  if (capacity == 0) return std::nullopt;
  std::optional<VxModelSet> found;
  vxForEachIdNumber(ids, [&](const Value& id) {
    sortCachedLookup(cachedModelForIdNumber(id), id.unsignedLongLongValue(), capacity, found, notFound);
    return true;
  });
  return found;
}

std::optional<VxModelSet> VxEntity::cachedModelsForUuidsUuidsNotFound(const Value& uuids,
                                                                      platform::ValueSet* uuidsNotFound) {
  if (!(uuids.isArray() || uuids.isSet()) || uuids.count() == 0 || entityIsClosing()) return std::nullopt;
  VxModelSet found;
  auto visit = [&](const Value& uuid) {
    Ref<VxModel> m = uuid.isText() ? cachedModelForUuid(uuid.text()) : nullptr;
    if (m)
      found.insert(std::move(m));
    else if (uuidsNotFound)
      uuidsNotFound->insert(uuid);
  };
  if (const auto* array = uuids.arrayIf()) {
    for (const auto& u : *array) visit(u);
  } else {
    for (const auto& u : uuids.setValue()) visit(u);
  }
  return found;
}

uint32_t VxEntity::cacheHoldsOf(const VxModel& model) {
  Ref<VxEntity> entity = model.databaseEntity();
  if (!entity) return 0;
  const uint64_t modelId = model.modelId();
  const Value uuid = entity->_hasUuidField ? uuidKeyOf(&model) : Value();
  // The probe Ref is gone again before the caller reads the model's count.
  const Ref<VxModel> probe(const_cast<VxModel*>(&model));
  platform::ReaderLock g(entity->_cachedModelsLock);
  uint32_t holds = 0;
  if (entity->_cachedModelsById.holds(modelId, &model)) ++holds;
  if (entity->_cachedModels.count(probe)) ++holds;
  if (uuid && entity->_cachedModelsByUuid.holds(uuid.text(), &model)) ++holds;
  return holds;
}

VxModelArray VxEntity::allCachedModels() const { return _cachedModelsById.values(); }

uint64_t VxEntity::cachedModelCount() const { return _cachedModelsById.size(); }

std::vector<Ref<VxAddress>> VxEntity::addressesForModelIds(const Value& ids) {
  VxAddressSet seen;
  std::vector<Ref<VxAddress>> addresses;
  vxForEachIdNumber(ids, [&](const Value& id) {
    Ref<VxAddress> a = addressForModelId(id);
    if (a && seen.insert(a).second) addresses.push_back(std::move(a));
    return true;
  });
  return addresses;
}

// ----- Flushing ------------------------------------------------------------------------------

void VxEntity::setCanFlushModels(bool yes) {
  _canFlushModels.store(yes);
  if (!yes) return;
  auto iterator = platform::makeRef<VxRidIter>(Ref<VxRidList>(_cachedModelIdList));
  platform::MutexLock g(_flushLock);
  _flushModelIdIterator.swap(iterator);
}

void VxEntity::flushModels() {
  if (!canFlushModels() || _cachedModelIdList->isEmpty()) return;
  platform::MutexLock g(_flushLock);
  VxRidIter* it = _flushModelIdIterator.get();
  if (!it) return;
  uint64_t first = 0;
  bool haveFirst = false;
  bool rewound = false;  // passed the last id after taking the first
  uint64_t examined = 0;
  for (;;) {
    uint64_t id = 0;
    if (!it->nextRid(&id)) {
      it->gotoBegin();
      if (!it->nextRid(&id)) break;
      rewound = haveFirst;
    }
    // One full turn at most. The first id may have left the list meanwhile (flushed), so
    // any id at or past it after the rewind ends the turn; one past it is left for the
    // next call.
    if (haveFirst && id == first) break;
    if (rewound && id > first) {
      it->gotoRid(id);
      break;
    }
    if (!haveFirst) {
      first = id;
      haveFirst = true;
    }
    {
      // The full 64-bit id: this lookup's Ref is the one the flush rule allows the sweep.
      Ref<VxModel> m = _cachedModelsById.find(id);
      if (m) {
        if (m->wasRecentlyUsed())
          m->setWasRecentlyUsed(false);
        else
          m->flushModel();
      }
    }
    if (++examined >= _flushModelCount) break;
  }
}

void VxEntity::flushAllModels() {
  if (!canFlushModels() || _cachedModelIdList->isEmpty()) return;
  VxRidIter it{Ref<VxRidList>(_cachedModelIdList)};
  uint64_t id = 0;
  while (it.nextRid(&id)) {
    Ref<VxModel> m = _cachedModelsById.find(id);
    if (m) m->flushModel();
  }
}

void VxEntity::flushModels(const VxModelCollection& models) {
  models.forEach([](VxModel* m) {
    if (!m) return true;
    Ref<VxEntity> entity = m->databaseEntity();
    if (entity && entity->canFlushModels()) m->flushModel();
    return true;
  });
}

// ----- Other ---------------------------------------------------------------------------------

void VxEntity::setEntityIsClosing(bool yes) { _entityIsClosing.store(yes); }

void VxEntity::resetUuidForModelFromUuid(VxModel* model, const std::string& oldUuid) {
  if (!model || oldUuid.empty()) return;
  Ref<VxModel> hold(model);  // removing the old entry must not release it
  const Value uuid = uuidKeyOf(model);
  platform::WriterLock g(_cachedModelsLock);
  if (!_cachedModelsByUuid.remove(oldUuid, model)) return;
  if (uuid) _cachedModelsByUuid.insert(uuid.text(), hold);
}

}  // namespace JVMB_QUILLA
