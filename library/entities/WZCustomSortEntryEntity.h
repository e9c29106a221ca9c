#pragma once
// WZCustomSortEntryEntity: the manual-order table "WZCustomSortOrder" of the library file,
// one WZCustomSortEntry per row: the place of one object in the manual order of a container
// for a purpose. Container uuids and purposes are shared texts; entries may be flushed.
//
// Threading: as every entity.
//
//   auto entries = entity->modelsWhere("purpose=? and containerUuid=?", "default", albumUuid);

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZCustomSortOrderTableName = "WZCustomSortOrder";
inline constexpr const char* WZCustomSortEntryContainerUuid = "containerUuid";
inline constexpr const char* WZCustomSortEntryPurpose = "purpose";
inline constexpr const char* WZCustomSortEntryObjectUuid = "objectUuid";
inline constexpr const char* WZCustomSortEntryOrderNumber = "orderNumber";

class WZCustomSortEntryEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZCustomSortEntryEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                          JVMB_QUILLA::VxDatabase* database);
  ~WZCustomSortEntryEntity() override;
};

}  // namespace QZN
