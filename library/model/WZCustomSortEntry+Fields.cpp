// The custom sort entry record's fields and its class, with the getters filters and
// indexes read.
#include "library/model/WZCustomSortEntry.h"

namespace QZN {

using platform::Ref;

QUILLAN_DEFINE_CLASS(
    WZCustomSortEntry, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZCustomSortEntry>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "containerUuid", &WZCustomSortEntry::containerUuid);
      wzAddGetter(c, "purpose", &WZCustomSortEntry::purpose);
      wzAddGetter(c, "objectUuid", &WZCustomSortEntry::objectUuid);
      wzAddGetter(c, "orderNumber", &WZCustomSortEntry::orderNumber);
    })

WZCustomSortEntry::WZCustomSortEntry() = default;

WZCustomSortEntry::~WZCustomSortEntry() = default;

}  // namespace QZN
