/*
 * Checks how decimals are read from text, doubles, integers and generic values, how they round,
 * and how they compare. Tables of inputs are compared through `stringValue()`, so one check covers
 * both the stored value and its printed form, which has no spare zeros. Input that can't be held
 * as a number comes back as NaN, and rounding a NaN gives NaN again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/Decimal.h"

using platform::Date;
using platform::Decimal;
using platform::DecimalNumber;
using platform::Value;

namespace {

TEST(Decimal, ReadsTextsWithThePointOnly) {
  struct Case {
    const char* text;
    const char* value;
  };
  // The two longest inputs are cut, not rounded: the 42-digit one has 9 as its 39th digit, yet its
  // 38th stays 8, and four zeros hold the places of the dropped 9012.
  const Case cases[] = {
      {"1.2341", "1.2341"},
      {"  -0.50", "-0.5"},
      {"+7", "7"},
      {".5", "0.5"},
      {"5.", "5"},
      {"007.0100", "7.01"},
      {"1e3", "1000"},
      {"1.5E-2", "0.015"},
      {"2e", "2"},       // an exponent without digits is not read
      {"12abc", "12"},   // the number at the start
      {"1,5", "1"},      // "," is no separator, whatever the locale
      {"1.2.3", "1.2"},  // a second point ends the number
      {"-0", "0"},
      {"0.000", "0"},
      {"abc", "NaN"},
      {"", "NaN"},
      {"-", "NaN"},
      {".", "NaN"},
      {"e5", "NaN"},
      {"1e200", "NaN"},  // beyond the exponent range
      {"1e-200", "0"},   // below it: the digits go
      // 38 significant digits are kept, the rest dropped (the places still count).
      {"123456789012345678901234567890123456789012", "123456789012345678901234567890123456780000"},
      {"0.12345678901234567890123456789012345678999", "0.12345678901234567890123456789012345678"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decimal::fromString(c.text).stringValue(), c.value) << c.text;
}

TEST(Decimal, DoublesByTheirShortestText) {
  struct Case {
    double value;
    const char* text;
  };
  // 0.1 + 0.2 needs 17 digits to name its double, so its text shows the error of binary addition.
  // Large and small values are written out without an exponent.
  const Case cases[] = {
      {1.1, "1.1"},
      {35.1, "35.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.5, "-2.5"},
      {1e21, "1000000000000000000000"},
      {5e-7, "0.0000005"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decimal::fromDouble(c.value).stringValue(), c.text) << c.value;
  EXPECT_TRUE(Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()).isNaN());
  EXPECT_TRUE(Decimal::fromDouble(std::numeric_limits<double>::infinity()).isNaN());
  EXPECT_TRUE(Decimal::fromDouble(1e300).isNaN());  // beyond the exponent range
}

TEST(Decimal, RoundsUpAtAScale) {
  struct Case {
    const char* value;
    int16_t scale;
    const char* rounded;
  };
  // Up means toward positive infinity, not away from zero: -1.2359 becomes -1.23. A negative scale
  // rounds left of the point, so 1234 at -2 is 12.34 hundreds and gives 1300.
  const Case cases[] = {
      {"1.2341", 2, "1.24"},
      {"-1.2359", 2, "-1.23"},
      {"2.5", 0, "3"},
      {"-2.5", 0, "-2"},
      {"1.1", 2, "1.1"},
      {"42", 0, "42"},
      {"0.001", 2, "0.01"},
      {"-0.001", 2, "0"},
      {"9.999", 2, "10"},
      {"1234", -2, "1300"},
      {"-1234", -2, "-1200"},
      {"0", 3, "0"},
      {"0.000000123456789", 8, "0.00000013"},
      {"5", -200, "NaN"},
      {"NaN", 2, "NaN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Decimal::fromString(c.value).rounded({Decimal::RoundingMode::Up, c.scale}).stringValue(), c.rounded)
        << c.value << " at " << c.scale;
}

TEST(Decimal, EqualValuesAndTheirObjects) {
  EXPECT_EQ(Decimal::fromString("1.50"), Decimal::fromString("1.5"));
  EXPECT_EQ(Decimal::fromString("100"), Decimal::fromInteger(100));
  // NaN equals itself here, unlike a double's NaN.
  EXPECT_EQ(Decimal::fromString("abc"), Decimal::notANumber());
  EXPECT_NE(Decimal::fromString("-1"), Decimal::fromString("1"));
  EXPECT_DOUBLE_EQ(Decimal::fromString("-1.24").doubleValue(), -1.24);
  EXPECT_TRUE(std::isnan(Decimal::notANumber().doubleValue()));
  // The magnitude, 2^63, doesn't fit an int64_t, so negating the input as an int64_t would
  // overflow.
  EXPECT_EQ(Decimal::fromInteger(INT64_MIN).stringValue(), "-9223372036854775808");
  EXPECT_EQ(Decimal::fromUnsigned(UINT64_MAX).stringValue(), "18446744073709551615");

  Value a = DecimalNumber::value(Decimal::fromString("1.5"));
  Value b = DecimalNumber::value(Decimal::fromString("1.50"));
  EXPECT_EQ(a, b);
  // Equal values need equal hashes, or 1.5 and 1.50 would be two keys in a hashed collection.
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(a.description(), "1.5");  // binds to SQL as this text

  struct Case {
    Value value;
    std::optional<std::string> decimal;
  };
  // A text gives no decimal even when it reads as a number, while true counts as 1.
  const Case cases[] = {
      {Value(true), "1"},
      {Value(-3), "-3"},
      {Value(uint64_t{7}), "7"},
      {Value(0.25), "0.25"},
      {a, "1.5"},
      {Value("2.5"), std::nullopt},
      {Value(Date(0)), std::nullopt},
      {Value(), std::nullopt},
      {Value::null(), std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Decimal> d = Decimal::fromValue(c.value);
    EXPECT_EQ(d ? std::optional<std::string>(d->stringValue()) : std::nullopt, c.decimal) << c.value.description();
  }
}

}  // namespace
