#pragma once
// WZStackEntryEntity: the stack table "WZStackContent" of the library file, one WZStackEntry
// per row: a version's place in its stack. Stack uuids are shared texts; entries may be
// flushed.
//
// Threading: as every entity.
//
//   auto members = entity->modelsWhere("stackUuid=?", version->stackUuid());

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZStackContentTableName = "WZStackContent";
inline constexpr const char* WZStackEntryStackUuid = "stackUuid";
inline constexpr const char* WZStackEntryVersionUuid = "versionUuid";
inline constexpr const char* WZStackEntryOrderNumber = "orderNumber";

class WZStackEntryEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZStackEntryEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                     JVMB_QUILLA::VxDatabase* database);
  ~WZStackEntryEntity() override;
};

}  // namespace QZN
