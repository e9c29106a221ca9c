// The project side of a folder: its image-date range.
#include "library/model/WZFolder.h"
#include "platform/Locale.h"

namespace QZN {

platform::Value WZFolder::imageDateRangeForProject() {
  // TODO(projects): the range of the project's visible versions, read once and kept.
  return Value();
}

void WZFolder::prefetchImageDateRangesForProjects(const JVMB_QUILLA::VxModelSet&) {
  // TODO(projects): the ranges of the projects without one, read with one grouped query.
}

std::optional<std::string> WZFolder::localizedNameFromDate(const std::optional<platform::Date>& date) const {
  if (!date) return std::nullopt;
  static const platform::Locale locale = platform::Locale::current(platform::Locale::Category::Time);
  return locale.mediumDateText(*date);
}

}  // namespace QZN
