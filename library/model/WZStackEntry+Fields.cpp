// The stack entry record's fields and its class, with the getters filters and indexes read.
#include "library/model/WZStackEntry.h"

namespace QZN {

using platform::Ref;

QUILLAN_DEFINE_CLASS(
    WZStackEntry, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZStackEntry>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "stackUuid", &WZStackEntry::stackUuid);
      wzAddGetter(c, "versionUuid", &WZStackEntry::versionUuid);
      wzAddGetter(c, "orderNumber", &WZStackEntry::orderNumber);
    })

WZStackEntry::WZStackEntry() = default;

WZStackEntry::~WZStackEntry() = default;

}  // namespace QZN
