#pragma once
// WZExifNumberPropertyEntity: the property table "WZExifNumberProperty" of the properties file: the numeric EXIF values
// of versions ("numberProperty"). See WZSearchPropertyEntity.
//
// Threading: as every entity.

#include <string>

#include "library/entities/WZSearchPropertyEntity.h"

namespace QZN {

inline constexpr const char* WZExifNumberPropertyTableName = "WZExifNumberProperty";

class WZExifNumberPropertyEntity : public WZSearchPropertyEntity {
  QUILLAN_CLASS
 public:
  WZExifNumberPropertyEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                             JVMB_QUILLA::VxDatabase* database);
  ~WZExifNumberPropertyEntity() override;
};

}  // namespace QZN
