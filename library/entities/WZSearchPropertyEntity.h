#pragma once
// WZSearchPropertyEntity: the base of the five property tables of the properties file
// ("WZExifNumberProperty", "WZExifStringProperty", "WZIptcProperty", "WZOtherProperty",
// "WZStatistic"): one searchable property value of one version per row. The tables make no
// records (model creation is off); their rows are read as columns by the entity queries. The
// library database registers each under its own class.
//
// Every table begins with "modelId" (lazily loaded), "versionId" (indexed) and "propertyKey";
// a subclass gives the columns that follow and its one unique multi-column index. A text
// value is stored as "stringId", the id of a row of "WZUniqueString".
//
// Threading: as every entity.
//
//   auto rows = iptc->selectObjectsWhere({WZPropertyVersionId, WZPropertyStringId}, "propertyKey=?", key);

#include <string>
#include <vector>

#include "library/entities/WZTableEntity.h"

namespace QZN {

class WZSearchPropertyEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  // The table of the three common columns followed by `further`.
  static Table propertyTable(std::vector<Column> further);

  // A property table of `table`'s columns with the unique index over `uniqueIndex`.
  WZSearchPropertyEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                         JVMB_QUILLA::VxDatabase* database, const Table& table,
                         const std::vector<std::string>& uniqueIndex);
  ~WZSearchPropertyEntity() override;
};

}  // namespace QZN
