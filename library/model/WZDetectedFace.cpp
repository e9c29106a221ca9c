// The detected-face record: its person, its crop rectangle and its description.
#include "library/model/WZDetectedFace.h"

#include <cstdio>

#include "library/model/WZFaceName.h"
#include "store/VxDatabase.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using platform::Ref;
using platform::Value;

Value WZDetectedFace::newFaceKey() const { return Value(); }

bool WZDetectedFace::isRawPlusJpeg() const { return !altMasterUuid().isNilOrNull(); }

Ref<WZFaceName> WZDetectedFace::faceName() const {
  Value key = faceKey();
  if (key.isNilOrNull()) return nullptr;
  // Without a database the class-side query would ask the default one: nobody here.
  Ref<JVMB_QUILLA::VxDatabase> db = database();
  if (!db) return nullptr;
  return platform::refCast<WZFaceName>(
      VxModel::anyModelFromDatabaseWhere(WZFaceName::staticClass(), db.get(), "faceKey=?", key));
}

platform::Rect WZDetectedFace::detectedFaceUnitCropRect() const {
  // Each extreme taken over the corners in this order: top left, top right, bottom left,
  // bottom right.
  const double xs[] = {topLeftX(), topRightX(), bottomLeftX(), bottomRightX()};
  const double ys[] = {topLeftY(), topRightY(), bottomLeftY(), bottomRightY()};
  double minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
  for (int i = 1; i < 4; ++i) {
    minX = xs[i] < minX ? xs[i] : minX;
    maxX = xs[i] > maxX ? xs[i] : maxX;
    minY = ys[i] < minY ? ys[i] : minY;
    maxY = ys[i] > maxY ? ys[i] : maxY;
  }
  return platform::Rect{{minX, minY}, {maxX - minX, maxY - minY}};
}

std::string WZDetectedFace::description() const {
  char tail[128];
  std::snprintf(tail, sizeof tail, " faceKey = %d, correlatedFaceKey = %d, confidence = %0.2f", faceKey().intValue(),
                correlatedFaceKey().intValue(), confidence());
  return WZModel::description() + tail;
}

}  // namespace QZN
