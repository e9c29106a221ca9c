// The place-name record's fields and its class, with the getters filters and indexes read.
#include "library/model/WZPlaceName.h"

namespace QZN {

using platform::Ref;

QUILLAN_DEFINE_CLASS(
    WZPlaceName, JVMB_QUILLA::VxModel, [] { return Ref<platform::Object>(platform::makeRef<WZPlaceName>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "placeId", &WZPlaceName::placeId);
      wzAddGetter(c, "language", &WZPlaceName::language);
      wzAddGetter(c, "description", &WZPlaceName::descriptionText);
    })

WZPlaceName::WZPlaceName() = default;

WZPlaceName::~WZPlaceName() = default;

std::string WZPlaceName::description() const {
  Value text = descriptionText();
  return text.isText() ? text.text() : std::string();
}

}  // namespace QZN
