// The character-index table and its map from byte value to record.
#include "library/entities/WZCharIndexEntity.h"

#include <span>

#include "library/model/WZCharIndex.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Log.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/StoreClasses.h"

namespace QZN {

using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kDataBlob;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxKResultSet;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxRidList;
using platform::Ref;

namespace {

// Position of "stringIds" in a loaded row.
constexpr int64_t kStringIdsColumn = 3;

// Declares the columns of the character index and keeps a map from byte value to model id in step
// with the inherited model cache. A first lookup loads every row: the row loader fills each record
// from its columns and decodes the stringIds blob, and caching the record enters its byte in the
// map. Later lookups go from byte to id to cached record without a query. The map has its own
// mutex, which is released before each call into the model cache.
const WZTableEntity::Table& charIndexTable() {
  // Column order matters: counted from 0, the id, uuid, character and stringIds stand at 0, 1, 2
  // and 3, and kStringIdsColumn relies on that 3. A column put in before the blob moves it.
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<WZCharIndex>,
      {},
      {
          {JVMB_QUILLA::VxModelId, kIntegerPrimaryKey},
          {JVMB_QUILLA::VxUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&WZCharIndex::cacheUuid>},
          {WZCharIndexCharacter, kInteger, kCreateIndex, 0, WZRead::Long, wzSetter<&WZCharIndex::cacheCharacter>},
          {WZCharIndexStringIds, kDataBlob},  // read by the loader below
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZCharIndexEntity, WZTableEntity, nullptr, nullptr)

WZCharIndexEntity::WZCharIndexEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                     JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, charIndexTable()) {
  // Room for 200 entries up front, so that many inserts need no rehash; it is not a limit.
  _characterMap.reserve(200);
}

WZCharIndexEntity::~WZCharIndexEntity() = default;

// ----- the stored list ------------------------------------------------------------------

WZCharIndexEntity::StoredStringIds WZCharIndexEntity::stringIdsFromStoredBytes(
    const std::optional<platform::Bytes>& bytes) {
  // Dirty although nothing was read, so that a save can replace the missing blob with the stored
  // form of an empty list.
  if (!bytes || bytes->empty()) return {platform::makeRef<VxRidList>(), true, true};
  if (Ref<VxRidList> list = VxRidList::createWithData(std::span<const uint8_t>(*bytes))) return {list, false, true};
  // Has to come before the unarchiving below, which needs these decoders to rebuild the list.
  JVMB_QUILLA::registerStoreClasses();  // the list's archive decoders
  platform::KeyedUnarchiver::Result archive = platform::KeyedUnarchiver::unarchiveTopLevelObject(*bytes);
  if (archive.status == platform::KeyedUnarchiver::Status::Decoded) {
    // A plain list of the archived one (a locked list answers a plain copy).
    if (Ref<VxRidList> list = archive.root.objectAs<VxRidList>()) return {list->copy(), true, true};
  }
  return {platform::makeRef<VxRidList>(), false, false};
}

Ref<VxModel> WZCharIndexEntity::loadModelFromResultSet(VxKResultSet* resultSet) {
  Ref<VxModel> record = WZTableEntity::loadModelFromResultSet(resultSet);
  auto index = platform::refCast<WZCharIndex>(record);
  if (!index) return record;
  StoredStringIds stored = stringIdsFromStoredBytes(resultSet->dataForColumnIndex(kStringIdsColumn));
  if (!stored.decoded) {
    platform::consoleLog(tableName() + ": the stringIds of row " + std::to_string(index->modelId()) +
                         " are no row-id list; read as empty and left as stored");
  }
  // Only the list is moved out of stored; the dirty flag is still readable on the next line.
  index->cacheStringIds(std::move(stored.list));
  if (stored.dirty) index->setIsDirty(true);
  return record;
}

// ----- loading and lookup ---------------------------------------------------------------

void WZCharIndexEntity::loadCharIndexes() {
  if (_loaded.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> g(_loadLock);
  // A caller that waited on the lock finds the load done here and does not run the query again.
  if (_loaded.load(std::memory_order_acquire)) return;
  // The row loader and cacheModel fill the map.
  (void)modelsWhere("");
  // Set last: were it set before the query, another caller would pass the first check and search a
  // half-filled map.
  _loaded.store(true, std::memory_order_release);
}

Ref<WZCharIndex> WZCharIndexEntity::indexForCharacter(uint64_t character) {
  loadCharIndexes();
  uint64_t modelId = 0;
  {
    std::lock_guard<std::mutex> g(_characterMapLock);
    auto it = _characterMap.find(character);
    if (it == _characterMap.end()) return nullptr;
    modelId = it->second;
  }
  return platform::refCast<WZCharIndex>(cachedModelForId(modelId));
}

void WZCharIndexEntity::saveCharIndexes() {
  // Walks the cache as it stands and starts no load, so rows that were not loaded are not touched.
  for (const Ref<VxModel>& model : allCachedModels()) {
    if (auto index = platform::refCast<WZCharIndex>(model)) index->saveStringIds();
  }
}

// ----- the model cache ------------------------------------------------------------------

void WZCharIndexEntity::cacheModel(const Ref<VxModel>& model) {
  if (!model) return;
  WZTableEntity::cacheModel(model);
  auto index = platform::refCast<WZCharIndex>(model);
  if (!index || hasCachedModelForModelId(model->modelIdAsNumber()) != model) return;
  std::lock_guard<std::mutex> g(_characterMapLock);
  // try_emplace keeps an existing entry: if records 5 and 9 both hold byte 101, caching 5 and then
  // 9 leaves 101 leading to 5.
  _characterMap.try_emplace(index->character(), index->modelId());
}

void WZCharIndexEntity::uncacheModel(VxModel* model) {
  if (!model) return;
  if (auto* index = dynamic_cast<WZCharIndex*>(model)) {
    // Asked before the base class drops the record, and compared by address, so a second object
    // with the same id does not count as the cached one.
    const bool cachedHere = hasCachedModelForModelId(model->modelIdAsNumber()).get() == model;
    std::lock_guard<std::mutex> g(_characterMapLock);
    auto it = _characterMap.find(index->character());
    if (cachedHere && it != _characterMap.end() && it->second == model->modelId()) _characterMap.erase(it);
  }
  WZTableEntity::uncacheModel(model);
}

void WZCharIndexEntity::uncacheAllModels() {
  {
    std::lock_guard<std::mutex> g(_characterMapLock);
    _characterMap.clear();
  }
  WZTableEntity::uncacheAllModels();
}

}  // namespace QZN
