#pragma once
// WZImportGroupEntity: the import-group table "WZImportGroup" of the library file, one
// WZImportGroup per row (the date and time of one import, and its name).
//
// Threading: as every entity.
//
//   auto group = entity->anyModelWhere("uuid=?", master->importGroupUuid());

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZImportGroupTableName = "WZImportGroup";
inline constexpr const char* WZImportGroupYear = "importYear";
inline constexpr const char* WZImportGroupMonth = "importMonth";
inline constexpr const char* WZImportGroupDay = "importDay";
inline constexpr const char* WZImportGroupTime = "importTime";
inline constexpr const char* WZImportGroupName = "name";

class WZImportGroupEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZImportGroupEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                      JVMB_QUILLA::VxDatabase* database);
  ~WZImportGroupEntity() override;
};

}  // namespace QZN
