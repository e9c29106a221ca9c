/*
 * Turns optional dates into the plain seconds since the reference date that the record keeps:
 * construction without a date reads the clock once, while the setter ignores a missing one.
 */
#include "store/VxRecentChange.h"

#include "platform/Class.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxRecentChange, platform::Object, nullptr, nullptr)

VxRecentChange::VxRecentChange(platform::Value modelId, std::optional<platform::Date> changeDate)
    : _modelId(std::move(modelId)),
      _changeDateAsInterval((changeDate ? *changeDate : platform::Date::now()).timeIntervalSinceReferenceDate()) {}
VxRecentChange::~VxRecentChange() = default;
void VxRecentChange::setChangeDate(std::optional<platform::Date> date) {
  if (date) _changeDateAsInterval = date->timeIntervalSinceReferenceDate();
}

}  // namespace JVMB_QUILLA
