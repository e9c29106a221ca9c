#include "platform/Calendar.h"

#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

// Components farther from zero than these are refused before they reach ICU, whose
// field arithmetic is 32-bit.
constexpr int64_t kYearLimit = 1'000'000;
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
  for (int32_t i = 0; names && i < count; ++i) out.push_back(toUtf8(names[i]));
  return out;
}

// The zone TZ names now (ICU reads it afresh on each detection), else GMT.
Ref<TimeZone> zoneFromEnvironment() {
  std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
  Ref<TimeZone> zone;
  if (host) {
    icu::UnicodeString id;
    host->getID(id);
    zone = TimeZone::named(toUtf8(id));
  }
  return zone ? zone : TimeZone::named("GMT");
}

struct Overrides {
  std::mutex mutex;
  std::optional<DateSymbols> symbols;
  Calendar::Clock clock;
};

Overrides& overrides() {
  static Overrides* o = new Overrides;
  return *o;
}

bool within(int64_t value, int64_t limit) { return value >= -limit && value <= limit; }

}  // namespace

struct Calendar::Impl {
  // Only ever cloned: each call works on its own copy, so the calendar is shared freely.
  std::unique_ptr<icu::Calendar> prototype;

  std::unique_ptr<icu::Calendar> fresh() const {
    std::unique_ptr<icu::Calendar> c(prototype ? prototype->clone() : nullptr);
    if (c) c->clear();
    return c;
  }
};

Calendar::Calendar(Ref<TimeZone> zone) : zone_(zone ? std::move(zone) : zoneFromEnvironment()), impl_(new Impl) {
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone* icuZone = icu::TimeZone::createTimeZone(fromUtf8(zone_ ? zone_->name() : "GMT"));
  auto gregorian = std::make_unique<icu::GregorianCalendar>(icuZone, icu::Locale::getRoot(), status);
  if (U_FAILURE(status)) return;
  gregorian->setLenient(true);
  impl_->prototype = std::move(gregorian);
}

Calendar::Calendar(const Calendar& other) : zone_(other.zone_), impl_(new Impl) {
  if (other.impl_->prototype) impl_->prototype.reset(other.impl_->prototype->clone());
}

Calendar& Calendar::operator=(const Calendar& other) {
  if (this != &other) {
    zone_ = other.zone_;
    impl_->prototype.reset(other.impl_->prototype ? other.impl_->prototype->clone() : nullptr);
  }
  return *this;
}

Calendar::~Calendar() = default;

DateComponents Calendar::componentsFromDate(Date date) const {
  DateComponents out;
  std::unique_ptr<icu::Calendar> c = impl_->fresh();
  double millis = std::floor(date.timeIntervalSince1970()) * 1000.0;
  if (!c || !std::isfinite(millis)) return out;
  UErrorCode status = U_ZERO_ERROR;
  c->setTime(millis, status);
  DateComponents got;
  got.year = c->get(UCAL_EXTENDED_YEAR, status);
  got.month = c->get(UCAL_MONTH, status) + 1;
  got.day = c->get(UCAL_DATE, status);
  got.hour = c->get(UCAL_HOUR_OF_DAY, status);
  got.minute = c->get(UCAL_MINUTE, status);
  got.second = c->get(UCAL_SECOND, status);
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
  c->set(UCAL_DATE, 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t days = c->getActualMaximum(UCAL_DATE, status);
  return U_SUCCESS(status) ? days : 0;
}

DateSymbols Calendar::symbolsForLocale(const Locale& locale) {
  DateSymbols out;
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale(locale.identifier().c_str()), status);
  if (U_FAILURE(status)) return out;
  int32_t count = 0;
  const icu::UnicodeString* names =
      symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  out.monthNames = toUtf8(names, count);
  names = symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
  out.shortMonthNames = toUtf8(names, count);
  names = symbols.getAmPmStrings(count);
  out.amPmSymbols = toUtf8(names, count);
  return out;
}

DateSymbols Calendar::userSymbols() {
  {
    std::lock_guard lock(overrides().mutex);
    if (overrides().symbols) return *overrides().symbols;
  }
  return symbolsForLocale(Locale::current(Locale::Category::Time));
}

std::optional<DateSymbols> Calendar::setUserSymbols(std::optional<DateSymbols> symbols) {
  std::lock_guard lock(overrides().mutex);
  std::swap(overrides().symbols, symbols);
  return symbols;
}

Date Calendar::now() {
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
