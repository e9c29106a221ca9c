// The stack state record's fields and its class, with the getters filters and indexes read.
#include "library/model/WZStackState.h"

namespace QZN {

using platform::Ref;

QUILLAN_DEFINE_CLASS(
    WZStackState, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZStackState>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "stackUuid", &WZStackState::stackUuid);
      wzAddGetter(c, "albumUuid", &WZStackState::albumUuid);
      wzAddGetter(c, "albumPick", &WZStackState::albumPick);
      wzAddGetter(c, "isExpanded", &WZStackState::isExpanded);
    })

WZStackState::WZStackState() = default;

WZStackState::~WZStackState() = default;

}  // namespace QZN
