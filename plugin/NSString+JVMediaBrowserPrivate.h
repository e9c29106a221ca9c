#pragma once
// Text helpers of the plug-in: the whole range of a text, the ranges of a substring, and
// asterisks shown as stars. Locations and lengths count UTF-16 units, as the platform's
// texts do.
//
//   JVMediaBrowserPrivate::rangesOfString("aaa", "aa");    // {"{0, 2}"}
//   JVMediaBrowserPrivate::changeAsterixToStars("3*");     // "3\u2605"
//
// Thread safety: pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace JVMediaBrowserPrivate {

struct TextRange {
  uint64_t location = 0;
  uint64_t length = 0;
  bool operator==(const TextRange&) const = default;
};

// The platform's text form of a range: "{location, length}".
std::string stringFromRange(TextRange range);

// The range from 0 over the whole text.
TextRange range(std::string_view text);

// The non-overlapping matches of `substring`, searched from the start and after each match
// from its end, in the text form of ranges. Nil when there is none (also for an empty
// substring).
std::optional<std::vector<std::string>> rangesOfString(std::string_view text, std::string_view substring);

// When the text holds "*", a copy with every "*" replaced by the black star U+2605;
// otherwise the text itself.
std::string changeAsterixToStars(const std::string& text);

}  // namespace JVMediaBrowserPrivate
