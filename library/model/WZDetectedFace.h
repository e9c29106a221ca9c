#pragma once
// WZDetectedFace: one row of the detected-face table of the face file: a face found in a
// master image, with the four corners of the face in unit coordinates of the image, the
// detector's measures, the face key that ties the face to a named person, and flags.
// Records are made by the table's row loader and only read.
//
// Fields follow the records' rule (WZModel.h); the four BOOL columns are bits of VxModel's
// flag word.
//
//   platform::Rect crop = face->detectedFaceUnitCropRect();   // bounds of the corners
//   Ref<WZFaceName> person = face->faceName();

#include <cstdint>
#include <string>

#include "library/model/WZModel.h"
#include "platform/Geometry.h"

namespace QZN {

class WZFaceName;

class WZDetectedFace : public WZModel {
  QUILLAN_CLASS
 public:
  static constexpr uint32_t kRejectedFlag = 1u << 12;
  static constexpr uint32_t kIgnoreFlag = 1u << 13;
  static constexpr uint32_t kHasFaceTileFlag = 1u << 14;
  static constexpr uint32_t kSkippedInUnnamedFacesFlag = 1u << 15;

  WZDetectedFace();
  ~WZDetectedFace() override;

  // ===== Column setters (the row loader's) ================================================

  void cacheMasterUuid(Value v) { wzLockedStore(_spinlock, m_masterUuid, std::move(v)); }
  void cacheAltMasterUuid(Value v) { wzLockedStore(_spinlock, m_altMasterUuid, std::move(v)); }
  void cacheOwnerServiceKey(Value v) { wzLockedStore(_spinlock, m_ownerServiceKey, std::move(v)); }
  void cacheFaceKey(Value v) { wzLockedStore(_spinlock, m_faceKey, std::move(v)); }
  void cacheCorrelatedFaceKey(Value v) { wzLockedStore(_spinlock, m_correlatedFaceKey, std::move(v)); }
  void cacheFaceIndex(Value v) { wzLockedStore(_spinlock, m_faceIndex, std::move(v)); }
  void cacheFaceCount(Value v) { wzLockedStore(_spinlock, m_faceCount, std::move(v)); }
  void cacheFaceFlags(Value v) { wzLockedStore(_spinlock, m_faceFlags, std::move(v)); }
  // An integer or a floating number, as stored.
  void cacheTileFacePosition(Value v) { wzLockedStore(_spinlock, m_tileFacePosition, std::move(v)); }
  void cacheWidth(double d) { wzLockedStore(_spinlock, m_width, d); }
  void cacheHeight(double d) { wzLockedStore(_spinlock, m_height, d); }
  void cacheTopLeftX(double d) { wzLockedStore(_spinlock, m_topLeftX, d); }
  void cacheTopLeftY(double d) { wzLockedStore(_spinlock, m_topLeftY, d); }
  void cacheTopRightX(double d) { wzLockedStore(_spinlock, m_topRightX, d); }
  void cacheTopRightY(double d) { wzLockedStore(_spinlock, m_topRightY, d); }
  void cacheBottomLeftX(double d) { wzLockedStore(_spinlock, m_bottomLeftX, d); }
  void cacheBottomLeftY(double d) { wzLockedStore(_spinlock, m_bottomLeftY, d); }
  void cacheBottomRightX(double d) { wzLockedStore(_spinlock, m_bottomRightX, d); }
  void cacheBottomRightY(double d) { wzLockedStore(_spinlock, m_bottomRightY, d); }
  void cacheConfidence(double d) { wzLockedStore(_spinlock, m_confidence, d); }
  void cacheSharpness(double d) { wzLockedStore(_spinlock, m_sharpness, d); }
  void cacheExposureValue(double d) { wzLockedStore(_spinlock, m_exposureValue, d); }
  void cacheFaceAngle(double d) { wzLockedStore(_spinlock, m_faceAngle, d); }
  void cacheFaceDirectionAngle(double d) { wzLockedStore(_spinlock, m_faceDirectionAngle, d); }
  void cacheFaceSkinScore(double d) { wzLockedStore(_spinlock, m_faceSkinScore, d); }
  void cacheRejected(bool yes) { setModelFlagToForFlag(yes, kRejectedFlag); }
  void cacheIgnore(bool yes) { setModelFlagToForFlag(yes, kIgnoreFlag); }
  void cacheHasFaceTile(bool yes) { setModelFlagToForFlag(yes, kHasFaceTileFlag); }
  void cacheSkippedInUnnamedFaces(bool yes) { setModelFlagToForFlag(yes, kSkippedInUnnamedFacesFlag); }

  // ===== Readers ==========================================================================

  Value masterUuid() const { return wzLockedCopy(_spinlock, m_masterUuid); }
  Value altMasterUuid() const { return wzLockedCopy(_spinlock, m_altMasterUuid); }
  Value ownerServiceKey() const { return wzLockedCopy(_spinlock, m_ownerServiceKey); }
  Value faceKey() const { return wzLockedCopy(_spinlock, m_faceKey); }
  Value correlatedFaceKey() const { return wzLockedCopy(_spinlock, m_correlatedFaceKey); }
  Value faceIndex() const { return wzLockedCopy(_spinlock, m_faceIndex); }
  Value faceCount() const { return wzLockedCopy(_spinlock, m_faceCount); }
  Value faceFlags() const { return wzLockedCopy(_spinlock, m_faceFlags); }
  Value tileFacePosition() const { return wzLockedCopy(_spinlock, m_tileFacePosition); }
  double width() const { return wzLockedCopy(_spinlock, m_width); }
  double height() const { return wzLockedCopy(_spinlock, m_height); }
  double topLeftX() const { return wzLockedCopy(_spinlock, m_topLeftX); }
  double topLeftY() const { return wzLockedCopy(_spinlock, m_topLeftY); }
  double topRightX() const { return wzLockedCopy(_spinlock, m_topRightX); }
  double topRightY() const { return wzLockedCopy(_spinlock, m_topRightY); }
  double bottomLeftX() const { return wzLockedCopy(_spinlock, m_bottomLeftX); }
  double bottomLeftY() const { return wzLockedCopy(_spinlock, m_bottomLeftY); }
  double bottomRightX() const { return wzLockedCopy(_spinlock, m_bottomRightX); }
  double bottomRightY() const { return wzLockedCopy(_spinlock, m_bottomRightY); }
  double confidence() const { return wzLockedCopy(_spinlock, m_confidence); }
  double sharpness() const { return wzLockedCopy(_spinlock, m_sharpness); }
  double exposureValue() const { return wzLockedCopy(_spinlock, m_exposureValue); }
  double faceAngle() const { return wzLockedCopy(_spinlock, m_faceAngle); }
  double faceDirectionAngle() const { return wzLockedCopy(_spinlock, m_faceDirectionAngle); }
  double faceSkinScore() const { return wzLockedCopy(_spinlock, m_faceSkinScore); }
  bool rejected() const { return modelFlagForFlag(kRejectedFlag); }
  bool ignore() const { return modelFlagForFlag(kIgnoreFlag); }
  bool hasFaceTile() const { return modelFlagForFlag(kHasFaceTileFlag); }
  bool skippedInUnnamedFaces() const { return modelFlagForFlag(kSkippedInUnnamedFacesFlag); }

  // ===== Behaviour ========================================================================

  // No face key is made here: nil.
  Value newFaceKey() const;
  // YES when the face was found in a pair of a raw and a JPEG master ("altMasterUuid" set).
  bool isRawPlusJpeg() const;
  // The named person of this face's key, from the record's database; nil without a face
  // key, when no person has that key, or without a database.
  Ref<WZFaceName> faceName() const;
  // The rectangle that bounds the four corners (the row's "width" and "height" play no
  // part); a face whose corners coincide gives a zero size.
  platform::Rect detectedFaceUnitCropRect() const;
  // The record's description, then " faceKey = <n>, correlatedFaceKey = <n>,
  // confidence = <two decimals>" (a nil key reads as 0).
  std::string description() const override;

 private:
  Value m_masterUuid;
  Value m_altMasterUuid;  // the JPEG master of a raw-and-JPEG pair
  Value m_ownerServiceKey;
  Value m_faceKey;            // the named person's key
  Value m_correlatedFaceKey;  // the key of the person the face was matched with
  Value m_faceIndex;          // the face's position among the master's faces
  Value m_faceCount;
  Value m_faceFlags;
  Value m_tileFacePosition;
  // Measures in unit coordinates of the image.
  double m_width = 0;
  double m_height = 0;
  double m_topLeftX = 0;
  double m_topLeftY = 0;
  double m_topRightX = 0;
  double m_topRightY = 0;
  double m_bottomLeftX = 0;
  double m_bottomLeftY = 0;
  double m_bottomRightX = 0;
  double m_bottomRightY = 0;
  // The detector's measures.
  double m_confidence = 0;
  double m_sharpness = 0;
  double m_exposureValue = 0;
  double m_faceAngle = 0;
  double m_faceDirectionAngle = 0;
  double m_faceSkinScore = 0;
};

}  // namespace QZN
