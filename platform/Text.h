#pragma once
// Text: the string operations of the platform that need Unicode tables, through ICU.
//
// Texts are UTF-8; invalid bytes read as U+FFFD. Comparisons answer -1, 0 or 1 and take
// the platform's option bits. Without a locale they compare canonically equivalent texts
// as equal and otherwise order by UTF-16 units (kLiteralSearch: units as they are); with
// a locale they use that locale's collation.
//
//   Text::compare("file2", "File10", Text::kCaseInsensitiveSearch | Text::kNumericSearch,
//                 &Locale::current());   // -1
//   Text::decomposed("\xC3\xA9");        // "e\xCC\x81"
//
// Thread safety: all members are static and may be called from any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Export.h"

namespace platform {

class Locale;

class QPLAT_API Text {
 public:
  // Comparison options (the platform's values).
  static constexpr uint32_t kCaseInsensitiveSearch = 1;
  static constexpr uint32_t kLiteralSearch = 2;
  static constexpr uint32_t kNumericSearch = 64;  // digit runs compare by value
  static constexpr uint32_t kDiacriticInsensitiveSearch = 128;

  Text() = delete;

  // Lower case by the root locale's rules (full case mapping).
  static std::string lowercase(std::string_view text);
  // Canonical decomposition (NFD).
  static std::string decomposed(std::string_view text);
  // Without leading and trailing white space (space separators and tab)...
  static std::string trimmingWhitespace(std::string_view text);
  // ...and also without line ends (U+000A to U+000D, U+0085, U+2028, U+2029).
  static std::string trimmingWhitespaceAndNewlines(std::string_view text);

  // Ordering of a against b with the options, in `locale` (null: no locale).
  static int compare(std::string_view a, std::string_view b, uint32_t options = 0, const Locale* locale = nullptr);
  static int caseInsensitiveCompare(std::string_view a, std::string_view b) {
    return compare(a, b, kCaseInsensitiveSearch);
  }
  // In the current locale (LC_ALL, LC_COLLATE, LANG).
  static int localizedCompare(std::string_view a, std::string_view b);
  static int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);
};

}  // namespace platform
