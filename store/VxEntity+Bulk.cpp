// Entity bulk copy, update and delete.
#include "sql/VxKCanceler.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "sql/VxLockedDictionary.h"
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

constexpr const char* kRowIdInListWhere = "rowId in (#?)";
constexpr const char* kRowIdWhere = "rowId=?";
// Type code of the id set that a delete by where text reads (numbers).
constexpr int32_t kIdSetType = kIntegerAsNumber;

// YES when the connection takes writes (a nil connection takes none).
bool writable(const Ref<VxKDatabaseManager>& db) { return db && !db->readOnly(); }

// A stand-alone index holding given lists under the name of another index: what a record
// copy merges into the target's index of that name.
class VxRidIndexPart : public VxRidIndex {
 public:
  VxRidIndexPart(const VxRidIndex& like, Ref<VxRidIndexLists> lists)
      : VxRidIndex(like.indexName(), like.returnsIdColumn(), like.indexEntity()) {
    _indexesByValue = std::move(lists);
  }
};

// The part of `source` whose ids are in `ids`, key by key (from the copies of its lists that
// it answers); keys left without ids are left out.
Ref<VxRidIndex> partOfIndexForIds(const VxRidIndex& source, const VxRidList* ids) {
  auto parts = platform::makeRef<VxRidIndexLists>();
  if (Ref<VxRidIndexLists> lists = source.indexesByValue()) {
    for (auto& [key, part] : lists->plainDictionary()) {
      if (!part) continue;
      part->andRids(ids);
      if (!part->isEmpty()) parts->setObjectForKey(part, key);
    }
  }
  return platform::makeRef<VxRidIndexPart>(source, std::move(parts));
}

}  // namespace

// ----- record copy ----------------------------------------------------------------------

void VxEntity::copyRecordsToEntityWithCancelerWhereArgs(VxEntity* target, VxKCanceler* canceler,
                                                        const std::string& where, const Value& args) {
  if (canceler && canceler->canceled()) return;
  // A target that takes no writes gets no rows, and so no index entries either; a copy
  // into the entity itself would only re-read what it inserts.
  if (!target || target == this || !writable(target->databaseMgr())) return;
  whereUsed(where);
  Ref<VxKPreparedSql> read = readForDupSqlWhere(where);
  waitForOutstandingWrites();

  // The copied ids, kept when the indexes of the copied rows are to follow them.
  Ref<VxRidList> copiedIds;
  size_t idPosition = 0;
  if (_hasModelIdField && _ridIndexEntity) {
    copiedIds = platform::makeRef<VxRidList>();
    const std::string& idColumn = _ridIndexEntity->returnsIdColumn();
    if (!idColumn.empty() && idColumn != VxModelId) {
      for (size_t i = 0; i < _fieldNames.size(); ++i) {
        if (_fieldNames[i] == idColumn) {
          idPosition = i;
          break;
        }
      }
    }
  }

  if (read) {
    Ref<VxKPreparedSql> insert = target->copyRecordSql();
    Ref<VxKResultSet> rows;
    try {
      rows = read->queryWithArgsCanceler(args, canceler);
      while (rows && rows->next()) {
        platform::ValueArray values = newLoadDataFromResultSetForFieldsWithDefs(rows.get(), _fieldDefs);
        if (copiedIds && idPosition < values.size() && values[idPosition].isNumber()) {
          copiedIds->setRid(values[idPosition].unsignedLongLongValue());
        }
        target->executeUpdateWithArgs(insert, Value::array(std::move(values)));
      }
    } catch (...) {
      (void)_logErrors();  // the rows copied so far stay copied; their indexes follow
    }
    if (rows) rows->close();
  }

  if (!copiedIds || copiedIds->isEmpty()) return;
  const Ref<VxRidIndexDictionary> sourceIndexes = ridIndexes();
  if (!sourceIndexes) return;
  for (const auto& [name, sourceIndex] : sourceIndexes->plainDictionary()) {
    Ref<VxRidIndex> targetIndex = target->ridIndexForFieldName(name);
    if (!sourceIndex || !targetIndex) continue;
    // The target keeps its own entries and gains those of the copied rows.
    targetIndex->copyFromIndex(partOfIndexForIds(*sourceIndex, copiedIds.get()).get());
  }
}

void VxEntity::copyRecordsToEntityWhereArgs(VxEntity* target, const std::string& where, const Value& args) {
  copyRecordsToEntityWithCancelerWhereArgs(target, nullptr, where, args);
}

Ref<VxKPreparedSql> VxEntity::readForDupSqlWhere(const std::string& where) {
  return sqlForSelectWhere(allFieldsList(), where);
}

// ----- column copy ----------------------------------------------------------------------

void VxEntity::copyFieldsToEntityWithInsertSqlWhereArgs(const std::vector<std::string>& fields, VxEntity* target,
                                                        const VxKSqlSource& insertSql, const std::string& where,
                                                        const Value& args) {
  if (!target || !writable(target->databaseMgr())) return;
  whereUsed(where);
  // The values are positional: the select reads exactly the named fields that exist, in
  // the given order, so that each column is read by its own field's type.
  std::vector<Ref<VxFieldDef>> defs = fieldDefsForFields(fields);
  std::vector<std::string> names;
  names.reserve(defs.size());
  for (const auto& def : defs) names.push_back(def->fieldName());
  Ref<VxKPreparedSql> read = sqlForSelectOfWhere(names, where);
  if (!read) return;
  waitForOutstandingWrites();
  Ref<VxKResultSet> rows;
  try {
    rows = read->queryWithArgs(args);
    while (rows && rows->next()) {
      target->executeUpdateWithArgs(insertSql,
                                    Value::array(newLoadDataFromResultSetForFieldsWithDefs(rows.get(), defs)));
    }
  } catch (...) {
    (void)_logErrors();
  }
  if (rows) rows->close();
}

// ----- column update --------------------------------------------------------------------

void VxEntity::updateColumnToValueWhereArgs(const std::string& column, const Value& value, const std::string& where,
                                            const Value& args) {
  whereUsed(where);
  Ref<VxKPreparedSql> update = sqlForUpdateOfFieldWhere(column, where);
  // The new value goes in front of a copy of the where text's arguments; the caller's
  // array stays as it was.
  platform::ValueArray updateArgs;
  addObjectOrNullToArray(value, updateArgs);
  if (const platform::ValueArray* whereArgs = args.arrayIf()) {
    updateArgs.insert(updateArgs.end(), whereArgs->begin(), whereArgs->end());
  }
  waitForOutstandingWrites();
  executeUpdateWithArgs(update, Value::array(std::move(updateArgs)));
}

// ----- deletes --------------------------------------------------------------------------

bool VxEntity::deleteModelsWhereArgs(const std::string& where, const Value& args) {
  whereUsed(where);
  if (!writable(_databaseManager)) return false;
  // No argument array runs no query; for a delete it deletes nothing (never the table).
  if (args.isNil()) return false;
  waitForOutstandingWrites();
  if (_canCreateModels) {
    Value ids = setOfTypeForQueryWithArgs(kIdSetType, sqlForSelectDistinctWhere(VxModelId, where), args);
    if (ids.isNil() || ids.count() == 0) return false;
    deleteModelsForIds(ids);
    return true;
  }
  executeUpdateWithArgs(sqlForDeleteWhere(where), args);
  return true;
}

// The in-memory part of a delete of the listed rows: their cached models are marked
// deleted (which also takes each id out of the row-id indexes), and the ids leave every
// row-id index of the entity whose lists hold row ids.
static void forgetDeletedIds(VxEntity& entity, VxRidList* ids) {
  if (entity.canCreateModels()) {
    ids->forEachId([&](uint64_t id) {
      Value number(id);
      if (entity.hasCachedModelForModelId(number)) entity.deleteOfModelObjectWithId(number);
      return true;
    });
  }
  const Ref<VxRidIndexEntity>& indexEntity = entity.ridIndexEntity();
  if (!indexEntity || !indexEntity->returnsIdsForColumn(VxModelId)) return;
  if (Ref<VxRidIndexDictionary> indexes = entity.ridIndexes()) {
    for (const Ref<VxRidIndex>& index : indexes->allValues()) {
      if (index) index->removeRidsFromIndex(ids);
    }
  }
}

void VxEntity::deleteModelsForIdList(VxRidList* ids) {
  if (!writable(_databaseManager) || !ids || ids->isEmpty()) return;
  forgetDeletedIds(*this, ids);
  executeUpdateWithArgs(sqlForDeleteWhere(kRowIdInListWhere), Value::array({Value(Ref<VxRidList>(ids))}));
}

void VxEntity::deleteModelsForIds(const Value& ids) {
  if (!writable(_databaseManager) || vxIdCount(ids) == 0) return;
  deleteOfModelsWithIds(ids);
  // An entity without models still keeps its row-id indexes current.
  if (!_canCreateModels && _ridIndexEntity) {
    if (Ref<VxRidList> list = VxRidList::listFromNumbers(ids)) forgetDeletedIds(*this, list.get());
  }
  executeUpdateWithArgs(sqlForDeleteWhere(kRowIdInListWhere), Value::array({ids}));
}

void VxEntity::deleteModel(VxModel* model) {
  if (!writable(_databaseManager) || !model) return;
  willDeleteModel(model);
  Value modelId = model->modelIdAsNumber();
  deleteOfModelObjectWithId(modelId);
  executeUpdateWithArgs(sqlForDeleteWhere(kRowIdWhere), Value::array({modelId}));
}

}  // namespace JVMB_QUILLA
