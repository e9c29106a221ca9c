#pragma once
// WZVolumeEntity: the volume table "WZVolume" of the library file, one WZVolume per row (the
// disks that hold referenced masters). Volumes are never flushed.
//
// Threading: as every entity.
//
//   auto offline = entity->modelsWhere("isOffline=?", true);

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZVolumeTableName = "WZVolume";
inline constexpr const char* WZVolumeName = "name";
inline constexpr const char* WZVolumeDiskUuid = "diskUuid";
inline constexpr const char* WZVolumeLabel = "label";
inline constexpr const char* WZVolumeIsOffline = "isOffline";

class WZVolumeEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZVolumeEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                 JVMB_QUILLA::VxDatabase* database);
  ~WZVolumeEntity() override;

  // Registers the in-memory filters, in order (the constructor's last step).
  void setupFilters();
};

}  // namespace QZN
