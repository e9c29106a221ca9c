// The numeric, case-insensitive name ordering in the process's locale.
#include "library/model/String+VantilsFix.h"
#include "platform/Locale.h"
#include "platform/Text.h"

namespace QZN {

using platform::Text;

const platform::Locale& keywordLocale() {
  static const platform::Locale locale = platform::Locale::current();  // made once, under the static's guard
  return locale;
}

int compareKeywordNameToNameOptions(std::string_view a, std::string_view b, uint32_t options) {
  return Text::compare(a, b, options | Text::kNumericSearch, &keywordLocale());
}

int caseInsensitiveNumericCompare(std::string_view a, std::string_view b) {
  return compareKeywordNameToNameOptions(a, b, Text::kCaseInsensitiveSearch);
}

}  // namespace QZN
