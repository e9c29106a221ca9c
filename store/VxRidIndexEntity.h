#pragma once
// VxRidIndexEntity: the table that stores all row-id indexes of one entity, one row per
// index and value holding the list in its stored byte form ("indexName", "value",
// "ridIndex"), unique on (indexName, value). It makes no models.
//
// Threading: as every entity. The write statement is made once, under its own lock.
//
//   auto idx = platform::makeRef<VxRidIndexEntity>("WZVersion_RidIndexes", manager, db);
//   versions->setRidIndexEntity(idx);

#include <string>

#include "store/VxEntity.h"
#include "store/VxRidIndex.h"

namespace JVMB_QUILLA {

class VxRidIndexEntity : public VxEntity {
  QUILLAN_CLASS
 public:
  VxRidIndexEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager, VxDatabase* database);
  ~VxRidIndexEntity() override;

  const std::string& returnsIdColumn() const { return _returnsIdColumn; }
  void setReturnsIdColumn(std::string column) { _returnsIdColumn = std::move(column); }
  bool allowsDuplicateIds() const { return _allowsDuplicateIds; }
  void setAllowsDuplicateIds(bool yes) { _allowsDuplicateIds = yes; }
  // The column equals returnsIdColumn exactly.
  bool returnsIdsForColumn(const std::string& column) const { return column == _returnsIdColumn; }
  // "insert or replace into T (indexName,value,ridIndex) values (?,?,?)", made once.
  Ref<VxKPreparedSql> updateRidIndexSql();
  // Stores one list as the row (indexName, key): inserted or replaced through the entity's
  // write path. Nothing on a read-only connection or for an empty name; a nil list stores
  // the null value.
  void updateRidIndexIndexNameValue(VxRidList* list, const std::string& indexName, const std::string& key);
  // Deletes the stored rows of one index / of one key of it.
  void deleteForIndexName(const std::string& indexName);
  void deleteForIndexNameValue(const std::string& indexName, const std::string& key);
  // Key text -> VxRidList of the stored rows of one index, after the outstanding writes.
  // Rows without a blob or whose blob does not decode are skipped; a NULL value column is
  // the key "<*null*>". Nil for an empty name, while closing, when the table cannot be read
  // and when no row gave a list. A failure part-way answers the lists read so far.
  Ref<VxRidIndexLists> ridIndexesByValueForIndexName(const std::string& indexName);

 private:
  VxKeptStatement _updateRidIndexSql;
  std::string _returnsIdColumn = "modelId";
  bool _allowsDuplicateIds = false;
};

}  // namespace JVMB_QUILLA
