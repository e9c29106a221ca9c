/*
 * Each test hands typed text to a date parser and checks what it took from it: a bit mask of the
 * parts found, the components, the AM/PM flag, the zone, and the instants and ordering derived
 * from them. The fixture first fixes everything outside the text that the results depend on,
 * namely the accepted orderings and separators, the month names, the zone and the clock, and puts
 * the replaced calendar settings back afterwards. Parsers are mostly reused from case to case, so
 * a value left over from an earlier text would also fail.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "library/model/WZDateParser.h"
#include "platform/Calendar.h"
#include "platform/Locale.h"
#include "platform/StringsTableTestSupport.h"

using platform::Calendar;
using platform::Date;
using platform::DateComponents;
using platform::Value;
using QZN::WZDateParser;

namespace {

// The orderings decide which numbers can be read at all. A lone number can only be a year here,
// since "y" is the one single-part date ordering, and a lone hour is not accepted because the time
// orderings begin at "hm". The space is among the date separators, which lets "March 2009"
// through, while the comma is not.
constexpr const char* kTable =
    "\"acceptableDateOrderings\" = \"mdy;my;y\";\n"
    "\"acceptableTimeOrderings\" = \"hms;hm\";\n"
    "\"dateSeperators\" = \"/-. \";\n"
    "\"timeSeperators\" = \":\";\n";

// The parser's surroundings pinned: a string table, English names, TZ=UTC and a clock
// in June 2025.
class DateParserTest : public ::testing::Test {
 protected:
  // Parsers must be created after this has run, because it puts the table and the clock in place.
  // Both Calendar setters return the value they replace, which is kept for the destructor.
  explicit DateParserTest(const char* table = kTable) {
    ScopedStringsTables::write(tables_.pluginRoot(), "en", table);
    oldSymbols_ = Calendar::setUserSymbols(Calendar::symbolsForLocale(platform::Locale("en_US")));
    oldClock_ = Calendar::setClock([] { return Date::fromUnix(1748779200); });  // 2025-06-01 12:00 GMT
  }
  // The clock and the symbols are static state of Calendar, so without this step a later test in
  // the same process would still see June 2025.
  ~DateParserTest() override {
    Calendar::setClock(oldClock_);
    Calendar::setUserSymbols(oldSymbols_);
  }

  // A UTC instant.
  static Date utc(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s) {
    // The result is dereferenced without a test, so pass only components the calendar can turn
    // into a date.
    return *Calendar(platform::TimeZone::named("UTC")).dateFromComponents(DateComponents{y, mo, d, h, mi, s});
  }

 private:
  ScopedStringsTables tables_;
  // Members are built before the constructor body runs, so TZ is already set when the symbols and
  // the clock are replaced.
  ScopedEnv tz_{"TZ", "UTC"};
  std::optional<platform::DateSymbols> oldSymbols_;
  Calendar::Clock oldClock_;
};

// Marks a component that was not found inside DateComponents. The single accessors such as year()
// come back empty instead.
constexpr int64_t kNone = platform::kUndefinedDateComponent;

TEST_F(DateParserTest, TimestampsAsTheUserTypesThem) {
  struct Case {
    const char* text;
    // Bits of the parts found: 1 year, 2 month, 4 day, 0x10 hour, 0x20 minute, 0x40 second, 0x100
    // AM/PM. A full timestamp with PM is 7 + 0x70 + 0x100 = 0x177. A zone adds no bit, so "10:30
    // PST" stays 0x30.
    uint32_t status;
    DateComponents components;
    // 0 for AM, 1 for PM, empty without a designator. The hour in the components is already on the
    // 24-hour clock: 10 PM is 22, 12:15 AM is 0 and 12:15 PM stays 12.
    std::optional<int64_t> amPm;
    const char* zone;
  };
  // A part out of range costs the whole date: month 13 leaves no day or year either. An unknown
  // word after a time, as in "10:30 Foo", costs nothing. Digits too long for 64 bits give no year,
  // while a huge number that still fits is kept as one.
  const Case cases[] = {
      {"3/14/2009", 7, {2009, 3, 14, kNone, kNone, kNone}, std::nullopt, nullptr},
      {"  3 / 14 - 2009  ", 7, {2009, 3, 14, kNone, kNone, kNone}, std::nullopt, nullptr},
      {"2009", 1, {2009, kNone, kNone, kNone, kNone, kNone}, std::nullopt, nullptr},
      {"March 2009", 3, {2009, 3, kNone, kNone, kNone, kNone}, std::nullopt, nullptr},
      {"mar 2009", 3, {2009, 3, kNone, kNone, kNone, kNone}, std::nullopt, nullptr},
      {"SEPTEMBER, 2009", 0, {kNone, kNone, kNone, kNone, kNone, kNone}, std::nullopt, nullptr},  // "," is none
      {"September.2009", 3, {2009, 9, kNone, kNone, kNone, kNone}, std::nullopt, nullptr},
      {"10:30 PM", 0x130, {kNone, kNone, kNone, 22, 30, kNone}, 1, nullptr},
      {"12:15 AM", 0x130, {kNone, kNone, kNone, 0, 15, kNone}, 0, nullptr},
      {"12:15 pm", 0x130, {kNone, kNone, kNone, 12, 15, kNone}, 1, nullptr},
      {"10:30", 0x30, {kNone, kNone, kNone, 10, 30, kNone}, std::nullopt, nullptr},  // no year 2010
      {"10 PM", 0x100, {kNone, kNone, kNone, kNone, kNone, kNone}, 1, nullptr},      // no year, no month
      {"10:30 PST", 0x30, {kNone, kNone, kNone, 10, 30, kNone}, std::nullopt, "America/Los_Angeles"},
      {"10:30 PM CET ", 0x130, {kNone, kNone, kNone, 22, 30, kNone}, 1, "Europe/Paris"},
      {"10:30 Foo", 0x30, {kNone, kNone, kNone, 10, 30, kNone}, std::nullopt, nullptr},
      {"3/14/2009 10:30:15 PM", 0x177, {2009, 3, 14, 22, 30, 15}, 1, nullptr},
      {"3/14/09 1:05", 0x37, {2009, 3, 14, 1, 5, kNone}, std::nullopt, nullptr},
      {"2/31/2009", 7, {2009, 2, 31, kNone, kNone, kNone}, std::nullopt, nullptr},  // the day is not checked
      {"13/14/2009", 0, {kNone, kNone, kNone, kNone, kNone, kNone}, std::nullopt, nullptr},
      {"", 0, {kNone, kNone, kNone, kNone, kNone, kNone}, std::nullopt, nullptr},
      {"\xff\xfe", 0, {kNone, kNone, kNone, kNone, kNone, kNone}, std::nullopt, nullptr},
      {"99999999999999999999999", 0, {kNone, kNone, kNone, kNone, kNone, kNone}, std::nullopt, nullptr},
      {"9223372036854775806", 1, {INT64_MAX - 1, kNone, kNone, kNone, kNone, kNone}, std::nullopt, nullptr},
  };
  WZDateParser parser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parser.parseTimestampString(Value(c.text)), c.status);
    EXPECT_EQ(parser.status(), c.status);
    // The text is kept as it was given, with its outer spaces, even when nothing in it could be
    // read.
    EXPECT_EQ(parser.parseString(), c.text);
    const DateComponents& got = parser.dateComponents();
    EXPECT_EQ(got.year, c.components.year);
    EXPECT_EQ(got.month, c.components.month);
    EXPECT_EQ(got.day, c.components.day);
    EXPECT_EQ(got.hour, c.components.hour);
    EXPECT_EQ(got.minute, c.components.minute);
    EXPECT_EQ(got.second, c.components.second);
    EXPECT_EQ(parser.amPmIndicator(), c.amPm);
    if (c.zone) {
      // Stops the test here if there is no zone, since the next line dereferences it.
      ASSERT_TRUE(parser.timeZone());
      EXPECT_EQ(parser.timeZone()->name(), c.zone);
    } else {
      EXPECT_FALSE(parser.timeZone());
    }
  }
}

// Two digits go to the 2000s up to fifty years past the current year and to the 1900s beyond that.
// With the clock in 2025, 75 becomes 2075, but 76 would be 2076, 51 years ahead, and becomes 1976.
TEST_F(DateParserTest, TwoDigitYearsFallInAWindowAroundTheCurrentYear) {
  struct Case {
    const char* text;
    int64_t year;
  };
  const Case cases[] = {{"25", 2025}, {"75", 2075}, {"76", 1976}, {"00", 2000}, {"99", 1999}, {"1/1/26", 2026}};
  WZDateParser parser;
  for (const Case& c : cases) {
    // Only the year bit is compared, because "1/1/26" also sets the month and day bits.
    EXPECT_EQ(parser.parseDateString(Value(c.text)) & WZDateParser::kYearFound, WZDateParser::kYearFound) << c.text;
    EXPECT_EQ(parser.year(), c.year) << c.text;
  }
  // The window is the one of the moment the parser was made.
  Calendar::setClock([] { return Date::fromUnix(946684800 + 86400 * 400); });  // 2001
  parser.parseDateString(Value("76"));
  EXPECT_EQ(parser.year(), 1976);
  EXPECT_EQ(WZDateParser().parseDateString(Value("76")), 1u);
  // Made with the clock in 2001, so the limit is 2051: 51 gives 2051 and 52 falls back to 1952.
  // Under the 2025 clock 52 would have been 2052.
  WZDateParser later;
  later.parseDateString(Value("76"));
  EXPECT_EQ(later.year(), 1976);
  later.parseDateString(Value("51"));
  EXPECT_EQ(later.year(), 2051);
  later.parseDateString(Value("52"));
  EXPECT_EQ(later.year(), 1952);
}

// Parts not given are filled with their smallest value for the lowest instant and their largest
// for the highest, the last day depending on month and year. February 31 of 2009 runs three days
// past the 28th, hence March 3.
TEST_F(DateParserTest, LowestAndHighestInstants) {
  struct Case {
    const char* text;
    // Both are empty when the text gives no year or one the calendar cannot hold.
    std::optional<Date> lowest, highest;
  };
  const Case cases[] = {
      {"2009", utc(2009, 1, 1, 0, 0, 0), utc(2009, 12, 31, 23, 59, 59)},
      {"3/14/2009", utc(2009, 3, 14, 0, 0, 0), utc(2009, 3, 14, 23, 59, 59)},
      {"February 2008", utc(2008, 2, 1, 0, 0, 0), utc(2008, 2, 29, 23, 59, 59)},  // a leap year's 29th
      {"February 2009", utc(2009, 2, 1, 0, 0, 0), utc(2009, 2, 28, 23, 59, 59)},
      {"April 2009", utc(2009, 4, 1, 0, 0, 0), utc(2009, 4, 30, 23, 59, 59)},
      {"2/31/2009", utc(2009, 3, 3, 0, 0, 0), utc(2009, 3, 3, 23, 59, 59)},  // carried into March
      {"3/14/2009 10:30", utc(2009, 3, 14, 10, 30, 0), utc(2009, 3, 14, 10, 30, 59)},
      {"3/14/2009 10:30:15 PM", utc(2009, 3, 14, 22, 30, 15), utc(2009, 3, 14, 22, 30, 15)},
      // The zone is for showing the instants; they are the calendar's.
      {"3/14/2009 10:30:15 PM PST", utc(2009, 3, 14, 22, 30, 15), utc(2009, 3, 14, 22, 30, 15)},
      {"10:30", std::nullopt, std::nullopt},
      {"nothing", std::nullopt, std::nullopt},
      {"9223372036854775806", std::nullopt, std::nullopt},  // a year beyond the calendar
      {"99999999999999999999999", std::nullopt, std::nullopt},
  };
  WZDateParser parser;
  for (const Case& c : cases) {
    parser.parseTimestampString(Value(c.text));
    EXPECT_EQ(parser.lowestDate(), c.lowest) << c.text;
    EXPECT_EQ(parser.highestDate(), c.highest) << c.text;
  }
}

TEST_F(DateParserTest, RangesComparisonsAndTheLargestComponent) {
  struct Case {
    const char* text;
    // True when the parts run on from the year without a gap. "2009 10:30" has a year and a time
    // but no month or day between them, so it is no range.
    bool isRange;
    // The largest unit has the lowest bit, so this is the lowest bit set in the status: 0x30 gives
    // 16, and 0 means nothing was found.
    uint32_t largest;
  };
  const Case cases[] = {
      {"2009", true, 1},
      {"March 2009", true, 1},
      {"3/14/2009", true, 1},
      {"3/14/2009 10:30", true, 1},
      {"3/14/2009 10:30 PM", true, 1},
      {"2009 10:30", false, 1},
      {"10:30", false, 16},
      {"10 PM", false, 0x100},
      {"", false, 0},
  };
  WZDateParser parser;
  for (const Case& c : cases) {
    parser.parseTimestampString(Value(c.text));
    EXPECT_EQ(parser.isDateRange(), c.isRange) << c.text;
    EXPECT_EQ(parser.largestComponent(), c.largest) << c.text;
  }

  struct Pair {
    const char* a;
    const char* b;
    // Only parts that both sides have are compared. "10:30" and "2009" share none and give 0,
    // while "10:30" against "3/14/2009 10:31" is decided by the minute. A 0 therefore means no
    // disagreement, not the same date.
    int order;
  };
  const Pair pairs[] = {
      {"2009", "3/14/2009", 0},      {"2008", "3/14/2009", -1},
      {"3/15/2009", "3/14/2009", 1}, {"3/14/2009", "3/14/2009", 0},
      {"10:30", "2009", 0},          {"10:30", "3/14/2009 10:31", -1},
      {"March 2009", "3/1/2009", 0}, {"3/14/2009 10:30:01", "3/14/2009 10:30:00", 1},
  };
  for (const Pair& p : pairs) {
    WZDateParser a, b;
    a.parseTimestampString(Value(p.a));
    b.parseTimestampString(Value(p.b));
    EXPECT_EQ(a.compare(b), p.order) << p.a << " vs " << p.b;
    EXPECT_EQ(b.compare(a), -p.order) << p.b << " vs " << p.a;
  }
}

TEST_F(DateParserTest, ValuesThatAreNoTextAndReuse) {
  WZDateParser parser;
  EXPECT_EQ(parser.parseTimestampString(Value(2009)), 1u);  // a number by its text
  EXPECT_EQ(parser.parseString(), "2009");
  // The parser still holds 2009 from the lines above, so these values must also clear it. An array
  // is not searched for text, even when its one element would parse.
  for (const Value& v : {Value(), Value::null(), Value::array({"2009"}), Value::dictionary({{"y", 2009}})}) {
    EXPECT_EQ(parser.parseTimestampString(v), 0u) << v.description();
    EXPECT_EQ(parser.parseString(), "");
    EXPECT_FALSE(parser.year());
    EXPECT_FALSE(parser.lowestDate());
  }
  // Each parse starts afresh: nothing of the previous one survives.
  parser.parseTimestampString(Value("3/14/2009 10:30 PM PST"));
  EXPECT_EQ(parser.parseTimeString(Value("11:45")), 0x30u);
  EXPECT_FALSE(parser.year());
  EXPECT_FALSE(parser.amPmIndicator());
  EXPECT_FALSE(parser.timeZone());
  // A date scan alone leaves a time unread; a time scan alone reads no date.
  EXPECT_EQ(parser.parseDateString(Value("3/14/2009 10:30")), 7u);
  EXPECT_EQ(parser.parseTimeString(Value("3/14/2009")), 0u);
}

TEST_F(DateParserTest, Description) {
  WZDateParser parser;
  parser.parseTimestampString(Value("3/14/2009"));
  const std::string text = parser.description();
  // The address differs from run to run, so the start and the rest are checked separately. A
  // position of 0 from rfind means the text begins with the prefix.
  EXPECT_EQ(text.rfind("WZDateParser <0x", 0), 0u) << text;
  EXPECT_NE(text.find(">: 3/14/2009 (null):(null):(null) AM/PM: (null) TZ: (null)"), std::string::npos) << text;
  // Numbers are printed without padding, so five past ten in the evening shows as 22:5.
  parser.parseTimestampString(Value("10:05 PM PST"));
  EXPECT_NE(parser.description().find(">: (null)/(null)/(null) 22:5:(null) AM/PM: 1 TZ: America/Los_Angeles"),
            std::string::npos)
      << parser.description();
}

// A table whose orderings take a month or a year alone, and an hour alone.
class DateParserOrderingsTest : public DateParserTest {
 protected:
  // The table goes through the base constructor, which writes it.
  DateParserOrderingsTest()
      : DateParserTest(
            "\"acceptableDateOrderings\" = \"m;y\"; \"acceptableTimeOrderings\" = \"h\";"
            "\"dateSeperators\" = \"/\"; \"timeSeperators\" = \":\";") {}
};

// A designator claims the number before it, so 3 is a month alone but an hour in "3 AM". 75 is no
// month and falls through to the year ordering.
TEST_F(DateParserOrderingsTest, ANumberBeforeADesignatorIsAnHour) {
  struct Case {
    const char* text;
    uint32_t status;
    std::optional<int64_t> month, year, hour;
  };
  const Case cases[] = {
      {"3", 2, 3, std::nullopt, std::nullopt},
      {"3 AM", 0x110, std::nullopt, std::nullopt, 3},    // no month 3
      {"10 PM", 0x110, std::nullopt, std::nullopt, 22},  // no month 10, no year 2010
      {"75", 1, std::nullopt, 2075, std::nullopt},
      {"7:", 0, std::nullopt, std::nullopt, std::nullopt},  // a time separator after the hour
  };
  WZDateParser parser;
  for (const Case& c : cases) {
    EXPECT_EQ(parser.parseTimestampString(Value(c.text)), c.status) << c.text;
    EXPECT_EQ(parser.month(), c.month) << c.text;
    EXPECT_EQ(parser.year(), c.year) << c.text;
    EXPECT_EQ(parser.hour(), c.hour) << c.text;
  }
}

}  // namespace
