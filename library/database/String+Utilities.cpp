/*
 * Reads rectangles from text, strips prefixes from strings and paths, and resolves links in paths
 * that may exist only in part. The rectangle parser cuts at commas and passes each trimmed piece
 * to leadingDouble, so a bad number becomes 0 and only a wrong count of pieces discards the whole.
 * The link resolver asks the default file manager about the path and, if it is missing, about each
 * growing part of it.
 */
#include <charconv>
#include <cmath>
#include <vector>

#include "library/database/String+Utilities.h"
#include "platform/FileManager.h"
#include "platform/Path.h"

namespace QZN {

namespace {

constexpr std::string_view kRectTrim = "{}()[] \t";

// A leading number of the text (an optional sign, digits, a fraction, an exponent), as
// the platform's string-to-double reading does; 0 when there is none or it is not finite.
double leadingDouble(std::string_view text) {
  bool negative = false;
  // The sign is taken off by hand because std::from_chars accepts no leading "+".
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || !std::isfinite(value)) return 0;
  return negative ? -value : value;
}

std::string_view trim(std::string_view text, std::string_view characters) {
  size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(characters);
  return text.substr(first, last - first + 1);
}

}  // namespace

Rect preciseRectFromString(std::string_view string) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = string.find(',', start);
    // Empty pieces count too: "1,,3,4" still has four parts and its second number reads as 0.
    parts.push_back(string.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (parts.size() != 4) return Rect();
  return Rect{{leadingDouble(trim(parts[0], kRectTrim)), leadingDouble(trim(parts[1], kRectTrim))},
              {leadingDouble(trim(parts[2], kRectTrim)), leadingDouble(trim(parts[3], kRectTrim))}};
}

std::string stringByRemovingPrefix(std::string_view string, std::string_view prefix) {
  if (prefix.empty() || !string.starts_with(prefix)) return std::string(string);
  return std::string(string.substr(prefix.size()));
}

std::string stringByRemovingPathPrefix(std::string_view string, std::string_view prefix) {
  if (prefix.empty() || !string.starts_with(prefix)) return std::string(string);
  std::string_view rest = string.substr(prefix.size());
  // A prefix ending in "/" has already consumed the separator: "/a/b" less "/a/" gives "b".
  if (rest.empty() || prefix.back() == '/') return std::string(rest);
  if (rest.front() != '/') return std::string(string);
  return std::string(rest.substr(1));
}

std::string stringByResolvingSymlinksAndAliasesInPath(const std::string& path) {
  const platform::FileManager& fm = platform::FileManager::defaultManager();
  if (path.empty()) return path;
  // An existing item: were it an alias file, its target would replace it here; then the
  // links in the path are resolved.
  if (fm.fileExistsAtPath(path)) return fm.resolvingSymlinksInPath(path);
  std::string built;
  for (const std::string& part : platform::Path::pathComponents(path)) {
    built = built.empty() ? part : platform::Path::appendingPathComponent(built, part);
    // The recursion goes one level deep, since an existing path returns at the check above. If
    // "/link" leads to "/real", a missing "/link/new" becomes "/real/new".
    if (fm.fileExistsAtPath(built)) built = stringByResolvingSymlinksAndAliasesInPath(built);
  }
  return built;
}

}  // namespace QZN
