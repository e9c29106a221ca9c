// The import-group record's fields and its class, with the getters filters and indexes read.
#include "library/model/WZImportGroup.h"

namespace QZN {

using platform::Ref;

QUILLAN_DEFINE_CLASS(
    WZImportGroup, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZImportGroup>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "importYear", &WZImportGroup::importYear);
      wzAddGetter(c, "importMonth", &WZImportGroup::importMonth);
      wzAddGetter(c, "importDay", &WZImportGroup::importDay);
      wzAddGetter(c, "importTime", &WZImportGroup::importTime);
      wzAddGetter(c, "name", &WZImportGroup::name);
    })

WZImportGroup::WZImportGroup() = default;

WZImportGroup::~WZImportGroup() = default;

}  // namespace QZN
