#pragma once
// Calendar: the Gregorian calendar in one time zone, turning instants into year, month,
// day, hour, minute and second and back; the length of a month; the user's month names and
// AM/PM designators; and the clock that says what "now" is.
//
// Making a date from components is lenient, as the platform's calendar is: a component
// beyond its range carries into the next larger one (31 February 2009 is 3 March 2009,
// month 13 is January of the next year, hour 24 the next day's midnight). Years are
// astronomical (0 is 1 BC); before 15 October 1582 the calendar counts Julian years.
//
//   Calendar calendar(TimeZone::named("Europe/Paris"));
//   DateComponents c = calendar.componentsFromDate(Date::now());
//   c.day += 1;
//   std::optional<Date> tomorrow = calendar.dateFromComponents(c);
//
// The month names and designators come from the user's time locale (LC_ALL, LC_TIME, LANG;
// see Locale) unless a replacement was installed; the clock is Date::now unless replaced.
// Both replacements serve tests and hosts that pin them.
//
// Thread safety: a Calendar is immutable; every member, also the static ones, may be
// called from any thread.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Date.h"
#include "platform/Export.h"
#include "platform/Locale.h"
#include "platform/Object.h"
#include "platform/TimeZone.h"

namespace platform {

// The value of a component that is not given, as the platform marks one.
inline constexpr int64_t kUndefinedDateComponent = std::numeric_limits<int64_t>::max();

// Year, month (1 to 12), day (1 to 31), hour (0 to 23), minute and second (0 to 59), each
// kUndefinedDateComponent when absent. Made into a date, components may lie out of range.
struct DateComponents {
  int64_t year = kUndefinedDateComponent;
  int64_t month = kUndefinedDateComponent;
  int64_t day = kUndefinedDateComponent;
  int64_t hour = kUndefinedDateComponent;
  int64_t minute = kUndefinedDateComponent;
  int64_t second = kUndefinedDateComponent;
  friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

// The names a locale gives the months and the halves of the day.
struct DateSymbols {
  std::vector<std::string> monthNames;       // twelve full names, January first
  std::vector<std::string> shortMonthNames;  // twelve abbreviated names, January first
  std::vector<std::string> amPmSymbols;      // two designators, AM first
  friend bool operator==(const DateSymbols&, const DateSymbols&) = default;
};

class QPLAT_API Calendar {
 public:
  using Clock = std::function<Date()>;

  // The calendar in `zone`; nil means the zone TZ names when the calendar is made (the
  // system's zone when TZ is unset, GMT when neither names a known zone).
  explicit Calendar(Ref<TimeZone> zone = nullptr);
  Calendar(const Calendar& other);
  Calendar& operator=(const Calendar& other);
  ~Calendar();

  const Ref<TimeZone>& timeZone() const { return zone_; }

  // The components of `date` in this calendar's zone (the second rounded down).
  DateComponents componentsFromDate(Date date) const;
  // The instant of `components` in this calendar's zone, lenient as described above; an
  // undefined component counts as its lowest value (year 1, month and day 1, the rest 0).
  // nullopt when a component is too large for the calendar (a year beyond a million, a
  // month beyond twelve million, or another component beyond a thousand million away).
  std::optional<Date> dateFromComponents(const DateComponents& components) const;
  // The number of days of `month` in `year` (a month out of range carries into the year
  // as above); 0 when the year is beyond the calendar or either is undefined.
  int daysInMonth(int64_t year, int64_t month) const;

  // Reads a date written by a format of %Y (four digits), %m, %d, %H, %I, %M,
  // %S (one or two digits), %p (a designator of userSymbols(), without regard to case) and
  // literal characters, in this calendar's zone; the whole text must match (no trailing
  // text) and each component lie in its range. nullopt otherwise, and for another directive.
  std::optional<Date> dateFromStringWithFormat(std::string_view text, std::string_view format) const;
  // Writes the date's components in this calendar's zone by such a format (numbers with
  // their leading zeros, %p the user's designator); a directive of another kind is copied.
  std::string stringFromDateWithFormat(Date date, std::string_view format) const;

  // The names of a locale.
  static DateSymbols symbolsForLocale(const Locale& locale);
  // The replacement installed, else the names of the user's time locale.
  static DateSymbols userSymbols();
  // Installs `symbols` in place of the user's (nullopt restores the locale's); answers the
  // previous replacement.
  static std::optional<DateSymbols> setUserSymbols(std::optional<DateSymbols> symbols);

  // The current instant by the clock.
  static Date now();
  // Installs a clock (an empty function restores Date::now); answers the previous one.
  static Clock setClock(Clock clock);

 private:
  struct Impl;
  Ref<TimeZone> zone_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
