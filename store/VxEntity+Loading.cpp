// Model loading: rows to cached models, lookups by id, uuid, id list and uuid collection.
//
// The loaders reuse the cached object of a row's id (column 0) and enter every model the
// row loader builds; they leave the result set open. The lookups ask the cache first,
// fetch what is missing with one statement ("#?" binds the whole list), close every
// result set they open, and treat an exception of a query as a query that gave nothing.
#include <vector>

#include "sql/VxKCanceler.h"
#include "sql/VxKResultSet.h"
#include "store/VxEntity.h"
#include "store/VxIdCollection.h"
#include "store/VxModel.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

namespace {

// Runs `sql` with `args`, loads every row (no limit) and closes the result set. An
// exception of the query or of the loading closes the set and gives nil.
// REQUIRES: the caller has waited for the entity's outstanding writes.
std::optional<VxModelSet> loadModelsForQuery(VxEntity& entity, const Ref<VxKPreparedSql>& sql, const Value& args,
                                             VxKCanceler* canceler) {
  if (!sql) return std::nullopt;
  Ref<VxKResultSet> rs;
  try {
    rs = sql->queryWithArgsCanceler(args, canceler);
    if (!rs) return std::nullopt;
    std::optional<VxModelSet> loaded = entity.loadModelsFromResultSetLimit(rs.get(), 0);
    rs->close();
    return loaded;
  } catch (...) {
    entity._logErrors();
    if (rs) rs->close();
    return std::nullopt;
  }
}

// `into` united with `more`; nil only when both are nil.
std::optional<VxModelSet> unite(std::optional<VxModelSet> into, std::optional<VxModelSet> more) {
  if (!into) return more;
  if (more) into->insert(more->begin(), more->end());
  return into;
}

// Any one model of `models`, or nil.
Ref<VxModel> anyOf(const std::optional<VxModelSet>& models) {
  return models && !models->empty() ? *models->begin() : nullptr;
}

// The model of the current row: the cached object of its id, else a new one from the row
// loader, entered in the cache. Nil when the row loader gives none.
Ref<VxModel> modelForCurrentRow(VxEntity& entity, VxKResultSet* rs) {
  Value modelId = rs->intNumberForColumnIndex(0);
  Ref<VxModel> m = modelId.isNil() ? nullptr : entity.cachedModelForIdNumber(modelId);
  if (m) return m;
  m = entity.loadModelFromResultSet(rs);
  if (m) entity.cacheModel(m);
  return m;
}

// The models of the rows of `rs` added to a collection made at the first model; stops
// once the collection holds `limit` members (0: no limit). The set stays open.
template <class C, class Add>
std::optional<C> loadRows(VxEntity& entity, VxKResultSet* rs, uint64_t limit, Add add) {
  std::optional<C> models;
  if (!rs) return models;
  while (rs->next()) {
    Ref<VxModel> m = modelForCurrentRow(entity, rs);
    if (!m) continue;
    if (!models) models.emplace();
    add(*models, std::move(m));
    if (limit != 0 && models->size() >= limit) break;
  }
  return models;
}

// The model of every row of `rs` in row order (rows the row loader gives none for are
// left out); the set stays open. As modelForCurrentRow, but the new models are entered in
// the cache in runs, with room made for a whole run at once, so that a large load
// rehashes no cache table. A run ends at the last row or before a row whose id is not
// above the one before it: every id a run has not entered yet is below the current one, so
// each row still finds the object of any earlier row of its id. When the loading fails,
// the models built so far are entered before the failure travels on.
VxModelArray loadAllRows(VxEntity& entity, VxKResultSet* rs) {
  VxModelArray rows;
  if (!rs) return rows;
  std::vector<size_t> fresh;  // indexes in `rows` of the run's new models
  auto enter = [&] {
    entity.reserveCacheForModelCount(fresh.size());
    for (size_t i : fresh) entity.cacheModel(rows[i]);
    fresh.clear();
  };
  uint64_t lastId = 0;
  bool haveLast = false;
  try {
    while (rs->next()) {
      Value modelId = rs->intNumberForColumnIndex(0);
      Ref<VxModel> m;
      if (!modelId.isNil()) {
        const uint64_t id = modelId.unsignedLongLongValue();
        if (haveLast && id <= lastId) enter();
        lastId = id;
        haveLast = true;
        m = entity.cachedModelForId(id);
      }
      if (!m) {
        m = entity.loadModelFromResultSet(rs);
        if (!m) continue;
        fresh.push_back(rows.size());
      }
      rows.push_back(std::move(m));
    }
  } catch (...) {
    enter();
    throw;
  }
  enter();
  return rows;
}

}  // namespace

// ----- Rows to models ------------------------------------------------------------------------

std::optional<VxModelSet> VxEntity::loadModelsFromResultSetLimit(VxKResultSet* resultSet, uint64_t limit) {
  if (limit == 0) {
    VxModelArray rows = loadAllRows(*this, resultSet);
    if (rows.empty()) return std::nullopt;
    VxModelSet models(rows.size());
    for (auto& m : rows) models.insert(std::move(m));
    return models;
  }
  return loadRows<VxModelSet>(*this, resultSet, limit, [](VxModelSet& s, Ref<VxModel> m) { s.insert(std::move(m)); });
}

std::optional<VxModelArray> VxEntity::loadArrayOfModelsFromResultSetLimit(VxKResultSet* resultSet, uint64_t limit) {
  if (limit == 0) {
    VxModelArray rows = loadAllRows(*this, resultSet);
    if (rows.empty()) return std::nullopt;
    return rows;
  }
  return loadRows<VxModelArray>(*this, resultSet, limit,
                                [](VxModelArray& a, Ref<VxModel> m) { a.push_back(std::move(m)); });
}

VxModelSet VxEntity::loadModelsFromIdResultSetLimit(VxKResultSet* resultSet, uint64_t limit) {
  VxModelSet models;
  if (!resultSet || entityIsClosing()) return models;
  Ref<VxRidList> missing;
  while (resultSet->next()) {
    Value modelId = resultSet->intNumberForColumnIndex(0);
    Ref<VxModel> m = cachedModelForIdNumber(modelId);
    if (m) {
      models.insert(std::move(m));
      if (limit != 0 && models.size() >= limit) break;
    } else {
      if (!missing) missing = platform::makeRef<VxRidList>();
      missing->setRid(modelId.isNil() ? 0 : modelId.unsignedLongLongValue());
    }
  }
  if (missing && (limit == 0 || models.size() < limit)) {
    std::optional<VxModelSet> loaded = modelsForIds(Value(missing));
    if (loaded) models.insert(loaded->begin(), loaded->end());
  }
  return models;
}

Ref<VxModel> VxEntity::loadModelFromResultSet(VxKResultSet*) { return nullptr; }

Value VxEntity::objectFromResultSetForTypeForColumnIndex(VxKResultSet* resultSet, int32_t type, int64_t columnIndex) {
  if (!resultSet) return Value();
  switch (type) {
    case kIntegerPrimaryKey:
    case kIntegerAsNumber:
    case kInteger:
    case kBool:
      return resultSet->intNumberForColumnIndex(columnIndex);
    case kDecimal:
    case kDecimalAsNumber:
      return resultSet->doubleNumberForColumnIndex(columnIndex);
    case kTimestamp:
    case kTimestampAsTimeInterval: {
      auto date = resultSet->dateForColumnIndex(columnIndex);
      return date ? Value(*date) : Value();
    }
    case kDataBlob:
      return resultSet->dataValueForColumnIndex(columnIndex);
    default:
      return resultSet->textValueForColumnIndex(columnIndex);
  }
}

// ----- Lookups -------------------------------------------------------------------------------

Ref<VxModel> VxEntity::modelForId(const Value& modelId) {
  if (modelId.isNilOrNull()) return nullptr;
  if (Ref<VxModel> m = cachedModelForIdNumber(modelId)) return m;
  Ref<VxKPreparedSql> sql = sqlForSelectWhere("rowId=?");
  waitForOutstandingWrites();
  return anyOf(loadModelsForQuery(*this, sql, Value::array({modelId}), nullptr));
}

Ref<VxModel> VxEntity::modelForUuid(const std::string& uuid) {
  if (uuid.empty()) return nullptr;
  if (Ref<VxModel> m = cachedModelForUuid(uuid)) return m;
  if (entityIsClosing()) return nullptr;
  Ref<VxKPreparedSql> sql = sqlForSelectWhere("uuid=?");
  waitForOutstandingWrites();
  return anyOf(loadModelsForQuery(*this, sql, Value::array({Value(uuid)}), nullptr));
}

std::optional<VxModelSet> VxEntity::modelsForIdListWithCanceler(VxRidList* ids, VxKCanceler* canceler) {
  if (!ids || ids->isEmpty()) return std::nullopt;
  Ref<VxRidList> missing;
  std::optional<VxModelSet> cached = cachedModelsForIdListNotFound(ids, &missing);
  if (!missing || missing->isEmpty()) return cached;

  Ref<VxKPreparedSql> sql = sqlForSelectWhere("rowId in (#?)");
  waitForOutstandingWrites();
  const uint64_t chunkLimit = _idListChunkLimit == 0 ? kIdListChunkLimit : _idListChunkLimit;
  if (missing->count() < chunkLimit) {
    Value args = Value::array({Value(missing)});
    missing.reset();
    return unite(std::move(cached), loadModelsForQuery(*this, sql, args, canceler));
  }
  // Very many misses: the whole list in ascending chunks, each bound to one statement.
  // Rows of cached ids give the cached objects again, so each id stays one object.
  missing.reset();
  VxModelSet models = cached ? std::move(*cached) : VxModelSet();
  cached.reset();
  std::vector<platform::ValueArray> chunks = ids->asArrayOfLimitedArraysOfNumbers(chunkLimit);
  for (auto& chunk : chunks) {
    Value args = Value::array({Value::array(std::move(chunk))});
    chunk.clear();
    std::optional<VxModelSet> loaded = loadModelsForQuery(*this, sql, args, canceler);
    if (loaded) models.insert(loaded->begin(), loaded->end());
  }
  return models;
}

std::optional<VxModelSet> VxEntity::modelsForIdList(VxRidList* ids) {
  return modelsForIdListWithCanceler(ids, nullptr);
}

std::optional<VxModelSet> VxEntity::modelsForIdsWithCanceler(const Value& ids, VxKCanceler* canceler) {
  if (auto list = vxRidListOf(ids)) return modelsForIdListWithCanceler(list.get(), canceler);
  if (vxIdCount(ids) == 0) return std::nullopt;
  Ref<VxRidList> missing;
  std::optional<VxModelSet> cached = cachedModelsForIdsNotFound(ids, &missing);
  if (!missing || missing->isEmpty()) return cached;
  Ref<VxKPreparedSql> sql = sqlForSelectWhere("rowId in (#?)");
  waitForOutstandingWrites();
  Value args = Value::array({Value(missing)});
  missing.reset();
  return unite(std::move(cached), loadModelsForQuery(*this, sql, args, canceler));
}

std::optional<VxModelSet> VxEntity::modelsForIds(const Value& ids) { return modelsForIdsWithCanceler(ids, nullptr); }

std::optional<VxModelSet> VxEntity::modelsForUuidsWithCanceler(const Value& uuids, VxKCanceler* canceler) {
  if (!(uuids.isArray() || uuids.isSet()) || uuids.count() == 0) return std::nullopt;
  waitForOutstandingWrites();
  if (entityIsClosing()) return std::nullopt;
  Ref<VxKPreparedSql> sql = sqlForSelectWhere("uuid in (#?)");
  return loadModelsForQuery(*this, sql, Value::array({uuids}), canceler);
}

std::optional<VxModelSet> VxEntity::modelsForUuids(const Value& uuids) {
  return modelsForUuidsWithCanceler(uuids, nullptr);
}

}  // namespace JVMB_QUILLA
