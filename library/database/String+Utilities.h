#pragma once
// Small string tools: prefix removal for master paths, resolution of links in a library
// path, and the rectangle parser of location criteria.
//
//   stringByRemovingPathPrefix("/Lib/Masters/a.jpg", "/Lib");      // "Masters/a.jpg"
//   preciseRectFromString("{{1.5, 2}, {3, 4}}");                  // {1.5, 2, 3, 4}
//
// Threading: no state; any thread.

#include <string>
#include <string_view>

#include "platform/Geometry.h"

namespace QZN {

// The platform rectangle: origin x, y, then width and height.
using Rect = platform::Rect;

// Four numbers separated by ","; each part trimmed of "{}()[]" and blanks at both ends and
// read as a double (what is no finite number reads as 0). Any other count of parts gives
// the zero rectangle.
Rect preciseRectFromString(std::string_view string);

// The string itself when it does not begin with the prefix (or the prefix is empty); ""
// when it equals the prefix; otherwise the rest after it.
std::string stringByRemovingPrefix(std::string_view string, std::string_view prefix);
// The same for paths, where the prefix must end on a component boundary: the "/" after
// the prefix goes too ("/a/b/c" less "/a" gives "b/c"); a string that goes on with
// anything but "/" after the prefix is answered unchanged ("/ax/b" less "/a").
std::string stringByRemovingPathPrefix(std::string_view string, std::string_view prefix);

// The path with symbolic links resolved (alias files do not exist here). Where the path
// does not exist as a whole, it is rebuilt component by component, each existing part
// replaced by its own resolution, and the missing rest kept as it is. "" stays "".
std::string stringByResolvingSymlinksAndAliasesInPath(const std::string& path);

}  // namespace QZN
