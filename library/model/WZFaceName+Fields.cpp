// The face-name record's fields and its class, with the getters filters and indexes read.
#include "library/model/WZFaceName.h"

namespace QZN {

using platform::Ref;

// Each string ties a lookup name to its reader. The attribute blob has no entry: its reader is not
// const and may go to the database on first use, so it is reached only by calling attrs()
// directly.
QUILLAN_DEFINE_CLASS(
    WZFaceName, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZFaceName>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "faceKey", &WZFaceName::faceKey);
      wzAddGetter(c, "keyVersionUuid", &WZFaceName::keyVersionUuid);
      wzAddGetter(c, "name", &WZFaceName::name);
      wzAddGetter(c, "fullName", &WZFaceName::fullName);
      wzAddGetter(c, "email", &WZFaceName::email);
      wzAddGetter(c, "similarFacesCached", &WZFaceName::similarFacesCached);
      wzAddGetter(c, "similarFacesOpen", &WZFaceName::similarFacesOpen);
      wzAddGetter(c, "manualOrder", &WZFaceName::manualOrder);
    })

WZFaceName::WZFaceName() = default;

WZFaceName::~WZFaceName() = default;

}  // namespace QZN
