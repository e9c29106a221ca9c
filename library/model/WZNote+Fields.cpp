// The note record's fields and its class, with the getters filters and indexes read.
#include "library/model/WZNote.h"

namespace QZN {

using platform::Ref;

QUILLAN_DEFINE_CLASS(
    WZNote, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZNote>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "attachedToClassType", &WZNote::attachedToClassType);
      wzAddGetter(c, "attachedToUuid", &WZNote::attachedToUuid);
      wzAddGetter(c, "propertyKey", &WZNote::propertyKey);
      wzAddGetter(c, "note", &WZNote::note);
      wzAddGetter(c, "data", &WZNote::data);
    })

WZNote::WZNote() = default;

WZNote::~WZNote() = default;

void WZNote::cacheCreateDate(std::optional<platform::Date> date) {
  cacheCreateDateAsInterval(date ? date->timeIntervalSinceReferenceDate() : 0);
}

}  // namespace QZN
