#pragma once
// WZIptcPropertyEntity: the property table "WZIptcProperty" of the properties file: the IPTC values of versions
// ("stringId"). See WZSearchPropertyEntity.
//
// Threading: as every entity.

#include <cstdint>
#include <string>

#include "library/entities/WZSearchPropertyEntity.h"

namespace QZN {

inline constexpr const char* WZIptcPropertyTableName = "WZIptcProperty";

class WZIptcPropertyEntity : public WZSearchPropertyEntity {
  QUILLAN_CLASS
 public:
  WZIptcPropertyEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                       JVMB_QUILLA::VxDatabase* database);
  ~WZIptcPropertyEntity() override;

  // updatePropertyForVersionId:propertyKey:propertyType:numberProperty: does nothing.
  void updatePropertyForVersionIdPropertyKeyPropertyTypeNumberProperty(const Value& versionId,
                                                                       const std::string& propertyKey,
                                                                       int32_t propertyType,
                                                                       const Value& numberProperty) {
    (void)versionId, (void)propertyKey, (void)propertyType, (void)numberProperty;
  }
};

}  // namespace QZN
