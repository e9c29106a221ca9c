#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ScopedEnv.h"
#include "platform/Calendar.h"
#include "platform/Locale.h"
#include "platform/TimeZone.h"

using platform::Calendar;
using platform::Date;
using platform::DateComponents;
using platform::DateSymbols;
using platform::kUndefinedDateComponent;
using platform::Locale;
using platform::Ref;
using platform::TimeZone;

namespace {

DateComponents ymdhms(int64_t y, int64_t mo, int64_t d, int64_t h = 0, int64_t mi = 0, int64_t s = 0) {
  return DateComponents{y, mo, d, h, mi, s};
}

TEST(Calendar, ComponentsBeyondTheirRangeCarryIntoTheNextLargerOne) {
  Calendar utc(TimeZone::named("UTC"));
  struct Case {
    DateComponents given;
    DateComponents expected;
  };
  const Case cases[] = {
      {ymdhms(2009, 2, 31), ymdhms(2009, 3, 3)},
      {ymdhms(2008, 2, 31), ymdhms(2008, 3, 2)},
      {ymdhms(2008, 2, 29), ymdhms(2008, 2, 29)},
      {ymdhms(2009, 13, 1), ymdhms(2010, 1, 1)},
      {ymdhms(2009, 0, 1), ymdhms(2008, 12, 1)},
      {ymdhms(2009, 1, 0), ymdhms(2008, 12, 31)},
      {ymdhms(2009, 3, 1, 24, 0, 0), ymdhms(2009, 3, 2)},
      {ymdhms(2009, 3, 1, 0, 0, -1), ymdhms(2009, 2, 28, 23, 59, 59)},
      {ymdhms(2009, 12, 31, 23, 59, 60), ymdhms(2010, 1, 1)},
  };
  for (const Case& c : cases) {
    std::optional<Date> date = utc.dateFromComponents(c.given);
    ASSERT_TRUE(date) << c.given.year << "-" << c.given.month << "-" << c.given.day;
    EXPECT_EQ(utc.componentsFromDate(*date), c.expected)
        << c.given.year << "-" << c.given.month << "-" << c.given.day << " " << c.given.hour << ":" << c.given.second;
  }
}

TEST(Calendar, InstantsDependOnTheZone) {
  const Date midnightUtc = Date::fromUnix(1236988800);  // 2009-03-14 00:00:00 GMT
  EXPECT_EQ(Calendar(TimeZone::named("UTC")).dateFromComponents(ymdhms(2009, 3, 14)), midnightUtc);
  EXPECT_EQ(Calendar(TimeZone::named("Europe/Paris")).dateFromComponents(ymdhms(2009, 3, 14)),
            midnightUtc.addingTimeInterval(-3600));
  EXPECT_EQ(Calendar(TimeZone::named("Asia/Tokyo")).componentsFromDate(midnightUtc), ymdhms(2009, 3, 14, 9, 0, 0));
  // Summer time: the same wall time in July is two hours ahead of GMT in Paris.
  EXPECT_EQ(Calendar(TimeZone::named("Europe/Paris")).dateFromComponents(ymdhms(2009, 7, 1, 2, 0, 0)),
            Date::fromUnix(1246406400));
  // A fraction of a second is dropped, also before 1970.
  EXPECT_EQ(Calendar(TimeZone::named("UTC")).componentsFromDate(Date::fromUnix(-0.5)),
            ymdhms(1969, 12, 31, 23, 59, 59));
}

TEST(Calendar, UndefinedComponentsAreTheirLowestAndHugeOnesAreRefused) {
  Calendar utc(TimeZone::named("UTC"));
  DateComponents onlyYear;
  onlyYear.year = 2009;
  EXPECT_EQ(utc.dateFromComponents(onlyYear), utc.dateFromComponents(ymdhms(2009, 1, 1)));
  EXPECT_EQ(utc.componentsFromDate(*utc.dateFromComponents(DateComponents{})), ymdhms(1, 1, 1));

  const DateComponents refused[] = {
      ymdhms(kUndefinedDateComponent - 1, 1, 1), ymdhms(-2'000'000, 1, 1),      ymdhms(2009, int64_t{1} << 40, 1),
      ymdhms(2009, 1, int64_t{1} << 40),         ymdhms(2009, 1, 1, INT64_MIN), ymdhms(2009, 1, 1, 0, 0, INT64_MIN),
  };
  for (const DateComponents& c : refused) EXPECT_FALSE(utc.dateFromComponents(c)) << c.year << " " << c.month;
}

TEST(Calendar, LengthOfAMonth) {
  Calendar utc(TimeZone::named("UTC"));
  struct Case {
    int64_t year, month;
    int days;
  };
  const Case cases[] = {
      {2008, 2, 29},
      {2009, 2, 28},
      {1900, 2, 28},
      {2000, 2, 29},
      {2009, 4, 30},
      {2009, 12, 31},
      {2008, 14, 28},  // month 14 of 2008 is February 2009
      {kUndefinedDateComponent, 2, 0},
      {2009, kUndefinedDateComponent, 0},
      {INT64_MIN, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(utc.daysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(Calendar, ANilZoneIsTheOneTzNamesWhenTheCalendarIsMade) {
  {
    ScopedEnv tz("TZ", "Asia/Tokyo");
    EXPECT_EQ(Calendar().timeZone()->name(), "Asia/Tokyo");
  }
  ScopedEnv tz("TZ", "UTC");
  Calendar calendar;
  EXPECT_EQ(calendar.timeZone()->name(), "UTC");
  EXPECT_EQ(calendar.dateFromComponents(ymdhms(2009, 3, 14)), Date::fromUnix(1236988800));
}

TEST(Calendar, MonthNamesAndDesignatorsOfTheUsersLocaleUnlessReplaced) {
  DateSymbols english = Calendar::symbolsForLocale(Locale("en_US"));
  ASSERT_EQ(english.monthNames.size(), 12u);
  ASSERT_EQ(english.shortMonthNames.size(), 12u);
  EXPECT_EQ(english.monthNames[0], "January");
  EXPECT_EQ(english.monthNames[2], "March");
  EXPECT_EQ(english.shortMonthNames[2], "Mar");
  EXPECT_EQ(english.amPmSymbols, (std::vector<std::string>{"AM", "PM"}));
  EXPECT_EQ(Calendar::symbolsForLocale(Locale("de_DE")).monthNames[2], "M\u00e4rz");

  ScopedEnv all("LC_ALL", nullptr), time("LC_TIME", "de_DE.UTF-8"), lang("LANG", "en_US.UTF-8");
  EXPECT_EQ(Calendar::userSymbols().monthNames[2], "M\u00e4rz");
  DateSymbols pinned{{"One"}, {"O"}, {"a", "p"}};
  EXPECT_EQ(Calendar::setUserSymbols(pinned), std::nullopt);
  EXPECT_EQ(Calendar::userSymbols(), pinned);
  EXPECT_EQ(Calendar::setUserSymbols(std::nullopt), pinned);
  EXPECT_EQ(Calendar::userSymbols().monthNames[2], "M\u00e4rz");
}

TEST(Calendar, ReadsAndWritesDatesByFormat) {
  Calendar paris(TimeZone::named("Europe/Paris"));
  DateSymbols pinned{{}, {}, {"vorm.", "nachm."}};
  std::optional<DateSymbols> previous = Calendar::setUserSymbols(pinned);
  struct Case {
    const char* text;
    const char* format;
    std::optional<DateComponents> read;
  };
  const Case cases[] = {
      {"20090102-123456", "%Y%m%d-%H%M%S", ymdhms(2009, 1, 2, 12, 34, 56)},
      {"2009-01-02  01:02:03 nachm.", "%Y-%m-%d  %I:%M:%S %p", ymdhms(2009, 1, 2, 13, 2, 3)},
      {"2009-01-02  12:02:03 VORM.", "%Y-%m-%d  %I:%M:%S %p", ymdhms(2009, 1, 2, 0, 2, 3)},
      {"02.01.2009 12:00:00 nachm.", "%d.%m.%Y %I:%M:%S %p", ymdhms(2009, 1, 2, 12, 0, 0)},
      {"20090102-123456x", "%Y%m%d-%H%M%S", std::nullopt},  // trailing text
      {"20090230-120000", "%Y%m%d-%H%M%S", std::nullopt},   // no 30 February
      {"20091302-120000", "%Y%m%d-%H%M%S", std::nullopt},
      {"2009-01-02  13:02:03 PM", "%Y-%m-%d  %I:%M:%S %p", std::nullopt},
      {"2009-01-02  01:02:03 PM", "%Y-%m-%d  %I:%M:%S %p", std::nullopt},  // not the user's designator
      {"2009-01-02", "%Y-%m-%d %H", std::nullopt},
      {"2009", "%Q", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Date> date = paris.dateFromStringWithFormat(c.text, c.format);
    ASSERT_EQ(date.has_value(), c.read.has_value());
    if (date) {
      EXPECT_EQ(paris.componentsFromDate(*date), *c.read);
    }
  }
  std::optional<Date> date = paris.dateFromComponents(ymdhms(2009, 1, 2, 13, 4, 5));
  ASSERT_TRUE(date);
  EXPECT_EQ(paris.stringFromDateWithFormat(*date, "%Y-%m-%d @ %I:%M:%S %p"), "2009-01-02 @ 01:04:05 nachm.");
  EXPECT_EQ(paris.stringFromDateWithFormat(*date, "%Y%m%d-%H%M%S %%"), "20090102-130405 %");
  EXPECT_EQ(Calendar(TimeZone::named("UTC")).stringFromDateWithFormat(*date, "%H"), "12");  // the calendar's zone
  Calendar::setUserSymbols(previous);
}

TEST(Calendar, TheClockCanBeReplaced) {
  const Date fixed = Date::fromUnix(1735689600);  // 2025-01-01 GMT
  Calendar::Clock old = Calendar::setClock([&] { return fixed; });
  EXPECT_FALSE(old);
  EXPECT_EQ(Calendar::now(), fixed);
  EXPECT_TRUE(Calendar::setClock(nullptr));
  EXPECT_NE(Calendar::now(), fixed);
}

TEST(TimeZone, ZonesByAbbreviation) {
  struct Case {
    const char* abbreviation;
    const char* zone;  // nullptr: none
  };
  const Case cases[] = {
      {"PST", "America/Los_Angeles"},
      {"EDT", "America/New_York"},
      {"CET", "Europe/Paris"},
      {"JST", "Asia/Tokyo"},
      {"UTC", "UTC"},
      {"GMT", "GMT"},
      {"Europe/Berlin", "Europe/Berlin"},  // not in the table: ICU knows the name
      {"Foo", nullptr},
      {"", nullptr},
      {"PST extra", nullptr},
  };
  for (const Case& c : cases) {
    Ref<TimeZone> zone = TimeZone::withAbbreviation(c.abbreviation);
    if (c.zone) {
      ASSERT_TRUE(zone) << c.abbreviation;
      EXPECT_EQ(zone->name(), c.zone) << c.abbreviation;
    } else {
      EXPECT_FALSE(zone) << c.abbreviation;
    }
  }
}

}  // namespace
