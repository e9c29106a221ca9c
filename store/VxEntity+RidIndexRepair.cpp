// Row-id index repair: rebuilds every row-id index of an entity from its table.
#include <exception>
#include <utility>
#include <vector>

#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "sql/VxLockedDictionary.h"
#include "store/VxEntity.h"
#include "store/VxRidIndex.h"

namespace JVMB_QUILLA {

// One pass over the table reads the id column of the indexes and every indexed column at
// once ("select modelId,a,b from T"). The lists are built aside, one fresh dictionary per
// index, and replace the indexes only when the walk reached the end of the table without
// error: a select that fails, or fails part-way, leaves the indexes in memory and in the
// table as they were. Building aside also lets a stale id leave a list of an index that
// allows duplicate ids, which adding into the old lists never could. Afterwards the stored
// rows of each index are deleted and the whole index is stored again.
void VxEntity::repairRidIndexes() {
  Ref<VxRidIndexDictionary> dictionary = ridIndexes();
  if (!dictionary || !_databaseManager) return;
  struct Rebuild {
    Ref<VxRidIndex> index;
    Ref<VxRidIndexLists> lists;
  };
  std::vector<Rebuild> rebuilds;
  std::vector<std::string> columns;
  for (const auto& [name, index] : dictionary->plainDictionary()) {
    if (columns.empty()) columns.push_back(index->returnsIdColumn());
    columns.push_back(name);
    rebuilds.push_back({index, VxRidIndexLists::dictionary()});
  }
  if (rebuilds.empty()) return;

  bool walkedToEnd = false;
  Ref<VxKResultSet> rs;
  try {
    Ref<VxKPreparedSql> select = sqlForSelectOfWhere(columns, std::string());
    rs = select ? select->queryWithArgsCanceler(Value::array(), nullptr) : nullptr;
    if (rs) {
      // The result set holds the connection lock, so only this walk's steps count errors
      // from here on; next() answers NO both at the end and on a failure.
      uint32_t errorsBefore = _databaseManager->sqlErrorCount();
      while (rs->next()) {
        auto modelId = static_cast<uint64_t>(rs->longLongForColumnIndex(0));
        for (size_t i = 0; i < rebuilds.size(); ++i) {
          std::optional<std::string> text = rs->stringForColumnIndex(static_cast<int64_t>(i + 1));
          Rebuild& r = rebuilds[i];
          std::string key = r.index->convertValueToIndexKey(text ? Value(std::move(*text)) : Value());
          Ref<VxRidList> list = r.lists->objectForKey(key);
          if (!list) {
            list = platform::makeRef<VxRidList>();
            r.lists->setObjectForKey(list, key);
          }
          list->setRid(modelId);
        }
      }
      walkedToEnd = _databaseManager->sqlErrorCount() == errorsBefore && !rs->canceled();
    }
  } catch (const std::exception&) {
    (void)_logErrors();
    walkedToEnd = false;
  }
  if (rs) rs->close();
  if (!walkedToEnd) return;

  for (Rebuild& r : rebuilds) {
    r.index->replaceListsDeletingStoredRows(r.lists);
    r.index->forceSaveIndex();
  }
}

}  // namespace JVMB_QUILLA
