#pragma once
// WZOtherPropertyEntity: the property table "WZOtherProperty" of the properties file: the other property values of
// versions, by property type ("stringId" or "numberProperty"). See WZSearchPropertyEntity.
//
// Threading: as every entity.

#include <string>

#include "library/entities/WZSearchPropertyEntity.h"

namespace QZN {

inline constexpr const char* WZOtherPropertyTableName = "WZOtherProperty";

class WZOtherPropertyEntity : public WZSearchPropertyEntity {
  QUILLAN_CLASS
 public:
  WZOtherPropertyEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                        JVMB_QUILLA::VxDatabase* database);
  ~WZOtherPropertyEntity() override;
};

}  // namespace QZN
