// The place record's fields and its class, with the getters filters and indexes read.
#include "library/model/WZPlace.h"

namespace QZN {

using platform::Ref;

// The strings are the names by which the getters are found at run time, so they must stay as they
// are when a method is renamed. The four bounds are registered one by one; the creation date and
// the localized name are not in the list.
QUILLAN_DEFINE_CLASS(
    WZPlace, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZPlace>()); },
    [](platform::Class& c) {
      wzAddGetter(c, "defaultName", &WZPlace::defaultName);
      wzAddGetter(c, "recordLocator", &WZPlace::recordLocator);
      wzAddGetter(c, "type", &WZPlace::type);
      wzAddGetter(c, "isLowest", &WZPlace::isLowest);
      wzAddGetter(c, "userDefined", &WZPlace::userDefined);
      wzAddGetter(c, "geoVersion", &WZPlace::geoVersion);
      wzAddGetter(c, "minLongitude", &WZPlace::minLongitude);
      wzAddGetter(c, "maxLongitude", &WZPlace::maxLongitude);
      wzAddGetter(c, "minLatitude", &WZPlace::minLatitude);
      wzAddGetter(c, "maxLatitude", &WZPlace::maxLatitude);
      wzAddGetter(c, "centroid", &WZPlace::centroid);
    })

WZPlace::WZPlace() = default;

WZPlace::~WZPlace() = default;

std::optional<platform::Date> WZPlace::createDate() const {
  // The seconds are read once, so the test and the date built from them use the same value even if
  // a setter runs in between.
  double seconds = createDateAsInterval();
  return seconds == 0 ? std::nullopt : std::optional<platform::Date>(platform::Date(seconds));
}

}  // namespace QZN
