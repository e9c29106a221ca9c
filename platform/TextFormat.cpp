/*
 * Expands a printf-like format against a span of Values without calling printf. The format loop
 * copies literal text, parses each directive into a Directive and passes it with its chosen
 * argument to render, which picks a formatter by the conversion letter and refuses an argument of
 * the wrong kind. The formatters build sign, prefix and digits, then hand the body to pad for the
 * width. A refusal comes back as nullopt and becomes the placeholder, so one bad directive does
 * not stop the rest.
 */
#include "platform/TextFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace platform {

namespace {

// Bounds width and precision alike, and through the precision the stack buffer in floating.
constexpr int kMaxWidth = 1024;

struct Directive {
  bool leftAlign = false, plus = false, space = false, zero = false, alternate = false;
  int width = 0;
  int precision = -1;  // none
  char conversion = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at `i` (at most a few more than kMaxWidth allows); -1 when above the limit.
int readNumber(std::string_view f, size_t& i) {
  // Once n passes the limit it stops growing while the remaining digits are still consumed, so a
  // long number cannot overflow: 12345 stops at 1234 and answers -1. No digits at all answer 0, so
  // "%.f" has precision 0.
  int n = 0;
  while (i < f.size() && isDigit(f[i])) {
    if (n <= kMaxWidth) n = n * 10 + (f[i] - '0');
    ++i;
  }
  return n > kMaxWidth ? -1 : n;
}

// Pads `body` (its sign, if any, first) to the directive's width.
std::string pad(const Directive& d, std::string body, bool numeric) {
  // The width counts bytes, and a longer body is never cut.
  if (static_cast<int>(body.size()) >= d.width) return body;
  size_t fill = static_cast<size_t>(d.width) - body.size();
  if (d.leftAlign) return body + std::string(fill, ' ');
  if (d.zero && numeric) {
    // Zeros go after the sign or the 0x prefix: "%#08x" of 31 turns 0x1f into 0x00001f. Left
    // alignment was handled above, so '-' wins over '0'.
    size_t at = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    if (body.size() > at + 1 && body[at] == '0' && (body[at + 1] == 'x' || body[at + 1] == 'X')) at += 2;
    body.insert(at, fill, '0');
    return body;
  }
  return std::string(fill, ' ') + body;
}

std::string signed64(const Directive& d, int64_t v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string digits(buf, r.ptr);
  std::string sign;
  if (v < 0) {
    sign = "-";
    // Dropping the minus from the text, instead of negating v, also works for the smallest
    // int64_t, which has no positive counterpart.
    digits.erase(0, 1);
  } else if (d.plus) {
    sign = "+";
  } else if (d.space) {
    sign = " ";
  }
  // Precision is a minimum count of digits, the sign not included: "%+.3d" of 7 gives +007.
  if (d.precision >= 0 && static_cast<int>(digits.size()) < d.precision)
    digits.insert(0, static_cast<size_t>(d.precision) - digits.size(), '0');
  if (d.precision == 0 && v == 0) digits.clear();
  Directive padding = d;
  // A given precision switches zero padding off, as in C: "%08.3d" of 7 is five spaces and 007.
  padding.zero = d.zero && d.precision < 0;
  return pad(padding, sign + digits, true);
}

std::string unsigned64(const Directive& d, uint64_t v) {
  int base = d.conversion == 'o' ? 8 : (d.conversion == 'x' || d.conversion == 'X') ? 16 : 10;
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, base);
  std::string digits(buf, r.ptr);
  if (d.conversion == 'X')
    for (char& c : digits) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  if (d.precision >= 0 && static_cast<int>(digits.size()) < d.precision)
    digits.insert(0, static_cast<size_t>(d.precision) - digits.size(), '0');
  if (d.precision == 0 && v == 0) digits.clear();
  std::string prefix;
  if (d.alternate && v != 0) prefix = base == 16 ? (d.conversion == 'X' ? "0X" : "0x") : base == 8 ? "0" : "";
  // Precision may already have put a zero in front, and octal needs just one: "%#.3o" of 8 is 010,
  // not 0010.
  if (base == 8 && !prefix.empty() && !digits.empty() && digits[0] == '0') prefix.clear();
  Directive padding = d;
  padding.zero = d.zero && d.precision < 0;
  return pad(padding, prefix + digits, true);
}

std::string floating(const Directive& d, double v) {
  const char c = d.conversion;
  const bool upper = c == 'F' || c == 'E' || c == 'G';
  std::string body;
  if (std::isnan(v) || std::isinf(v)) {
    body = std::isnan(v) ? "nan" : "inf";
    if (upper) body = std::isnan(v) ? "NAN" : "INF";
    Directive padding = d;
    // Zeros in front of inf or nan would not read as a number, so these are padded with spaces.
    padding.zero = false;
    std::string sign = std::signbit(v) ? "-" : d.plus ? "+" : d.space ? " " : "";
    return pad(padding, sign + body, false);
  }
  const int precision = d.precision < 0 ? 6 : d.precision;
  const std::chars_format form = (c == 'f' || c == 'F')   ? std::chars_format::fixed
                                 : (c == 'e' || c == 'E') ? std::chars_format::scientific
                                                          : std::chars_format::general;
  // Fixed notation of a large double needs up to 309 digits before the point.
  char buf[kMaxWidth + 400];
  // The sign is added later from signbit, so negative zero keeps its minus. With precision at most
  // 1024, the longest fixed text is 309 + 1 + 1024 = 1334 characters, which fits the 1424 of buf.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), form, precision);
  if (r.ec != std::errc()) return TextFormat::kPlaceholder;
  body.assign(buf, r.ptr);
  if (d.alternate && precision == 0 && body.find('.') == std::string::npos && form != std::chars_format::general) {
    // The forced point belongs before the exponent: "%#.0e" of 5 becomes 5.e+00.
    size_t e = body.find('e');
    body.insert(e == std::string::npos ? body.size() : e, ".");
  }
  if (upper)
    for (char& ch : body) ch = static_cast<char>(ch == 'e' ? 'E' : ch);
  std::string sign = std::signbit(v) ? "-" : d.plus ? "+" : d.space ? " " : "";
  return pad(d, sign + body, true);
}

// The text of one directive with its argument; nullopt when they do not fit.
std::optional<std::string> render(const Directive& d, const Value* arg) {
  if (!arg) return std::nullopt;
  const Value& v = *arg;
  switch (d.conversion) {
    case '@':
      return pad(d, v.description(), false);
    case 's':
      if (!v.isText()) return std::nullopt;
      // Precision is a maximum here, counted in bytes: "%.2s" of "three" prints "th".
      return pad(d, d.precision >= 0 ? v.text().substr(0, static_cast<size_t>(d.precision)) : v.text(), false);
    case 'd':
    case 'i':
      if (v.isBool() || v.kind() == Value::Kind::Int) return signed64(d, v.longLongValue());
      // An unsigned value beyond the signed maximum is refused, since it has no int64_t form.
      if (v.kind() == Value::Kind::UInt && v.unsignedLongLongValue() <= uint64_t{std::numeric_limits<int64_t>::max()})
        return signed64(d, v.longLongValue());
      return std::nullopt;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      if (v.isBool() || v.kind() == Value::Kind::UInt) return unsigned64(d, v.unsignedLongLongValue());
      if (v.kind() == Value::Kind::Int && v.longLongValue() >= 0) return unsigned64(d, v.unsignedLongLongValue());
      return std::nullopt;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      if (!v.isNumber()) return std::nullopt;
      return floating(d, v.doubleValue());
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string TextFormat::format(std::string_view f, std::span<const Value> args) {
  std::string out;
  out.reserve(f.size());
  size_t next = 0;  // the argument of the next directive without a position
  size_t i = 0;
  while (i < f.size()) {
    size_t percent = f.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(f.substr(i));
      break;
    }
    out.append(f.substr(i, percent - i));
    i = percent + 1;
    if (i < f.size() && f[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Directive d;
    bool valid = true;
    // A position "n$" looks like a width until the "$".
    std::optional<size_t> position;
    size_t start = i;
    // A leading 0 is a flag, so it cannot start a position.
    if (i < f.size() && isDigit(f[i]) && f[i] != '0') {
      int n = readNumber(f, i);
      if (i < f.size() && f[i] == '$' && n > 0) {
        position = static_cast<size_t>(n - 1);
        ++i;
      } else {
        // No "$" followed, so the digits are given back: in "%12d" the 12 is read again below as
        // the width.
        i = start;
      }
    }
    for (; i < f.size(); ++i) {
      char c = f[i];
      bool* flag = c == '-'   ? &d.leftAlign
                   : c == '+' ? &d.plus
                   : c == ' ' ? &d.space
                   : c == '0' ? &d.zero
                   : c == '#' ? &d.alternate
                              : nullptr;
      if (!flag) break;
      *flag = true;
    }
    // A width or a precision: digits up to the limit; one taken from an argument ("*") is
    // refused.
    auto readCount = [&](int& count) {
      if (i < f.size() && f[i] == '*') {
        valid = false;
        ++i;
        return;
      }
      count = readNumber(f, i);
      if (count < 0) valid = false;
    };
    readCount(d.width);
    if (i < f.size() && f[i] == '.') {
      ++i;
      readCount(d.precision);
    }
    while (i < f.size() &&
           (f[i] == 'h' || f[i] == 'l' || f[i] == 'q' || f[i] == 'z' || f[i] == 't' || f[i] == 'j' || f[i] == 'L'))
      ++i;
    // When the format ends inside a directive, conversion stays 0 and render refuses it: "100%"
    // prints "100(?)".
    if (i < f.size()) d.conversion = f[i++];
    // A refused directive still uses up its argument, which keeps the later ones aligned: in "%*d
    // %d" the second directive reads the second argument.
    const size_t index = position ? *position : next++;
    const Value* arg = index < args.size() ? &args[index] : nullptr;
    std::optional<std::string> text = valid ? render(d, arg) : std::nullopt;
    out += text ? *text : kPlaceholder;
  }
  return out;
}

}  // namespace platform
