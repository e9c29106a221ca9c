/*
 * Checks that printf-like formats are filled from a list of typed values. One test covers values
 * that fit their directives, the other those that do not. A directive that cannot be filled prints
 * "(?)" and the rest of the format still goes on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Decimal.h"
#include "platform/TextFormat.h"

using platform::TextFormat;
using platform::Value;

namespace {

TEST(TextFormat, FillsDirectivesThatFitTheirArguments) {
  struct Case {
    const char* format;
    std::vector<Value> args;
    const char* out;
  };
  // The double nearest 1.005 lies just below it, so two decimals give 1.00. 0.25 and 2.5 are exact
  // halves and round to the even digit, giving 0.2 and 2. Positions such as %2$@ count from 1.
  const Case cases[] = {
      {"%@ of %d", {"a", 3}, "a of 3"},
      {"%i|%ld|%lld|%lu|%qd",
       {-1, int64_t{-2}, INT64_MIN, uint64_t{UINT64_MAX}, 5},
       "-1|-2|-9223372036854775808|"
       "18446744073709551615|5"},
      {"%f|%0.2f|%.1f|%.0f", {1.5, 1.005, 0.25, 2.5}, "1.500000|1.00|0.2|2"},  // the double's own digits decide
      {"%e|%g|%g|%G", {1500.0, 0.0001, 1e20, 1e-10}, "1.500000e+03|0.0001|1e+20|1E-10"},
      {"%f", {3}, "3.000000"},  // an integer is a number too
      {"%d", {true}, "1"},
      {"100%% of %@", {"it"}, "100% of it"},
      {"%5d|%-5d|%05d|%+d|% d", {42, 42, -42, 7, 7}, "   42|42   |-0042|+7| 7"},
      {"%x|%#X|%o|%.3u", {255, 255, 8, 5}, "ff|0XFF|10|005"},
      {"%8.3f|%-8.1e|", {3.14159, 31.4}, "   3.142|3.1e+01 |"},
      {"%2$@ %1$@", {"world", "hello"}, "hello world"},
      {"%s and %@", {"text", Value()}, "text and (null)"},
      {"%@", {platform::DecimalNumber::value(platform::Decimal::fromString("1.25"))}, "1.25"},
      {"%.3s", {"abcdef"}, "abc"},
      {"no directives", {1, 2}, "no directives"},  // arguments left over are ignored
      {"", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TextFormat::format(c.format, c.args), c.out) << c.format;
}

TEST(TextFormat, PrintsThePlaceholderForWhatDoesNotFit) {
  struct Case {
    const char* format;
    std::vector<Value> args;
    const char* out;
  };
  // Numbers outside the directive's range are refused, not wrapped: -1 does not fit %lu, nor
  // UINT64_MAX %d. A refused directive still uses up its argument, so in the last row "x" is
  // consumed and the second %d gets 2.
  const Case cases[] = {
      {"%d items", {"three"}, "(?) items"},
      {"%d", {1.5}, "(?)"},
      {"%lu", {-1}, "(?)"},
      {"%d", {uint64_t{UINT64_MAX}}, "(?)"},
      {"%f", {"1.5"}, "(?)"},
      {"%s", {7}, "(?)"},
      {"%@ and %@", {"one"}, "one and (?)"},  // a missing argument
      {"%3$@", {"a", "b"}, "(?)"},
      {"%n|%c|%p", {1, 2, 3}, "(?)|(?)|(?)"},  // conversions that are not filled
      {"%*d|%.*f", {5, 1, 2.0}, "(?)|(?)"},    // widths from arguments are refused
      {"%5000d", {1}, "(?)"},                  // a width above the limit
      {"%.2000f", {1.0}, "(?)"},
      {"ends with %", {1}, "ends with (?)"},
      {"%d then %d", {"x", 2}, "(?) then 2"},  // the rest of the format goes on
  };
  for (const Case& c : cases) EXPECT_EQ(TextFormat::format(c.format, c.args), c.out) << c.format;
}

}  // namespace
