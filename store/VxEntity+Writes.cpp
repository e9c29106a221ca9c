// Entity writes and model ids: the single write path through the connection's write
// queue, per-field writes and reads, the entity side of deletes, model-id allocation.
//
// Every write is counted as outstanding and handed to the connection's write queue as an
// operation (or run at once without a queue); every read waits for the count first. The
// spin lock guards the next model id only for a few instructions: the admin-data entity
// is told about an allocation after the lock is released, since its first write may run
// at once under the connection lock.
#include "sql/VxKDatabaseManager.h"
#include "sql/VxLockedDictionary.h"
#include "sql/VxMultiSqlOperation.h"
#include "sql/VxSqlOperation.h"
#include "sql/VxSqlOperationQueue.h"
#include "store/VxAdminDataEntity.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"
#include "store/VxIdCollection.h"
#include "store/VxModel.h"
#include "store/VxRidIndex.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

namespace {

// YES when a write handed out now could run: a connection that is not read-only.
bool writable(const Ref<VxKDatabaseManager>& db) { return db && !db->readOnly(); }

// The admin-data entity of `database`, or nil.
Ref<VxAdminDataEntity> adminDataEntityOf(VxDatabase* database) {
  return database ? database->adminDataEntity() : nullptr;
}

// Hands `operation` to the connection's write queue, or runs it at once without one.
void runOrQueue(VxKDatabaseManager& db, const Ref<VxSqlOperation>& operation) {
  if (VxSqlOperationQueue* queue = db.backgroundWriteQueue())
    queue->addOperation(operation);
  else
    operation->main();
}

}  // namespace

// ----- Writes --------------------------------------------------------------------------------

Ref<VxKDatabaseManager> VxEntity::databaseMgr() const { return _databaseManager; }

void VxEntity::executeUpdateWithArgs(const VxKSqlSource& sql, const Value& args) {
  if (!writable(_databaseManager) || !(sql.isText() || sql.statement())) return;
  incrementOutstandingWrites();
  Ref<VxSqlOperation> op = VxSqlOperation::createWithEntityUpdateSqlArgs(Ref<VxSqlWriteOwner>(this), sql, args);
  if (!op) {
    decrementOutstandingWrites();
    return;
  }
  runOrQueue(*_databaseManager, op);
}

void VxEntity::executeMultiUpdateWithListOfArgs(const Ref<VxKPreparedSql>& statement, const Value& listOfArgs) {
  if (!writable(_databaseManager) || !statement) return;
  incrementOutstandingWrites();
  Ref<VxSqlOperation> op =
      VxMultiSqlOperation::createWithEntityUpdateSqlArgs(Ref<VxSqlWriteOwner>(this), statement, listOfArgs);
  if (!op) {
    decrementOutstandingWrites();
    return;
  }
  runOrQueue(*_databaseManager, op);
}

void VxEntity::incrementOutstandingWrites() { _numOutstandingWrites.fetch_add(1); }
void VxEntity::decrementOutstandingWrites() { _numOutstandingWrites.fetch_sub(1); }

void VxEntity::waitForOutstandingWrites() {
  if (!writable(_databaseManager)) return;
  if (hasOutstandingWrites()) {
    // A thread that holds the connection lock (an open result set, a locked section)
    // would wait for ever: the worker needs that lock to run the writes.
    VxSqlOperationQueue* queue = _databaseManager->backgroundWriteQueue();
    if (queue && !_databaseManager->databaseLockHeldByCurrentThread()) queue->waitForOutstandingOperations();
  }
  if (_ridIndexEntity) _ridIndexEntity->waitForOutstandingWrites();
}

// ----- One field by model id -----------------------------------------------------------------

void VxEntity::writeValueToFieldForModelIdWithModDate(const Value& value, const std::string& field,
                                                      const Value& modelId, std::optional<platform::Date> modDate) {
  if (!writable(_databaseManager) || entityIsClosing() || modelId.isNilOrNull()) return;
  Value v = value.isNil() ? Value::null() : value;
  if (modDate)
    executeUpdateWithArgs(sqlForModifyOfField(field), Value::array({v, Value(*modDate), modelId}));
  else
    executeUpdateWithArgs(sqlForUpdateOfField(field), Value::array({v, modelId}));
}

void VxEntity::updateWithDataForModelId(const Ref<VxKPreparedSql>& statement, const Value& values,
                                        const Value& modelId) {
  if (modelId.isNilOrNull()) return;
  platform::ValueArray args = values.arrayValue();
  args.push_back(modelId);
  executeUpdateWithArgs(statement, Value::array(std::move(args)));
}

namespace {

// The statement that reads `field` of one row, after the entity's writes have run.
Ref<VxKPreparedSql> fieldReadSql(VxEntity& entity, const std::string& field) {
  Ref<VxKPreparedSql> sql = entity.sqlForSelectWhere(field, "rowId=?");
  entity.waitForOutstandingWrites();
  return sql;
}

}  // namespace

// The value is read as a 64-bit integer: the engine's 32-bit reading would cut larger ones.
int64_t VxEntity::intValueForFieldForModelId(const std::string& field, const Value& modelId) {
  Ref<VxKPreparedSql> sql = fieldReadSql(*this, field);
  return sql ? _databaseManager->longLongForQuery(sql, modelId) : -1;
}

bool VxEntity::boolValueForFieldForModelId(const std::string& field, const Value& modelId) {
  Ref<VxKPreparedSql> sql = fieldReadSql(*this, field);
  return sql ? _databaseManager->boolForQuery(sql, modelId) : false;
}

Value VxEntity::dataValueForFieldForModelId(const std::string& field, const Value& modelId) {
  Ref<VxKPreparedSql> sql = fieldReadSql(*this, field);
  if (!sql) return Value();
  auto data = _databaseManager->dataForQuery(sql, modelId);
  return data ? Value::data(std::move(*data)) : Value();
}

Value VxEntity::dateValueForFieldForModelId(const std::string& field, const Value& modelId) {
  Ref<VxKPreparedSql> sql = fieldReadSql(*this, field);
  if (!sql) return Value();
  auto date = _databaseManager->dateForQuery(sql, modelId);
  return date ? Value(*date) : Value();
}

Value VxEntity::numberValueForFieldForModelId(const std::string& field, const Value& modelId) {
  Ref<VxKPreparedSql> sql = fieldReadSql(*this, field);
  return sql ? _databaseManager->numberForQuery(sql, modelId) : Value();
}

Value VxEntity::stringValueForFieldForModelId(const std::string& field, const Value& modelId) {
  Ref<VxKPreparedSql> sql = fieldReadSql(*this, field);
  if (!sql) return Value();
  auto text = _databaseManager->stringForQuery(sql, modelId);
  return text ? Value(std::move(*text)) : Value();
}

// ----- The entity side of deletes ------------------------------------------------------------

void VxEntity::deleteModels(const VxModelCollection& models) {
  if (!writable(_databaseManager) || models.empty()) return;
  platform::ValueSet ids;
  models.forEach([&](VxModel* m) {
    if (!m) return true;
    if (!m->modelIdAsNumber().isNil()) ids.insert(m->modelIdAsNumber());
    willDeleteModel(m);
    return true;
  });
  deleteModelsForIds(Value::set(std::move(ids)));
}

void VxEntity::deleteOfModelsWithIds(const Value& ids) {
  if (!canCreateModels()) return;
  vxForEachIdNumber(ids, [this](const Value& id) {
    deleteOfModelObjectWithId(id);
    return true;
  });
}

void VxEntity::deleteOfModelObjectWithId(const Value& modelId) {
  if (modelId.isNilOrNull()) return;
  // Marking the model deleted also takes it out of the cache.
  if (Ref<VxModel> m = cachedModelForIdNumber(modelId)) m->setIsDeleted();
  if (!_ridIndexEntity || !_ridIndexes) return;
  const uint64_t rid = modelId.unsignedLongLongValue();
  for (const auto& index : _ridIndexes->allValues())
    if (index) index->removeRidFromIndex(rid);
}

void VxEntity::willDeleteModel(VxModel*) {}

// ----- Model ids -----------------------------------------------------------------------------

uint64_t VxEntity::nextModelId() {
  uint64_t modelId = _nextModelId.load() == 0 ? allocateFirstModelId() : allocateModelId();
  // The first call of the database marks it as not closed cleanly; its write may run at
  // once under the connection lock, so it goes out after the spin lock is released.
  Ref<VxAdminDataEntity> admin = adminDataEntityOf(database());
  if (admin) admin->markAsDirty(true);
  return modelId;
}

uint64_t VxEntity::allocateFirstModelId() {
  // The first allocation after an open finds the start value (the admin row, else the
  // table) and allocates under one mutex, so that no concurrent first allocation can
  // store a start value below an id already handed out.
  platform::MutexLock first(_firstModelIdLock);
  if (_nextModelId.load() == 0) {
    Ref<VxAdminDataEntity> admin = adminDataEntityOf(database());
    uint64_t stored = admin ? admin->nextIdForEntity(_tableName) : 0;
    if (stored != 0) {
      platform::MutexLock g(_spinlock);
      if (_nextModelId.load() == 0) _nextModelId.store(stored);
    } else {
      recomputeNextModelId();
    }
  }
  return allocateModelId();
}

uint64_t VxEntity::allocateModelId() {
  platform::MutexLock g(_spinlock);
  uint64_t modelId = _nextModelId.load();
  _nextModelId.store(modelId + 1);
  _nextModelIdIsDirty = true;
  return modelId;
}

void VxEntity::usedModelId(uint64_t modelId) {
  platform::MutexLock g(_spinlock);
  if (_nextModelId.load() <= modelId) {
    _nextModelId.store(modelId + 1);
    _nextModelIdIsDirty = true;
  }
}

void VxEntity::recomputeNextModelId() {
  if (!_hasModelIdField) return;
  waitForOutstandingWrites();
  Value max = selectOneObjectWhereArgs(VxMaxModelId, "", Value::array());
  const uint64_t next = max.isNilOrNull() ? 1 : max.unsignedLongLongValue() + 1;
  platform::MutexLock g(_spinlock);
  // Never lowered: ids below the current value may be handed out already.
  if (next > _nextModelId.load()) _nextModelId.store(next);
  _nextModelIdIsDirty = true;
}

void VxEntity::saveNextModelId() {
  Ref<VxAdminDataEntity> admin = adminDataEntityOf(database());
  if (!admin) return;
  uint64_t nextId = 0;
  {
    platform::MutexLock g(_spinlock);
    if (!_nextModelIdIsDirty) return;
    nextId = _nextModelId.load();
    _nextModelIdIsDirty = false;
  }
  admin->setNextIdForEntity(nextId, _tableName);
}

void VxEntity::persistModel(VxModel*) {}

}  // namespace JVMB_QUILLA
