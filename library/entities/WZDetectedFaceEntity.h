#pragma once
// WZDetectedFaceEntity: the table "WZDetectedFace" of the face file, one WZDetectedFace per
// face found in a master. New faces get model ids above every face key and correlated face
// key of the table, so the next model id is worked out over all three columns.
//
// Threading: as every entity.
//
//   auto faces = entity->modelsWhere("masterUuid=?", masterUuid);

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZDetectedFaceTableName = "WZDetectedFace";
inline constexpr const char* WZDetectedFaceMasterUuid = "masterUuid";
inline constexpr const char* WZDetectedFaceAltMasterUuid = "altMasterUuid";
inline constexpr const char* WZDetectedFaceFaceKey = "faceKey";
inline constexpr const char* WZDetectedFaceCorrelatedFaceKey = "correlatedFaceKey";
inline constexpr const char* WZDetectedFaceOwnerServiceKey = "ownerServiceKey";
inline constexpr const char* WZDetectedFaceFaceIndex = "faceIndex";
inline constexpr const char* WZDetectedFaceWidth = "width";
inline constexpr const char* WZDetectedFaceHeight = "height";
inline constexpr const char* WZDetectedFaceTopLeftX = "topLeftX";
inline constexpr const char* WZDetectedFaceTopLeftY = "topLeftY";
inline constexpr const char* WZDetectedFaceTopRightX = "topRightX";
inline constexpr const char* WZDetectedFaceTopRightY = "topRightY";
inline constexpr const char* WZDetectedFaceBottomLeftX = "bottomLeftX";
inline constexpr const char* WZDetectedFaceBottomLeftY = "bottomLeftY";
inline constexpr const char* WZDetectedFaceBottomRightX = "bottomRightX";
inline constexpr const char* WZDetectedFaceBottomRightY = "bottomRightY";
inline constexpr const char* WZDetectedFaceConfidence = "confidence";
inline constexpr const char* WZDetectedFaceSharpness = "sharpness";
inline constexpr const char* WZDetectedFaceExposureValue = "exposureValue";
inline constexpr const char* WZDetectedFaceRejected = "rejected";
inline constexpr const char* WZDetectedFaceFaceCount = "faceCount";
inline constexpr const char* WZDetectedFaceIgnore = "ignore";
inline constexpr const char* WZDetectedFaceFaceFlags = "faceFlags";
inline constexpr const char* WZDetectedFaceHasFaceTile = "hasFaceTile";
inline constexpr const char* WZDetectedFaceTileFacePosition = "tileFacePosition";
inline constexpr const char* WZDetectedFaceFaceAngle = "faceAngle";
inline constexpr const char* WZDetectedFaceFaceDirectionAngle = "faceDirectionAngle";
inline constexpr const char* WZDetectedFaceFaceSkinScore = "faceSkinScore";
inline constexpr const char* WZDetectedFaceSkippedInUnnamedFaces = "skippedInUnnamedFaces";
// The derived fields of the next model id.
inline constexpr const char* WZDetectedFaceMaxFaceKey = "max(faceKey)";
inline constexpr const char* WZDetectedFaceMaxCorrelatedFaceKey = "max(correlatedFaceKey)";

class WZDetectedFaceEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZDetectedFaceEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                       JVMB_QUILLA::VxDatabase* database);
  ~WZDetectedFaceEntity() override;

  // Waits for the entity's writes, then raises the next model id above the largest model
  // id, face key and correlated face key (1 for an empty table) and marks it for saving.
  // When any of the three reads fails, the next model id stays as it is and nothing is
  // marked: a passing failure must not hand out ids that are in use.
  void recomputeNextModelId() override;
};

}  // namespace QZN
