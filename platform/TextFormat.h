#pragma once
// TextFormat: texts used as formats (a localized table's "%@ of %d"), filled from Values
// and checked directive by directive, so a format read from a file can never reach the C
// library's printf.
//
// Directives: "%" [argument "n$"] [flags "-+ 0#"] [width] ["." precision] [length
// "h", "hh", "l", "ll", "q", "z", "t", "j", "L"] conversion, and "%%". The conversions:
//   @     any Value, by its description (nil prints "(null)")
//   s     a text
//   d i   an integer that fits 64 signed bits, or a BOOL
//   u o x X  an integer that is not negative, or a BOOL
//   f F e E g G  any number
// Lengths are accepted and ignored (every integer is 64-bit). Numbers are written with "."
// whatever the user's locale. A directive whose argument is missing or does not fit, an
// unknown conversion, a "*" width or precision, and a width or precision above 1024 print
// kPlaceholder; the rest of the format goes on. Arguments are taken in order, or by their
// position ("%2$@", from 1); arguments left over are ignored.
//
//   TextFormat::format("%@ is %0.2f wide", {Value("a"), Value(1.5)});   // "a is 1.50 wide"
//   TextFormat::format("%d items", {Value("three")});                  // "(?) items"
//
// Thread safety: all members are static and may be called from any thread.

#include <span>
#include <string>
#include <string_view>

#include "platform/Export.h"
#include "platform/Value.h"

namespace platform {

class QPLAT_API TextFormat {
 public:
  // What a directive that cannot be filled prints.
  static constexpr const char* kPlaceholder = "(?)";

  TextFormat() = delete;

  static std::string format(std::string_view format, std::span<const Value> args);
  static std::string format(std::string_view format, std::initializer_list<Value> args) {
    return TextFormat::format(format, std::span<const Value>(args.begin(), args.size()));
  }
};

}  // namespace platform
