#pragma once
// WZPlaceForVersionEntity: the place-for-version table "WZPlaceForVersion" of the library
// file, the places of each version (the places themselves are in the properties file). It
// makes no records: its rows are read as columns.
//
// Threading: as every entity.
//
//   Ref<VxRidList> ids = entity->selectDistinctListWhere("placeId", "versionId=?", versionId);

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZPlaceForVersionTableName = "WZPlaceForVersion";
inline constexpr const char* WZPlaceForVersionVersionId = "versionId";
inline constexpr const char* WZPlaceForVersionPlaceId = "placeId";

class WZPlaceForVersionEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZPlaceForVersionEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                          JVMB_QUILLA::VxDatabase* database);
  ~WZPlaceForVersionEntity() override;
};

}  // namespace QZN
