// The detected-face record's fields and its class, with the getters filters and indexes
// read.
#include "library/model/WZDetectedFace.h"

namespace QZN {

using platform::Ref;

// The first function makes an empty record by the default constructor and returns it as a plain
// Object; the second registers the getters by name. WZDateParser passes null for both.
QUILLAN_DEFINE_CLASS(
    WZDetectedFace, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZDetectedFace>()); },
    [](platform::Class& c) {
      // The compiler checks the member pointer but not the string, so renaming a method leaves its
      // registered name unchanged, and a mistyped name still compiles.
      wzAddGetter(c, "masterUuid", &WZDetectedFace::masterUuid);
      // A value here, neither nil nor null, is what makes isRawPlusJpeg answer YES.
      wzAddGetter(c, "altMasterUuid", &WZDetectedFace::altMasterUuid);
      // faceName looks up the person by this key; without a key it answers null and asks no
      // database.
      wzAddGetter(c, "faceKey", &WZDetectedFace::faceKey);
      wzAddGetter(c, "correlatedFaceKey", &WZDetectedFace::correlatedFaceKey);
      wzAddGetter(c, "ownerServiceKey", &WZDetectedFace::ownerServiceKey);
      wzAddGetter(c, "faceIndex", &WZDetectedFace::faceIndex);
      wzAddGetter(c, "width", &WZDetectedFace::width);
      wzAddGetter(c, "height", &WZDetectedFace::height);
      // The four corners are separate values because the face may be tilted.
      // detectedFaceUnitCropRect takes their extremes: x values 0.2, 0.6, 0.1 and 0.5 give a left
      // edge of 0.1 and a width of 0.5.
      wzAddGetter(c, "topLeftX", &WZDetectedFace::topLeftX);
      wzAddGetter(c, "topLeftY", &WZDetectedFace::topLeftY);
      wzAddGetter(c, "topRightX", &WZDetectedFace::topRightX);
      wzAddGetter(c, "topRightY", &WZDetectedFace::topRightY);
      wzAddGetter(c, "bottomLeftX", &WZDetectedFace::bottomLeftX);
      wzAddGetter(c, "bottomLeftY", &WZDetectedFace::bottomLeftY);
      wzAddGetter(c, "bottomRightX", &WZDetectedFace::bottomRightX);
      wzAddGetter(c, "bottomRightY", &WZDetectedFace::bottomRightY);
      wzAddGetter(c, "confidence", &WZDetectedFace::confidence);
      wzAddGetter(c, "sharpness", &WZDetectedFace::sharpness);
      wzAddGetter(c, "exposureValue", &WZDetectedFace::exposureValue);
      wzAddGetter(c, "rejected", &WZDetectedFace::rejected);
      wzAddGetter(c, "faceCount", &WZDetectedFace::faceCount);
      wzAddGetter(c, "ignore", &WZDetectedFace::ignore);
      wzAddGetter(c, "faceFlags", &WZDetectedFace::faceFlags);
      wzAddGetter(c, "hasFaceTile", &WZDetectedFace::hasFaceTile);
      wzAddGetter(c, "tileFacePosition", &WZDetectedFace::tileFacePosition);
      wzAddGetter(c, "faceAngle", &WZDetectedFace::faceAngle);
      wzAddGetter(c, "faceDirectionAngle", &WZDetectedFace::faceDirectionAngle);
      wzAddGetter(c, "faceSkinScore", &WZDetectedFace::faceSkinScore);
      wzAddGetter(c, "skippedInUnnamedFaces", &WZDetectedFace::skippedInUnnamedFaces);
    })

WZDetectedFace::WZDetectedFace() = default;

WZDetectedFace::~WZDetectedFace() = default;

}  // namespace QZN
