#pragma once
// WZDateParser: reads a date, a time, or a date followed by a time as a user types it into
// a date criterion ("3/14/2009", "March 2009", "2009", "10:30 PM PST"), by the orderings
// and separators of the user's language and the month names and AM/PM designators of the
// user's locale. It answers which components it found (status bits), the components, the
// designator and a time zone, and the earliest and latest instants the text can mean: the
// year 2009 alone is 1 January 2009 00:00:00 to 31 December 2009 23:59:59.
//
//   WZDateParser parser;
//   if (parser.parseTimestampString(Value("3/14/2009")) & WZDateParser::kYearFound)
//     range = {parser.lowestDate(), parser.highestDate()};
//
// The orderings and separators are the texts "acceptableDateOrderings",
// "acceptableTimeOrderings" (orderings of the letters y, m, d and h, m, s, separated by
// ";"), "dateSeperators" and "timeSeperators" (each character a separator) of the
// plug-in's string table. Instants are made in the calendar of the zone TZ names when the
// parser is made; two-digit years fall within fifty years after the year of that moment
// (Calendar::now) or fewer than fifty before it.
//
// Thread safety: none; a parser belongs to the thread that made it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/TimeZone.h"
#include "platform/Value.h"

namespace QZN {

class WZDateParser : public platform::Object {
  QUILLAN_CLASS
 public:
  // Status bits: the components found.
  static constexpr uint32_t kYearFound = 1;
  static constexpr uint32_t kMonthFound = 2;
  static constexpr uint32_t kDayFound = 4;
  static constexpr uint32_t kHourFound = 16;
  static constexpr uint32_t kMinuteFound = 32;
  static constexpr uint32_t kSecondFound = 64;
  static constexpr uint32_t kAmPmFound = 0x100;

  // A parser for the user's settings, status 0, read at this moment: the separators, the
  // month names and designators, the calendar's zone and the current year.
  WZDateParser();
  ~WZDateParser() override;

  // Range of the text. nil when no year was found (or the year is too large for the
  // calendar). With all six components the instant they name; otherwise the components
  // found, the missing ones filled with the lowest (January, day 1, 00:00:00) or the
  // highest (December, the month's last day, 23:59:59) values. Both instants are in the
  // parser's calendar; timeZone() is the zone to show them in.
  std::optional<platform::Date> highestDate() const;
  std::optional<platform::Date> lowestDate() const;
  // YES when the found components are a leading run from the year: year; year and month;
  // ... up to all six (the designator bit does not count).
  bool isDateRange() const;

  // The zone of a trailing abbreviation ("PST"), or nil.
  const platform::Ref<platform::TimeZone>& timeZone() const { return m_timeZone; }
  // 0 for the first designator (AM), 1 for the second (PM), nil when none was found.
  std::optional<int64_t> amPmIndicator() const { return m_amPmIndicator; }

  // The components found, nil for those not found; the hour is the one after the
  // designator's adjustment (10 PM is 22, 12 AM is 0).
  std::optional<int64_t> second() const { return defined(m_dateComponents.second); }
  std::optional<int64_t> minute() const { return defined(m_dateComponents.minute); }
  std::optional<int64_t> hour() const { return defined(m_dateComponents.hour); }
  std::optional<int64_t> day() const { return defined(m_dateComponents.day); }
  std::optional<int64_t> month() const { return defined(m_dateComponents.month); }
  std::optional<int64_t> year() const { return defined(m_dateComponents.year); }
  // All six, kUndefinedDateComponent for those not found.
  const platform::DateComponents& dateComponents() const { return m_dateComponents; }

  // The lowest status bit set: 1 when a year was found, 2 when the month is the largest
  // component found, ...; 0 for an empty status.
  uint32_t largestComponent() const { return m_parseStatus & (~m_parseStatus + 1); }
  // The status bits of the last parse.
  uint32_t status() const { return m_parseStatus; }
  // The text of the last parse ("" before the first).
  const std::string& parseString() const { return m_parseString; }

  // Parse `value` as a time, a date, or a date optionally followed by a time; answer the
  // status. A text is parsed as it is and a number by its text; any other value parses as
  // the empty text (status 0).
  uint32_t parseTimeString(const platform::Value& value);
  uint32_t parseDateString(const platform::Value& value);
  uint32_t parseTimestampString(const platform::Value& value);

  // The scans over the current text from the scanner's position. parseTimeStamp reads a
  // date, then a time unless the text has ended; a text that is no date is read whole as a
  // time.
  void parseTimeStamp();
  // Tries each time ordering in turn from the position; then a designator (which adjusts
  // the hour), then the rest of the text (up to "XXX", trailing white space dropped) as a
  // zone abbreviation.
  void parseTime();
  // Tries each date ordering in turn from the position; when none fits the position is
  // restored.
  void parseDate();
  // The index of the designator at the position (consumed), or nil (also at the end).
  std::optional<int64_t> scanForAmPmIndicator();
  // A full, else an abbreviated, month name at the position (consumed, any letter case):
  // sets the month and its bit and answers YES; NO when none matches.
  bool scanMonthName();
  // Forget the time (hour, minute, second) or the date (year, month, day) components and
  // their bits.
  void resetTimeComponents();
  void resetDateComponents();
  // Status 0, no designator, zone or components; a scanner over `text` at its start.
  void resetToParseString(std::string text);

  // Compares year, month, day, hour, minute and second in that order, skipping those
  // either side lacks; the first difference decides (-1 when this one is earlier); 0 when
  // all compared are equal or none is comparable.
  int compare(const WZDateParser& other) const;

  // "WZDateParser <address>: month/day/year hour:minute:second AM/PM: n TZ: zone".
  std::string description() const override;

 private:
  class Scanner;

  static std::optional<int64_t> defined(int64_t v) {
    return v == platform::kUndefinedDateComponent ? std::nullopt : std::optional<int64_t>(v);
  }
  // Keeps a found component and sets its status bit.
  void found(int64_t platform::DateComponents::*field, int64_t value, uint32_t bit);
  // An integer from `low` to `high` at the position, kept as a found component.
  bool scanComponent(int64_t low, int64_t high, int64_t platform::DateComponents::*field, uint32_t bit);
  // Fills the components not found with the lowest or highest values.
  std::optional<platform::Date> boundDate(bool highest) const;
  uint32_t parse(const platform::Value& value, void (WZDateParser::*scan)());
  bool scanDateOrdering(const std::u16string& ordering);
  bool scanTimeOrdering(const std::u16string& ordering);

  std::string m_parseString;
  std::unique_ptr<Scanner> m_dateScanner;
  uint32_t m_parseStatus = 0;
  platform::DateComponents m_dateComponents;
  std::optional<int64_t> m_amPmIndicator;
  platform::Ref<platform::TimeZone> m_timeZone;
  platform::Calendar m_gregorianCal;
  std::vector<std::u16string> m_monthNames;
  std::vector<std::u16string> m_monthAbbrNames;
  std::vector<std::u16string> m_amPmNames;
  std::u32string m_dateSeperatorCharSet;
  std::u32string m_timeSeperatorCharSet;
  int64_t m_currentYear = 0;
  int64_t m_currentCentury = 0;
};

}  // namespace QZN
