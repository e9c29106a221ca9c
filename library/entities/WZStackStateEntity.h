#pragma once
// WZStackStateEntity: the stack-state table "WZStackState" of the library file, one
// WZStackState per row: the pick and expansion of one stack in one album. States may be
// flushed; "stackUuid||'#'||albumUuid" selects the two uuids joined as one value.
//
// Threading: as every entity.
//
//   auto state = entity->anyModelWhere("stackUuid=? and albumUuid=?", stackUuid, albumUuid);

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZStackStateTableName = "WZStackState";
inline constexpr const char* WZStackStateStackUuid = "stackUuid";
inline constexpr const char* WZStackStateAlbumUuid = "albumUuid";
inline constexpr const char* WZStackStateAlbumPick = "albumPick";
inline constexpr const char* WZStackStateIsExpanded = "isExpanded";
// Derived field: the stack uuid and the album uuid joined by "#".
inline constexpr const char* WZStackStateStackUuidAlbumUuid = "stackUuid||'#'||albumUuid";

class WZStackStateEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZStackStateEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                     JVMB_QUILLA::VxDatabase* database);
  ~WZStackStateEntity() override;
};

}  // namespace QZN
