// Entity queries: every read family of a table, one implementation per family.
//
// A family with a registered in-memory filter for its where text may answer from memory;
// otherwise it waits for the entity's queued writes, runs its cached statement, reads the
// rows and closes the result set before answering. An exception while querying or reading
// is caught here: the result set is closed and what was gathered so far is answered.
#include <exception>
#include <unordered_map>
#include <utility>

#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "sql/VxLockedDictionary.h"
#include "sql/VxValueSelector.h"
#include "store/VxAddress.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"
#include "store/VxModelFilter.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidList.h"
#include "store/VxUuidModel.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;
using platform::ValueArray;

namespace {

// How one run of a statement went.
struct QueryRun {
  bool raised = false;    // an exception ended the run
  bool complete = false;  // read to its end: no exception, not canceled, no SQL error counted
};

// Runs `sql` with `args` and `canceler` and hands the open result set to `read`, which steps
// it as far as it needs. The set is closed whatever happens. A nil statement or argument
// array runs nothing. An error counted on the connection while the run was open makes it
// incomplete (an error of another thread in the same moment may too: that only errs on
// the side of "incomplete").
template <class Read>
QueryRun runQuery(const Ref<VxKPreparedSql>& sql, const Value& args, VxKCanceler* canceler, Read&& read) {
  QueryRun run;
  if (!sql || args.isNil()) return run;
  VxKDatabaseManager* db = sql->databaseManager().get();
  const uint32_t errorsBefore = db ? db->sqlErrorCount() : 0;
  Ref<VxKResultSet> rs;
  try {
    rs = sql->queryWithArgsCanceler(args, canceler);
    if (rs) {
      read(rs.get());
      run.complete = !rs->canceled() && (!db || db->sqlErrorCount() == errorsBefore);
    }
  } catch (const std::exception&) {
    if (db) (void)db->logErrors();  // asked, as every handler does; nothing is logged
    run.raised = true;
    run.complete = false;
  }
  if (rs) rs->close();
  return run;
}

// The same, calling `row` for every row until it answers false.
template <class Row>
QueryRun forEachRow(const Ref<VxKPreparedSql>& sql, const Value& args, VxKCanceler* canceler, Row&& row) {
  return runQuery(sql, args, canceler, [&](VxKResultSet* rs) {
    while (rs->next()) {
      if (!row(rs)) break;
    }
  });
}

Value readColumn(VxKResultSet* rs, int32_t type, int64_t column) {
  return VxEntity::objectFromResultSetForTypeForColumnIndex(rs, type, column);
}

Value nilIfEmpty(Value collection) { return collection.count() == 0 ? Value() : collection; }

// The rows of the dictionary families: every name must be a field of the entity and the
// first `keyCount` of them must not hold blobs, else nothing runs and the answer is NO.
// For each row the fields' values, read by their types, go to `row`.
template <class Row>
bool forEachFieldRow(VxEntity& entity, const std::vector<std::string>& names, size_t keyCount, VxKCanceler* canceler,
                     const std::string& where, const Value& args, Row&& row) {
  std::vector<int32_t> types;
  for (size_t i = 0; i < names.size(); ++i) {
    Ref<VxFieldDef> def = entity.fieldDefForField(names[i]);
    if (!def || (i < keyCount && def->fieldType() == kDataBlob)) return false;
    types.push_back(def->fieldType());
  }
  entity.waitForOutstandingWrites();
  ValueArray values(types.size());
  forEachRow(entity.sqlForSelectOfWhere(names, where), args, canceler, [&](VxKResultSet* rs) {
    for (size_t k = 0; k < types.size(); ++k) values[k] = readColumn(rs, types[k], static_cast<int64_t>(k));
    row(values);
    return true;
  });
  return true;
}

// The getter that reads a column's values from models: the field's name, "modelIdAsNumber"
// for "modelId".
std::string getterNameForColumn(const VxEntity& entity, const std::string& column) {
  Ref<VxFieldDef> def = entity.fieldDefForField(column);
  const std::string& name = def ? def->fieldName() : column;
  return name == VxModelId ? "modelIdAsNumber" : name;
}

// "select <column> from <table> where <where> order by <orderBy>", a fresh unprepared
// statement; nil unless both texts are given (an ordered select needs both).
Ref<VxKPreparedSql> orderedSelect(const VxEntity& entity, const std::string& column, const std::string& where,
                                  const std::string& orderBy) {
  if (where.empty() || orderBy.empty() || !entity.databaseMgr()) return nullptr;
  std::string prefix = entity.selectPrefixForColumn(column);
  if (prefix.empty()) return nullptr;
  return platform::makeRef<VxKPreparedSql>(entity.databaseMgr(), prefix + " where " + where + " order by " + orderBy,
                                           false);
}

Value databaseUuidOf(const VxDatabase* database) { return database ? Value(database->uuid()) : Value(); }

// Sets column 0 of every row of the distinct select of `column` into `list`, which keeps
// what it held. A NULL is no id: it is not set as id 0.
void fillRidList(VxEntity& entity, VxRidList* list, VxKCanceler* canceler, const std::string& column,
                 const std::string& where, const Value& args) {
  if (!list) return;
  entity.waitForOutstandingWrites();
  forEachRow(entity.sqlForSelectDistinctWhere(column, where), args, canceler, [&](VxKResultSet* rs) {
    if (!rs->intNumberForColumnIndex(0).isNil()) list->setRid(static_cast<uint64_t>(rs->longForColumnIndex(0)));
    return true;
  });
}

}  // namespace

// ===== models and arrays of models ==========================================================

namespace {

// The SQL path of the models and arrays families: the rows of the auto-load select, loaded
// by `load`; nil while the entity is closing, after an exception, or when no row gave a
// model. A complete load of the whole table marks all models loaded (unless the entity has
// no registered filters and may flush models); a cancelled, failed or skipped one leaves
// the mark as it was.
template <class Collection, class Load>
std::optional<Collection> loadModelsWhere(VxEntity& entity, bool hasFilters, VxKCanceler* canceler,
                                          const std::string& where, const Value& args, Load&& load) {
  if (entity.entityIsClosing()) return std::nullopt;
  entity.waitForOutstandingWrites();
  std::optional<Collection> models;
  QueryRun run =
      runQuery(entity.sqlForSelectWhere(where), args, canceler, [&](VxKResultSet* rs) { models = load(rs); });
  if (run.raised) return std::nullopt;
  if (where.empty() && run.complete && (hasFilters || !entity.canFlushModels())) entity.setAllModelsLoaded(true);
  if (models && models->empty()) return std::nullopt;
  return models;
}

}  // namespace

std::optional<VxModelSet> VxEntity::modelsWithCancelerWhereArgs(VxKCanceler* canceler, const std::string& where,
                                                                const Value& args) {
  whereUsed(where);
  if (Ref<VxModelFilter> filter = entityMemoryFilterForWhere(where)) {
    VxModelSet models = filter->modelsForArgs(args);
    if (models.empty()) return std::nullopt;
    return models;
  }
  return loadModelsWhere<VxModelSet>(*this, _entityMemoryFilters->count() > 0, canceler, where, args,
                                     [this](VxKResultSet* rs) { return loadModelsFromResultSetLimit(rs, 0); });
}

std::optional<VxModelSet> VxEntity::modelsWhereArgs(const std::string& where, const Value& args) {
  return modelsWithCancelerWhereArgs(nullptr, where, args);
}

std::optional<VxModelArray> VxEntity::arrayOfModelsWithCancelerWhereArgs(VxKCanceler* canceler,
                                                                         const std::string& where, const Value& args) {
  whereUsed(where);
  if (Ref<VxModelFilter> filter = entityMemoryFilterForWhere(where)) {
    VxModelSet models = filter->modelsForArgs(args);
    return VxModelArray(models.begin(), models.end());  // empty when none pass
  }
  return loadModelsWhere<VxModelArray>(*this, _entityMemoryFilters->count() > 0, canceler, where, args,
                                       [this](VxKResultSet* rs) { return loadArrayOfModelsFromResultSetLimit(rs, 0); });
}

std::optional<VxModelArray> VxEntity::arrayOfModelsWhereArgs(const std::string& where, const Value& args) {
  return arrayOfModelsWithCancelerWhereArgs(nullptr, where, args);
}

// ===== any model, exists, count =============================================================

Ref<VxModel> VxEntity::anyModelWhereArgs(const std::string& where, const Value& args) {
  whereUsed(where);
  if (entityIsClosing()) return nullptr;
  waitForOutstandingWrites();
  Ref<VxModel> model;
  QueryRun run = runQuery(sqlForSelectWhere(where), args, nullptr, [&](VxKResultSet* rs) {
    std::optional<VxModelSet> models = loadModelsFromResultSetLimit(rs, 1);
    if (models && !models->empty()) model = *models->begin();
  });
  return run.raised ? nullptr : model;
}

bool VxEntity::modelExistsWhereArgs(const std::string& where, const Value& args) {
  whereUsed(where);
  waitForOutstandingWrites();
  bool exists = false;
  QueryRun run =
      runQuery(sqlForSelectWhere(VxRowId, where), args, nullptr, [&](VxKResultSet* rs) { exists = rs->next(); });
  return !run.raised && exists;
}

uint64_t VxEntity::countOfModelsWhereArgs(const std::string& where, const Value& args) {
  whereUsed(where);
  if (_ridIndexEntity && _ridIndexEntity->returnsIdsForColumn(VxModelId)) {
    if (Ref<VxModelFilter> filter = entityMemoryFilterForWhere(where)) {
      Ref<VxRidList> ids = filter->idListForArgs(args);
      return ids ? ids->count() : 0;
    }
  }
  waitForOutstandingWrites();
  int64_t count = 0;
  QueryRun run = runQuery(sqlForSelectWhere("count(*)", where), args, nullptr, [&](VxKResultSet* rs) {
    if (rs->next()) count = rs->longLongForColumnIndex(0);
  });
  return run.raised || count < 0 ? 0 : static_cast<uint64_t>(count);
}

// ===== id lists, model ids, uuids ===========================================================

Ref<VxRidList> VxEntity::modelIdListWithCancelerWhereArgs(VxKCanceler* canceler, const std::string& where,
                                                          const Value& args) {
  return selectDistinctListWithCancelerWhereArgs(hasModelIdField() ? VxModelId : VxRowId, canceler, where, args);
}

Ref<VxRidList> VxEntity::selectDistinctListWithCancelerWhereArgs(const std::string& column, VxKCanceler* canceler,
                                                                 const std::string& where, const Value& args) {
  whereUsed(where);
  if (_ridIndexEntity && _ridIndexEntity->returnsIdsForColumn(column)) {
    if (Ref<VxModelFilter> filter = entityMemoryFilterForWhere(where)) {
      // A filter that could answer nothing leaves the question to SQL.
      if (Ref<VxRidList> ids = filter->idListForArgs(args)) return ids;
    }
  }
  Ref<VxRidList> ids = platform::makeRef<VxRidList>();
  fillRidList(*this, ids.get(), canceler, column, where, args);
  return ids;
}

void VxEntity::insertIntoRidListWithCancelerIdsForColumnWhereArgs(VxRidList* list, VxKCanceler* canceler,
                                                                  const std::string& column, const std::string& where,
                                                                  const Value& args) {
  whereUsed(where);
  fillRidList(*this, list, canceler, column, where, args);
}

Value VxEntity::modelIdsWithCancelerWhereArgs(VxKCanceler* canceler, const std::string& where, const Value& args) {
  whereUsed(where);
  if (_ridIndexEntity && _ridIndexEntity->returnsIdsForColumn(VxModelId)) {
    if (Ref<VxModelFilter> filter = entityMemoryFilterForWhere(where)) {
      if (Ref<VxRidList> ids = filter->idListForArgs(args)) return nilIfEmpty(Value::set(ids->asSetOfNumbers()));
    }
  }
  waitForOutstandingWrites();
  return setOfTypeWithCancelerForQueryWithArgs(kIntegerAsNumber, canceler, sqlForSelectDistinctWhere(VxModelId, where),
                                               args);
}

Value VxEntity::modelUuidsWithCancelerWhereArgs(VxKCanceler* canceler, const std::string& where, const Value& args) {
  whereUsed(where);
  if (allModelsLoaded()) {
    if (Ref<VxModelFilter> filter = entityMemoryFilterForWhere(where)) {
      VxModelSet models = filter->filterModelsFromEntityWithArgs(this, args);
      if (models.empty()) return Value();
      return nilIfEmpty(VxUuidModel::uuidsForModels(models));
    }
  }
  waitForOutstandingWrites();
  return setOfTypeWithCancelerForQueryWithArgs(kVarchar, canceler, sqlForSelectDistinctWhere(VxUuid, where), args);
}

// ===== distinct values ======================================================================

Value VxEntity::selectDistinctWithCancelerWhereArgs(const std::string& column, VxKCanceler* canceler,
                                                    const std::string& where, const Value& args) {
  whereUsed(where);
  const int32_t type = typeForField(column);  // 0 (texts) for a name that is no field
  if (allModelsLoaded()) {
    if (Ref<VxModelFilter> filter = entityMemoryFilterForWhere(where)) {
      VxModelSet models = filter->filterModelsFromEntityWithArgs(this, args);
      VxValueSelector getter(getterNameForColumn(*this, column));
      return getter.valuesFromObjects(models);
    }
  }
  waitForOutstandingWrites();
  return setOfTypeWithCancelerForQueryWithArgs(type, canceler, sqlForSelectDistinctWhere(column, where), args);
}

// ===== column arrays and dictionaries =======================================================

// Only the names that are fields are selected, so the k-th value of a row is always read
// from the k-th field's own column.
platform::ValueArray VxEntity::selectObjectsWithCancelerWhereArgs(const std::vector<std::string>& columns,
                                                                  VxKCanceler* canceler, const std::string& where,
                                                                  const Value& args) {
  whereUsed(where);
  std::vector<Ref<VxFieldDef>> defs = fieldDefsForFields(columns);
  ValueArray rows;
  if (defs.empty()) return rows;
  waitForOutstandingWrites();
  std::vector<std::string> names;
  for (const auto& def : defs) names.push_back(def->fieldName());
  forEachRow(sqlForSelectOfWhere(names, where), args, canceler, [&](VxKResultSet* rs) {
    rows.push_back(Value::array(newLoadDataFromResultSetForFieldsWithDefs(rs, defs)));
    return true;
  });
  return rows;
}

platform::ValueArray VxEntity::selectObjectsAsDictionariesWithCancelerWhereArgs(const std::vector<std::string>& columns,
                                                                                VxKCanceler* canceler,
                                                                                const std::string& where,
                                                                                const Value& args) {
  ValueArray rows = selectObjectsWithCancelerWhereArgs(columns, canceler, where, args);
  std::vector<Ref<VxFieldDef>> defs = fieldDefsForFields(columns);
  for (Value& row : rows) {
    platform::ValueDictionary entry;
    const ValueArray& values = row.arrayValue();
    for (size_t k = 0; k < defs.size() && k < values.size(); ++k) entry[Value(defs[k]->fieldName())] = values[k];
    row = Value::dictionary(std::move(entry));
  }
  return rows;
}

// ===== one value, ordered values ============================================================

Value VxEntity::selectOneObjectWhereArgs(const std::string& column, const std::string& where, const Value& args) {
  whereUsed(where);
  Ref<VxFieldDef> def = fieldDefForField(column);
  const int32_t type = def ? def->fieldType() : kIntegerAsNumber;
  waitForOutstandingWrites();
  Value value;
  QueryRun run = runQuery(sqlForSelectWhere(column, where), args, nullptr, [&](VxKResultSet* rs) {
    if (rs->next()) value = readColumn(rs, type, 0);
  });
  return run.raised ? Value() : value;
}

Value VxEntity::selectOrderedByWhereArgs(const std::string& column, const std::string& orderBy,
                                         const std::string& where, const Value& args) {
  whereUsed(where);
  Ref<VxKPreparedSql> sql = orderedSelect(*this, column, where, orderBy);
  if (!sql) return Value();
  waitForOutstandingWrites();
  return arrayOfTypeWithCancelerForQueryWithArgs(typeForField(column), nullptr, sql, args);
}

// ===== dictionary families ==================================================================

Value VxEntity::dictionaryOfListsForKeyValueWithCancelerWhereArgs(const std::string& keyField,
                                                                  const std::string& valueField, VxKCanceler* canceler,
                                                                  const std::string& where, const Value& args) {
  whereUsed(where);
  std::unordered_map<Value, Ref<VxRidList>, platform::ValueHash> lists;
  bool ran = forEachFieldRow(*this, {keyField, valueField}, 1, canceler, where, args, [&](const ValueArray& row) {
    if (row[0].isNilOrNull() || row[1].isNilOrNull() || !row[1].isNumber()) return;
    Ref<VxRidList>& list = lists[row[0]];
    if (!list) list = platform::makeRef<VxRidList>();
    list->setRid(row[1].unsignedLongLongValue());
  });
  if (!ran) return Value();
  platform::ValueDictionary dictionary;
  for (auto& [key, list] : lists) dictionary.emplace(key, Value(list));
  return Value::dictionary(std::move(dictionary));
}

Value VxEntity::dictionaryOfSetsForKeyValueDefaultValueWithCancelerWhereArgs(
    const std::string& keyField, const std::string& valueField, const Value& defaultValue, VxKCanceler* canceler,
    const std::string& where, const Value& args) {
  whereUsed(where);
  platform::ValueDictionary dictionary;
  bool ran = forEachFieldRow(*this, {keyField, valueField}, 1, canceler, where, args, [&](const ValueArray& row) {
    const Value& value = row[1].isNilOrNull() ? defaultValue : row[1];
    if (row[0].isNilOrNull() || value.isNilOrNull()) return;
    dictionary[row[0]].mutableSet().insert(value);
  });
  return ran ? Value::dictionary(std::move(dictionary)) : Value();
}

Value VxEntity::nestedDictionariesForOuterKeyInnerKeyValueWithCancelerWhereArgs(
    const std::string& outerField, const std::string& innerField, const std::string& valueField, VxKCanceler* canceler,
    const std::string& where, const Value& args) {
  whereUsed(where);
  platform::ValueDictionary dictionary;
  bool ran = forEachFieldRow(*this, {outerField, innerField, valueField}, 2, canceler, where, args,
                             [&](const ValueArray& row) {
                               if (row[0].isNilOrNull() || row[1].isNilOrNull() || row[2].isNilOrNull()) return;
                               dictionary[row[0]].mutableDictionary()[row[1]] = row[2];
                             });
  return ran ? Value::dictionary(std::move(dictionary)) : Value();
}

Value VxEntity::dictionaryForKeyValueDefaultValueWithCancelerWhereArgs(const std::string& keyField,
                                                                       const std::string& valueField,
                                                                       const Value& defaultValue, VxKCanceler* canceler,
                                                                       const std::string& where, const Value& args) {
  whereUsed(where);
  platform::ValueDictionary dictionary;
  bool ran = forEachFieldRow(*this, {keyField, valueField}, 1, canceler, where, args, [&](const ValueArray& row) {
    const Value& value = row[1].isNilOrNull() ? defaultValue : row[1];
    if (row[0].isNilOrNull() || value.isNilOrNull()) return;
    dictionary[row[0]] = value;
  });
  return ran ? Value::dictionary(std::move(dictionary)) : Value();
}

// ===== info dictionaries ====================================================================

Value VxEntity::infoDictionariesWhereArgs(const std::string& where, const Value& args) {
  whereUsed(where);
  std::vector<std::string> columns = infoDictionaryColumns();
  if (columns.empty()) return Value();
  waitForOutstandingWrites();
  Value answer;
  QueryRun run = runQuery(sqlForSelectOfWhere(columns, where), args, nullptr,
                          [&](VxKResultSet* rs) { answer = loadInfoDictionariesFromResultSet(rs); });
  return run.raised ? Value() : answer;
}

// ===== addresses ============================================================================

void VxEntity::appendAddressesToArrayWithCancelerForQueryWithArgs(std::vector<Ref<VxAddress>>* array,
                                                                  VxKCanceler* canceler,
                                                                  const Ref<VxKPreparedSql>& query, const Value& args) {
  if (!array || !query) return;
  const Value databaseUuid = databaseUuidOf(database());
  forEachRow(query, args, canceler, [&](VxKResultSet* rs) {
    Value modelId = rs->intNumberForColumnIndex(0);
    if (!modelId.isNil()) array->push_back(platform::makeRef<VxAddress>(databaseUuid, std::move(modelId)));
    return true;
  });
}

void VxEntity::appendAddressesToArrayOrderedByWhereArgs(std::vector<Ref<VxAddress>>* array, const std::string& orderBy,
                                                        const std::string& where, const Value& args) {
  whereUsed(where);
  if (!array) return;
  Ref<VxKPreparedSql> sql = orderedSelect(*this, VxModelId, where, orderBy);
  if (!sql) return;
  waitForOutstandingWrites();
  appendAddressesToArrayWithCancelerForQueryWithArgs(array, nullptr, sql, args);
}

Ref<VxAddress> VxEntity::addressForModelId(const Value& modelId) {
  if (modelId.isNilOrNull()) return nullptr;
  // Asking for an address does not count as using the model.
  if (Ref<VxModel> model = hasCachedModelForModelId(modelId)) {
    if (Ref<VxAddress> address = model->address()) return address;
  }
  return platform::makeRef<VxAddress>(databaseUuidOf(database()), modelId);
}

// ===== typed values of a given statement ====================================================

void VxEntity::appendToArrayOfTypeWithCancelerForQueryWithArgs(platform::ValueArray* array, int32_t type,
                                                               VxKCanceler* canceler, const Ref<VxKPreparedSql>& query,
                                                               const Value& args) {
  if (!array || !query) return;
  forEachRow(query, args, canceler, [&](VxKResultSet* rs) {
    Value value = readColumn(rs, type, 0);
    if (!value.isNil()) array->push_back(std::move(value));
    return true;
  });
}

Value VxEntity::arrayOfTypeWithCancelerForQueryWithArgs(int32_t type, VxKCanceler* canceler,
                                                        const Ref<VxKPreparedSql>& query, const Value& args) {
  ValueArray values;
  appendToArrayOfTypeWithCancelerForQueryWithArgs(&values, type, canceler, query, args);
  return values.empty() ? Value() : Value::array(std::move(values));
}

Value VxEntity::setOfTypeWithCancelerForQueryWithArgs(int32_t type, VxKCanceler* canceler,
                                                      const Ref<VxKPreparedSql>& query, const Value& args) {
  if (!query) return Value();
  platform::ValueSet values;
  forEachRow(query, args, canceler, [&](VxKResultSet* rs) {
    Value value = readColumn(rs, type, 0);
    if (!value.isNil()) values.insert(std::move(value));
    return true;
  });
  return values.empty() ? Value() : Value::set(std::move(values));
}

}  // namespace JVMB_QUILLA
