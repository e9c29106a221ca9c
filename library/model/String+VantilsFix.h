#pragma once
// The name ordering of keywords and of the plug-in's name sorts: case-insensitive, digit
// runs compared by value ("Item 2" before "item 10"), in the user's locale, which is taken
// once and kept for the process.
//
// Threading: any thread.
//
//   QZN::caseInsensitiveNumericCompare("Item 2", "item 10");   // -1

#include <cstdint>
#include <string_view>

namespace platform {
class Locale;
}

namespace QZN {

// The process's locale of the name orderings, made once on first use.
const platform::Locale& keywordLocale();
// -1, 0 or 1: `a` against `b` with the compare options `options` plus the numeric option.
int compareKeywordNameToNameOptions(std::string_view a, std::string_view b, uint32_t options);
// -1, 0 or 1: `a` against `b`, case-insensitive and numeric.
int caseInsensitiveNumericCompare(std::string_view a, std::string_view b);

}  // namespace QZN
