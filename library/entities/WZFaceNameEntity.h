#pragma once
// WZFaceNameEntity: the table "WZFaceName" of the face file, one WZFaceName per named
// person. The attribute blob is read on demand, not with the row.
//
// Threading: as every entity.
//
//   auto person = entity->anyModelWhere("faceKey=?", 7);

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZFaceNameTableName = "WZFaceName";
inline constexpr const char* WZFaceNameFaceKey = "faceKey";
inline constexpr const char* WZFaceNameKeyVersionUuid = "keyVersionUuid";
inline constexpr const char* WZFaceNameName = "name";
inline constexpr const char* WZFaceNameFullName = "fullName";
inline constexpr const char* WZFaceNameEmail = "email";
inline constexpr const char* WZFaceNameSimilarFacesCached = "similarFacesCached";
inline constexpr const char* WZFaceNameSimilarFacesOpen = "similarFacesOpen";
inline constexpr const char* WZFaceNameManualOrder = "manualOrder";
inline constexpr const char* WZFaceNameAttrs = "attrs";

class WZFaceNameEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZFaceNameEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                   JVMB_QUILLA::VxDatabase* database);
  ~WZFaceNameEntity() override;
};

}  // namespace QZN
