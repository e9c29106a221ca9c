#pragma once
// VxRidIndexEntity: the table that stores all row-id indexes of one entity, one row per
// index and value holding the list in its stored byte form ("indexName", "value",
// "ridIndex"), unique on (indexName, value). It makes no models.
//
// Threading: as every entity.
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
  // Stores one list (a queued write; nothing read-only or for an empty name).
  void updateRidIndexIndexNameValue(VxRidList* list, const std::string& indexName, const std::string& key);
  void deleteForIndexName(const std::string& indexName);
  void deleteForIndexNameValue(const std::string& indexName, const std::string& key);
  // Key text -> VxRidList of the stored rows of one index; nil when none decoded.
  Ref<VxRidIndexLists> ridIndexesByValueForIndexName(const std::string& indexName);

 private:
  Ref<VxKPreparedSql> _updateRidIndexSql;
  std::string _returnsIdColumn = "modelId";
  bool _allowsDuplicateIds = false;
};

}  // namespace JVMB_QUILLA
