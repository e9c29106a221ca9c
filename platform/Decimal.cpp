/*
 * Builds, rounds and prints decimal numbers held as a sign, a string of digits and a power of ten,
 * so 12.5 is the digits 125 with exponent -1. Parsed and integer input passes through normalize,
 * which leaves one form for each value: no zeros at either end, and zero as empty digits without a
 * sign. Rounding, printing and hashing count on that form. DecimalNumber wraps a decimal as an
 * object so that a Value can carry it.
 */
#include "platform/Decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

namespace platform {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Adds one to a text of decimal digits.
void incrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  // Reached only when no digit could absorb the carry: "999" has become "000" and now turns into
  // "1000".
  digits.insert(digits.begin(), '1');
}

}  // namespace

Decimal Decimal::notANumber() {
  Decimal d;
  d.nan_ = true;
  return d;
}

Decimal Decimal::fromInteger(int64_t value) {
  // The magnitude is taken in unsigned arithmetic because negating the lowest int64_t would
  // overflow.
  Decimal d = fromUnsigned(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
  d.negative_ = value < 0;
  return d;
}

Decimal Decimal::fromUnsigned(uint64_t value) {
  Decimal d;
  d.digits_ = std::to_string(value);
  d.normalize();
  return d;
}

Decimal Decimal::fromDouble(double value) {
  if (!std::isfinite(value)) return notANumber();
  // Value's text of a double is the shortest that reads back to it.
  return fromString(Value(value).stringValue());
}

Decimal Decimal::fromString(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  Decimal d;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative_ = text[i++] == '-';
  bool sawDigit = false;
  bool sawPoint = false;
  // Counts the places by which the gathered digits must shift: "12.50" gives 1250 with -2, which
  // normalize turns into 125 with -1.
  int64_t exponent = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !sawPoint) {
      sawPoint = true;
    } else if (isDigit(c)) {
      sawDigit = true;
      if (d.digits_.empty() && c == '0') {
        if (sawPoint) --exponent;  // a leading zero after the point only shifts the value
      } else if (d.digits_.size() < static_cast<size_t>(kMaxDigits)) {
        d.digits_ += c;
        if (sawPoint) --exponent;
      } else if (!sawPoint) {
        ++exponent;  // a digit beyond the limit, before the point, still counts as a place
      }
    } else {
      // Reading stops at the first other character, a second point included, so "12abc" is 12.
      break;
    }
  }
  if (!sawDigit) return notANumber();
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool negativeExponent = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
    // An e without digits after it is ignored, so "5e" reads as 5.
    if (j < text.size() && isDigit(text[j])) {
      int64_t e = 0;
      // The cap keeps a long run of exponent digits from overflowing.
      for (; j < text.size() && isDigit(text[j]); ++j) e = std::min<int64_t>(e * 10 + (text[j] - '0'), 1'000'000);
      exponent += negativeExponent ? -e : e;
    }
  }
  // Clamped to fit 32 bits with room for normalize to adjust it; normalize then applies the real
  // range.
  d.exponent_ = static_cast<int32_t>(std::clamp<int64_t>(exponent, -2'000'000, 2'000'000));
  d.normalize();
  return d;
}

std::optional<Decimal> Decimal::fromValue(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Bool:
      return fromInteger(value.boolValue() ? 1 : 0);
    case Value::Kind::Int:
      return fromInteger(value.longLongValue());
    case Value::Kind::UInt:
      return fromUnsigned(value.unsignedLongLongValue());
    case Value::Kind::Double:
      return fromDouble(value.doubleValue());
    case Value::Kind::Object:
      if (auto number = value.objectAs<DecimalNumber>()) return number->decimal();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void Decimal::normalize() {
  if (nan_) {
    digits_.clear();
    exponent_ = 0;
    negative_ = false;
    return;
  }
  size_t lead = digits_.find_first_not_of('0');
  digits_.erase(0, lead == std::string::npos ? digits_.size() : lead);
  size_t last = digits_.find_last_not_of('0');
  if (last != std::string::npos) {
    // Each trailing zero removed adds one to the exponent, so 1200 becomes 12 with exponent 2.
    exponent_ += static_cast<int32_t>(digits_.size() - last - 1);
    digits_.erase(last + 1);
  }
  if (exponent_ < kMinExponent) {
    // Too small for the range: the last digits go (rounding towards zero).
    size_t drop = static_cast<size_t>(kMinExponent - exponent_);
    // Dropping at least as many digits as there are leaves none, and the value becomes zero below.
    digits_.erase(digits_.size() - std::min(drop, digits_.size()));
    exponent_ = kMinExponent;
    if (!digits_.empty()) {
      // The cut can expose new trailing zeros: 1005 without its last digit is 100, stored as 1
      // with the exponent raised by 2.
      last = digits_.find_last_not_of('0');
      exponent_ += static_cast<int32_t>(digits_.size() - last - 1);
      digits_.erase(last + 1);
    }
  }
  if (digits_.empty()) {
    exponent_ = 0;
    negative_ = false;
    return;
  }
  // Tested last, because removing trailing zeros may have raised the exponent.
  if (exponent_ > kMaxExponent) *this = notANumber();
}

// Rounds towards positive infinity at the given scale. With scale 2, 1.234 loses one digit and 123
// steps up to 124, giving 1.24, while -1.234 gives -1.23.
Decimal Decimal::rounded(const Rounding& rounding) const {
  const int32_t target = -int32_t{rounding.scale};
  if (nan_ || digits_.empty() || exponent_ >= target) return *this;
  const size_t drop = static_cast<size_t>(target - exponent_);
  Decimal r;
  r.negative_ = negative_;
  r.exponent_ = target;
  // The dropped digits are never all zero (the digits end with a non-zero one), so rounding
  // up moves a positive value to the next step and leaves a negative one truncated.
  r.digits_ = drop >= digits_.size() ? std::string() : digits_.substr(0, digits_.size() - drop);
  if (!negative_) {
    // All digits were dropped, yet a positive value still goes up one step: 0.001 at scale 2
    // becomes 0.01.
    if (r.digits_.empty()) r.digits_ = "0";
    incrementDigits(r.digits_);
  }
  r.normalize();
  return r;
}

double Decimal::doubleValue() const {
  if (nan_) return std::numeric_limits<double>::quiet_NaN();
  if (digits_.empty()) return 0.0;
  std::string text = (negative_ ? "-" : "") + digits_ + "e" + std::to_string(exponent_);
  double d = 0.0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  (void)ptr;
  // from_chars reports overflow and underflow by the same code and leaves d unchanged, so the sign
  // of the exponent decides between infinity and zero.
  if (ec == std::errc::result_out_of_range) return exponent_ > 0 ? (negative_ ? -HUGE_VAL : HUGE_VAL) : 0.0;
  return d;
}

std::string Decimal::stringValue() const {
  if (nan_) return "NaN";
  if (digits_.empty()) return "0";
  std::string out = negative_ ? "-" : "";
  if (exponent_ >= 0) return out + digits_ + std::string(static_cast<size_t>(exponent_), '0');
  const size_t fraction = static_cast<size_t>(-exponent_);
  // Zeros fill the gap after the point: 5 with exponent -2 gives "0.05".
  if (fraction >= digits_.size()) return out + "0." + std::string(fraction - digits_.size(), '0') + digits_;
  return out + digits_.substr(0, digits_.size() - fraction) + "." + digits_.substr(digits_.size() - fraction);
}

Value DecimalNumber::value(Decimal decimal) { return Value(makeRef<DecimalNumber>(std::move(decimal))); }

std::string DecimalNumber::description() const { return decimal_.stringValue(); }

bool DecimalNumber::isEqual(const Object* other) const {
  auto* number = dynamic_cast<const DecimalNumber*>(other);
  // The cast yields null for a null pointer or an object of another class, and both compare
  // unequal.
  return number && number->decimal_ == decimal_;
}

// Equal decimals share one normalized form and so one text, which keeps the hash in step with
// isEqual.
size_t DecimalNumber::hash() const { return std::hash<std::string>()(decimal_.stringValue()); }

// Without a factory, create() on this class answers null; instances come from value() or makeRef.
QUILLAN_DEFINE_CLASS(DecimalNumber, Object, nullptr, nullptr)

}  // namespace platform
