#pragma once
// WZPlaceNameEntity: the table "WZPlaceName" of the properties file: the names of places by
// language, one WZPlaceName per row.
//
// Threading: as every entity.
//
//   auto names = entity->modelsWhere("placeId=? and language=?", placeId, "en");

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZPlaceNameTableName = "WZPlaceName";
inline constexpr const char* WZPlaceNamePlaceId = "placeId";
inline constexpr const char* WZPlaceNameLanguage = "language";
inline constexpr const char* WZPlaceNameDescription = "description";

class WZPlaceNameEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZPlaceNameEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                    JVMB_QUILLA::VxDatabase* database);
  ~WZPlaceNameEntity() override;
};

}  // namespace QZN
