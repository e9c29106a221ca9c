#pragma once
// WZVersionFaceContentEntity: the table "WZVersionFaceContent" of the library file: which
// face of which version shows which person. It makes no records and has no model class: the
// table is read by SQL only, through the constants below. It is registered under the key
// class WZVersionFaceContent.
//
// Threading: as every entity.
//
//   auto names = entity->selectObjectsWhere({WZVersionFaceContentFaceKey}, "isNamed=1");

#include <string>
#include <vector>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZVersionFaceContentTableName = "WZVersionFaceContent";
inline constexpr const char* WZVersionFaceContentVersionId = "versionId";
inline constexpr const char* WZVersionFaceContentMasterId = "masterId";
inline constexpr const char* WZVersionFaceContentIsNamed = "isNamed";
inline constexpr const char* WZVersionFaceContentFaceKey = "faceKey";
inline constexpr const char* WZVersionFaceContentFaceIndex = "faceIndex";

class WZVersionFaceContentEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZVersionFaceContentEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                             JVMB_QUILLA::VxDatabase* database);
  ~WZVersionFaceContentEntity() override;

  // Every column but "modelId": a written row leaves its id to the engine.
  std::vector<std::string> persistFields() override;
};

}  // namespace QZN
