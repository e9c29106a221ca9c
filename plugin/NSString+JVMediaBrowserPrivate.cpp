/*
 * Matches are found in the UTF-8 bytes, but their positions are reported in UTF-16 units. The star
 * replacement runs the same search only to learn whether a changed copy is needed.
 */
#include "platform/Utf16.h"
#include "plugin/NSString+JVMediaBrowserPrivate.h"

namespace JVMediaBrowserPrivate {

std::string stringFromRange(TextRange range) {
  return "{" + std::to_string(range.location) + ", " + std::to_string(range.length) + "}";
}

TextRange range(std::string_view text) { return {0, platform::utf16Length(text)}; }

std::optional<std::vector<std::string>> rangesOfString(std::string_view text, std::string_view substring) {
  // An empty match would not move the search position, so the loop below would never end.
  if (substring.empty()) return std::nullopt;
  std::vector<std::string> ranges;
  size_t from = 0;
  while (from <= text.size()) {
    size_t at = text.find(substring, from);
    if (at == std::string_view::npos) break;
    ranges.push_back(stringFromRange({platform::utf16Length(text.substr(0, at)), platform::utf16Length(substring)}));
    from = at + substring.size();
  }
  if (ranges.empty()) return std::nullopt;
  return ranges;
}

std::string changeAsterixToStars(const std::string& text) {
  if (!rangesOfString(text, "*")) return text;
  std::string starred;
  starred.reserve(text.size() + 8);
  // Going byte by byte is enough: in UTF-8 the byte of "*" does not occur inside a longer
  // character.
  for (char c : text) {
    if (c == '*') {
      starred += "\xE2\x98\x85";
    } else {
      starred += c;
    }
  }
  return starred;
}

}  // namespace JVMediaBrowserPrivate
