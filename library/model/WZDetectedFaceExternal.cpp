// The outside service's detected face: its class and its one initializer.
#include "library/model/WZDetectedFaceExternal.h"

#include "library/database/WZDatabase.h"

namespace QZN {

using platform::Ref;

QUILLAN_DEFINE_CLASS(
    WZDetectedFaceExternal, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZDetectedFaceExternal>()); },
    nullptr)

WZDetectedFaceExternal::WZDetectedFaceExternal() = default;

WZDetectedFaceExternal::~WZDetectedFaceExternal() = default;

Ref<WZDetectedFaceExternal> WZDetectedFaceExternal::createInDatabase(WZDatabase* database) {
  return JVMB_QUILLA::VxModel::createWithModelIdInDatabase<WZDetectedFaceExternal>(Value(int64_t{0}), database);
}

}  // namespace QZN
