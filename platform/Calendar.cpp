/*
 * Converts between instants and calendar fields through ICU, and reads and writes dates by percent
 * formats. A conversion clones the calendar's prototype, fills or reads the clone and drops it.
 * Writing text starts from componentsFromDate; reading text collects components, checks the day
 * against daysInMonth and ends in dateFromComponents. The replaceable symbols and clock sit in one
 * process-wide record behind a mutex, so a change there affects every Calendar at once.
 */
#include "platform/Calendar.h"

#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

// Components farther from zero than these are refused before they reach ICU, whose
// field arithmetic is 32-bit.
constexpr int64_t kYearLimit = 1'000'000;
// Gives months the same span as years: 12 * 1000000 is 12000000, which fits 32 bits, so the later
// casts lose nothing.
constexpr int64_t kMonthLimit = 12 * kYearLimit;
constexpr int64_t kOtherLimit = 1'000'000'000;

std::string toUtf8(const icu::UnicodeString& u) {
  std::string out;
  return u.toUTF8String(out);
}

icu::UnicodeString fromUtf8(const std::string& s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::vector<std::string> toUtf8(const icu::UnicodeString* names, int32_t count) {
  std::vector<std::string> out;
  // A null array gives an empty list, whatever the count says.
  for (int32_t i = 0; names && i < count; ++i) out.push_back(toUtf8(names[i]));
  return out;
}

// The zone TZ names now (ICU reads it afresh on each detection), else GMT.
Ref<TimeZone> zoneFromEnvironment() {
  // ICU hands over ownership of the detected zone, hence the unique_ptr.
  std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
  Ref<TimeZone> zone;
  if (host) {
    icu::UnicodeString id;
    host->getID(id);
    zone = TimeZone::named(toUtf8(id));
  }
  // A null zone means that detection gave nothing or that named() had no zone for the id.
  return zone ? zone : TimeZone::named("GMT");
}

struct Overrides {
  std::mutex mutex;
  std::optional<DateSymbols> symbols;
  Calendar::Clock clock;
};

// Allocated once and never freed, so calls made while the process exits still find a live mutex.
Overrides& overrides() {
  static Overrides* o = new Overrides;
  return *o;
}

bool within(int64_t value, int64_t limit) { return value >= -limit && value <= limit; }

}  // namespace

struct Calendar::Impl {
  // Only ever cloned: each call works on its own copy, so the calendar is shared freely.
  std::unique_ptr<icu::Calendar> prototype;

  // Clears the clone because it carries the time at which the prototype was made; any field the
  // caller leaves unset, such as the milliseconds, would otherwise come from that moment. Answers
  // null when the constructor could not build a prototype, so callers must test the result.
  std::unique_ptr<icu::Calendar> fresh() const {
    std::unique_ptr<icu::Calendar> c(prototype ? prototype->clone() : nullptr);
    if (c) c->clear();
    return c;
  }
};

Calendar::Calendar(Ref<TimeZone> zone) : zone_(zone ? std::move(zone) : zoneFromEnvironment()), impl_(new Impl) {
  UErrorCode status = U_ZERO_ERROR;
  // The ICU calendar built on the next line adopts this zone, so it is not deleted here.
  icu::TimeZone* icuZone = icu::TimeZone::createTimeZone(fromUtf8(zone_ ? zone_->name() : "GMT"));
  auto gregorian = std::make_unique<icu::GregorianCalendar>(icuZone, icu::Locale::getRoot(), status);
  // The prototype then stays null: componentsFromDate answers undefined components,
  // dateFromComponents nullopt and daysInMonth 0.
  if (U_FAILURE(status)) return;
  // dateFromComponents and daysInMonth rely on ICU carrying fields that are out of range; a strict
  // calendar would report an error instead.
  gregorian->setLenient(true);
  impl_->prototype = std::move(gregorian);
}

Calendar::Calendar(const Calendar& other) : zone_(other.zone_), impl_(new Impl) {
  // A source without a prototype gives a copy without one, which fails in the same way.
  if (other.impl_->prototype) impl_->prototype.reset(other.impl_->prototype->clone());
}

Calendar& Calendar::operator=(const Calendar& other) {
  if (this != &other) {
    zone_ = other.zone_;
    // Reset even when the source has no prototype, so that one for the former zone cannot remain
    // beside the new zone_.
    impl_->prototype.reset(other.impl_->prototype ? other.impl_->prototype->clone() : nullptr);
  }
  return *this;
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
Calendar::~Calendar() = default;

DateComponents Calendar::componentsFromDate(Date date) const {
  DateComponents out;
  std::unique_ptr<icu::Calendar> c = impl_->fresh();
  // Floor, not truncation, keeps times before 1970 in the right second: -0.5 becomes -1, which is
  // 23:59:59 on 31 December 1969 in GMT.
  double millis = std::floor(date.timeIntervalSince1970()) * 1000.0;
  if (!c || !std::isfinite(millis)) return out;
  UErrorCode status = U_ZERO_ERROR;
  c->setTime(millis, status);
  DateComponents got;
  // The extended year runs through zero. ICU's plain year counts within an era and would give 1
  // for 1 BC, where this gives 0.
  got.year = c->get(UCAL_EXTENDED_YEAR, status);
  // ICU counts months from 0, so January needs the 1 added here and taken off again when a month
  // is set.
  got.month = c->get(UCAL_MONTH, status) + 1;
  got.day = c->get(UCAL_DATE, status);
  got.hour = c->get(UCAL_HOUR_OF_DAY, status);
  got.minute = c->get(UCAL_MINUTE, status);
  got.second = c->get(UCAL_SECOND, status);
  // The status keeps the first error, and the fields were gathered in a separate value, so a
  // failure never yields half-filled components.
  return U_SUCCESS(status) ? got : out;
}

std::optional<Date> Calendar::dateFromComponents(const DateComponents& in) const {
  auto value = [](int64_t v, int64_t absent) { return v == kUndefinedDateComponent ? absent : v; };
  const int64_t year = value(in.year, 1), month = value(in.month, 1), day = value(in.day, 1);
  const int64_t hour = value(in.hour, 0), minute = value(in.minute, 0), second = value(in.second, 0);
  if (!within(year, kYearLimit) || !within(month, kMonthLimit) || !within(day, kOtherLimit) ||
      !within(hour, kOtherLimit) || !within(minute, kOtherLimit) || !within(second, kOtherLimit))
    return std::nullopt;
  std::unique_ptr<icu::Calendar> c = impl_->fresh();
  if (!c) return std::nullopt;
  c->set(UCAL_EXTENDED_YEAR, static_cast<int32_t>(year));
  c->set(UCAL_MONTH, static_cast<int32_t>(month - 1));
  c->set(UCAL_DATE, static_cast<int32_t>(day));
  c->set(UCAL_HOUR_OF_DAY, static_cast<int32_t>(hour));
  c->set(UCAL_MINUTE, static_cast<int32_t>(minute));
  c->set(UCAL_SECOND, static_cast<int32_t>(second));
  UErrorCode status = U_ZERO_ERROR;
  // set only records a field; getTime resolves them together and carries where needed. Hour 25 on
  // 31 January comes out as 01:00 on 1 February.
  UDate millis = c->getTime(status);
  if (U_FAILURE(status) || !std::isfinite(millis)) return std::nullopt;
  return Date::fromUnix(millis / 1000.0);
}

int Calendar::daysInMonth(int64_t year, int64_t month) const {
  if (year == kUndefinedDateComponent || month == kUndefinedDateComponent) return 0;
  if (!within(year, kYearLimit) || !within(month, kMonthLimit)) return 0;
  std::unique_ptr<icu::Calendar> c = impl_->fresh();
  if (!c) return 0;
  c->set(UCAL_EXTENDED_YEAR, static_cast<int32_t>(year));
  c->set(UCAL_MONTH, static_cast<int32_t>(month - 1));
  // On day 1 only the month can carry into the year: month 14 of 2023 resolves to February 2024,
  // so the answer is 29.
  c->set(UCAL_DATE, 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t days = c->getActualMaximum(UCAL_DATE, status);
  return U_SUCCESS(status) ? days : 0;
}

DateSymbols Calendar::symbolsForLocale(const Locale& locale) {
  DateSymbols out;
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale(locale.identifier().c_str()), status);
  // The lists stay empty on failure, which stringFromDateWithFormat allows for when it writes %p.
  if (U_FAILURE(status)) return out;
  int32_t count = 0;
  // The array belongs to `symbols`, so the names are copied out while that object lives.
  const icu::UnicodeString* names =
      symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  out.monthNames = toUtf8(names, count);
  names = symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
  out.shortMonthNames = toUtf8(names, count);
  names = symbols.getAmPmStrings(count);
  out.amPmSymbols = toUtf8(names, count);
  return out;
}

namespace {

// Reads one to `maxDigits` digits (at least `minDigits`) at `*pos`.
std::optional<int64_t> readNumber(std::string_view text, size_t* pos, size_t minDigits, size_t maxDigits) {
  // Digits are taken greedily up to the maximum: with a maximum of 2, "123" gives 12 and leaves
  // the 3 for the next part of the format.
  size_t start = *pos, end = start;
  while (end < text.size() && end - start < maxDigits && text[end] >= '0' && text[end] <= '9') ++end;
  // *pos has not moved yet, so a failed read leaves the caller's position as it was.
  if (end - start < minDigits) return std::nullopt;
  int64_t value = 0;
  for (size_t i = start; i < end; ++i) value = value * 10 + (text[i] - '0');
  *pos = end;
  return value;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts are needed because tolower is undefined for negative char values, which the bytes of
  // a UTF-8 designator may have.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string padded(int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  // The width counts digits only and the sign goes in front, so -44 at width 4 becomes "-0044".
  if (digits.size() < static_cast<size_t>(width)) digits.insert(0, width - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

}  // namespace

std::optional<Date> Calendar::dateFromStringWithFormat(std::string_view text, std::string_view format) const {
  DateComponents c;
  // Held apart from c.hour until the whole text is read, since %p may stand before or after %I.
  std::optional<int64_t> hour12;
  std::optional<bool> pm;
  size_t pos = 0;
  for (size_t f = 0; f < format.size(); ++f) {
    if (format[f] != '%') {
      if (pos >= text.size() || text[pos] != format[f]) return std::nullopt;
      ++pos;
      continue;
    }
    // A format that ends in a lone percent sign matches nothing.
    if (++f >= format.size()) return std::nullopt;
    std::optional<int64_t> n;
    switch (format[f]) {
      case 'Y':
        if (!(n = readNumber(text, &pos, 4, 4))) return std::nullopt;
        c.year = *n;
        break;
      case 'm':
        if (!(n = readNumber(text, &pos, 1, 2)) || *n < 1 || *n > 12) return std::nullopt;
        c.month = *n;
        break;
      case 'd':
        // Only the widest range is checked here, as the month and year may follow later in the
        // text; the month's real length is tested after the loop.
        if (!(n = readNumber(text, &pos, 1, 2)) || *n < 1 || *n > 31) return std::nullopt;
        c.day = *n;
        break;
      case 'H':
        if (!(n = readNumber(text, &pos, 1, 2)) || *n > 23) return std::nullopt;
        c.hour = *n;
        break;
      case 'I':
        if (!(n = readNumber(text, &pos, 1, 2)) || *n < 1 || *n > 12) return std::nullopt;
        hour12 = *n;
        break;
      case 'M':
        if (!(n = readNumber(text, &pos, 1, 2)) || *n > 59) return std::nullopt;
        c.minute = *n;
        break;
      case 'S':
        if (!(n = readNumber(text, &pos, 1, 2)) || *n > 59) return std::nullopt;
        c.second = *n;
        break;
      case 'p': {
        std::vector<std::string> designators = userSymbols().amPmSymbols;
        bool matched = false;
        // Index 0 is the morning and index 1 the afternoon; entries after those are ignored.
        for (size_t i = 0; i < designators.size() && i < 2 && !matched; ++i) {
          const std::string& d = designators[i];
          // An empty designator is skipped because it would match at any position and consume
          // nothing. pos never passes the end of the text, so substr cannot throw.
          if (!d.empty() && equalsIgnoringAsciiCase(text.substr(pos, d.size()), d)) {
            pm = i == 1;
            pos += d.size();
            matched = true;
          }
        }
        if (!matched) return std::nullopt;
        break;
      }
      case '%':
        if (pos >= text.size() || text[pos] != '%') return std::nullopt;
        ++pos;
        break;
      default:
        return std::nullopt;
    }
  }
  if (pos != text.size()) return std::nullopt;  // trailing text
  if (hour12) c.hour = (*hour12 % 12) + (pm.value_or(false) ? 12 : 0);
  // dateFromComponents would carry an excess day into the next month, so it is refused first: 31
  // February 2009 fails because 31 is more than 28.
  if (c.year != kUndefinedDateComponent && c.month != kUndefinedDateComponent && c.day != kUndefinedDateComponent &&
      c.day > daysInMonth(c.year, c.month))
    return std::nullopt;
  return dateFromComponents(c);
}

std::string Calendar::stringFromDateWithFormat(Date date, std::string_view format) const {
  DateComponents c = componentsFromDate(date);
  std::string out;
  for (size_t f = 0; f < format.size(); ++f) {
    // A percent sign at the very end is copied as it stands, where reading by such a format fails.
    if (format[f] != '%' || f + 1 >= format.size()) {
      out += format[f];
      continue;
    }
    switch (format[++f]) {
      case 'Y':
        out += padded(c.year, 4);
        break;
      case 'm':
        out += padded(c.month, 2);
        break;
      case 'd':
        out += padded(c.day, 2);
        break;
      case 'H':
        out += padded(c.hour, 2);
        break;
      case 'I':
        // Hours 0 and 12 both leave remainder 0 and are written as 12; hour 13 becomes "01".
        out += padded(c.hour % 12 == 0 ? 12 : c.hour % 12, 2);
        break;
      case 'M':
        out += padded(c.minute, 2);
        break;
      case 'S':
        out += padded(c.second, 2);
        break;
      case 'p': {
        std::vector<std::string> designators = userSymbols().amPmSymbols;
        size_t half = c.hour >= 12 ? 1 : 0;
        // Plain AM or PM stands in when the symbols have no entry for that half of the day.
        out += half < designators.size() ? designators[half] : (half ? "PM" : "AM");
        break;
      }
      case '%':
        out += '%';
        break;
      default:
        out += '%';
        out += format[f];
    }
  }
  return out;
}

DateSymbols Calendar::userSymbols() {
  {
    // The lock covers only the copy of the replacement; the locale's names are loaded after it is
    // released.
    std::lock_guard lock(overrides().mutex);
    if (overrides().symbols) return *overrides().symbols;
  }
  return symbolsForLocale(Locale::current(Locale::Category::Time));
}

std::optional<DateSymbols> Calendar::setUserSymbols(std::optional<DateSymbols> symbols) {
  std::lock_guard lock(overrides().mutex);
  // After the swap the parameter holds the former replacement, which a caller can pass back later
  // to restore it.
  std::swap(overrides().symbols, symbols);
  return symbols;
}

Date Calendar::now() {
  // The clock is copied and then called outside the lock. The mutex is not recursive, so a clock
  // that itself called userSymbols() or setClock() would otherwise deadlock.
  Clock clock;
  {
    std::lock_guard lock(overrides().mutex);
    clock = overrides().clock;
  }
  return clock ? clock() : Date::now();
}

Calendar::Clock Calendar::setClock(Clock clock) {
  std::lock_guard lock(overrides().mutex);
  std::swap(overrides().clock, clock);
  return clock;
}

}  // namespace platform
