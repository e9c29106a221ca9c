#pragma once
// Decimal: the platform's decimal numbers, as exact base-10 values.
//
// A decimal is a sign, up to 38 significant digits and a power of ten from -128 to 127, or
// the not-a-number value. Texts are read and written with "." as the separator whatever
// the user's locale. Arithmetic never raises: a result too large for the exponent range is
// not-a-number, one too small loses its last digits (down to zero).
//
//   Decimal d = Decimal::fromString("1.2341");
//   d.rounded({Decimal::RoundingMode::Up, 2}).stringValue();   // "1.24"
//
// A Value carries a decimal as a DecimalNumber object (its description is the decimal's
// text, so it binds to SQL as that text).
//
// Thread safety: Decimal is an immutable value; DecimalNumber is immutable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Class.h"
#include "platform/Export.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace platform {

class QPLAT_API Decimal {
 public:
  static constexpr int kMaxDigits = 38;
  static constexpr int kMinExponent = -128;
  static constexpr int kMaxExponent = 127;

  // The platform's rounding modes, by their numbers; only rounding up is needed here.
  enum class RoundingMode : int { Up = 2 };  // towards positive infinity when digits are dropped
  // How `rounded` drops digits: the mode and the number of fraction digits kept (a negative
  // scale rounds to tens, hundreds, ...).
  struct Rounding {
    RoundingMode mode = RoundingMode::Up;
    int16_t scale = 0;
  };

  Decimal() = default;  // zero
  static Decimal notANumber();
  static Decimal fromInteger(int64_t value);
  static Decimal fromUnsigned(uint64_t value);
  // A double by its shortest text that reads back to it (so 1.1 is exactly 1.1);
  // not-a-number for NaN and the infinities.
  static Decimal fromDouble(double value);
  // The decimal number at the start of `text` (after white space): an optional sign,
  // digits with at most one ".", and an optional exponent ("e" or "E", optional sign,
  // digits). Not-a-number when no digit starts the text. Characters after the number are
  // not read.
  static Decimal fromString(std::string_view text);
  // The decimal of a number Value (BOOL and integers exactly, doubles as fromDouble) or of
  // a DecimalNumber object; nullopt for any other kind.
  static std::optional<Decimal> fromValue(const Value& value);

  bool isNaN() const { return nan_; }
  bool isZero() const { return !nan_ && digits_.empty(); }
  bool isNegative() const { return negative_; }

  // This value with the digits beyond `rounding.scale` fraction digits dropped by the mode.
  // A value with no more fraction digits, and not-a-number, are answered unchanged.
  Decimal rounded(const Rounding& rounding) const;

  // The nearest double (NaN for not-a-number).
  double doubleValue() const;
  // Plain notation with "." ("-1.23", "1200", "0.005"); "NaN" for not-a-number.
  std::string stringValue() const;

  // Equal values are equal however they were written (1.50 == 1.5); not-a-number equals
  // itself.
  bool operator==(const Decimal& other) const = default;

 private:
  // Strips leading and trailing zeros, keeps the digit and exponent limits.
  void normalize();

  std::string digits_;  // significant digits, no leading or trailing "0"; empty for zero
  int32_t exponent_ = 0;
  bool negative_ = false;
  bool nan_ = false;
};

// A decimal as an object, so that a Value can carry one.
class QPLAT_API DecimalNumber : public Object {
  QUILLAN_CLASS
 public:
  explicit DecimalNumber(Decimal decimal) : decimal_(std::move(decimal)) {}
  // A Value holding a new DecimalNumber of `decimal`.
  static Value value(Decimal decimal);

  const Decimal& decimal() const { return decimal_; }
  // The decimal's text.
  std::string description() const override;
  bool isEqual(const Object* other) const override;
  size_t hash() const override;

 private:
  const Decimal decimal_;
};

}  // namespace platform
