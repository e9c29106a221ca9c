// The volume record's fields and its class, with the getters filters and indexes read.
#include "library/database/WZVolume.h"

namespace QZN {

using platform::Ref;

QUILLAN_DEFINE_CLASS(
    WZVolume, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZVolume>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "name", &WZVolume::name);
      wzAddGetter(c, "diskUuid", &WZVolume::diskUuid);
      wzAddGetter(c, "label", &WZVolume::label);
      wzAddGetter(c, "isOffline", &WZVolume::isOffline);
    })

WZVolume::WZVolume() = default;

WZVolume::~WZVolume() = default;

}  // namespace QZN
