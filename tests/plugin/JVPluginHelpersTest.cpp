// The performance logger's table and the text helpers.

#include <gtest/gtest.h>

#include "plugin/JVMBQuillanPerformanceLogger.h"
#include "plugin/NSString+JVMediaBrowserPrivate.h"
#include "tests/plugin/PluginTestSupport.h"

namespace {

using platform::Date;

TEST(JVMBQuillanPerformanceLoggerTest, TableGivesSharesOfTheTotalAndSubtotalsTheUnindentedSteps) {
  Date now(1000);
  // The clock is passed in and stands still at 1000, so each record adds 1000 minus its start
  // time. The total, started at 998, is 2 seconds.
  JVMBQuillanPerformanceLogger logger([&] { return now; });
  logger.recordTotalTime(Date(998));
  // Half a second of a total of 2 gives the 25.00% expected below.
  logger.recordOpenDatabaseTime(Date(999.5));
  logger.recordOpenDatabaseTime(Date(1000));        // adds nothing
  logger.recordCaptionLoadTime(Date(999.75));       // indented: not in the subtotal
  logger.recordLoadMasterImageListTime(Date(999));  // unindented
  logger.recordSortingTime(Date(900));              // in no row

  plugintest::LogCapture capture;
  logger.dumpTimes();
  std::vector<std::string> lines = capture.lines();
  // There are 18 rows for steps, followed by the subtotal and the total.
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], "libraryVersionNumber:             0.000   0.00%");
  EXPECT_EQ(lines[1], "openDatabase:                     0.500  25.00%");
  EXPECT_EQ(lines[4], "loadMasterImageList:              1.000  50.00%");
  EXPECT_EQ(lines[6], "    captionLoad:                  0.250  12.50%");
  // 0.5 and 1.0 make up the subtotal. With the indented 0.25 it would be 1.750.
  EXPECT_EQ(lines[18], "(subtotal)                        1.500  75.00%");
  EXPECT_EQ(lines[19], "totalTime: (Quillan)              2.000 100.00%");
  // Each row must be as wide as the total's, whatever the length of its label.
  for (const std::string& line : lines) EXPECT_EQ(line.size(), lines[19].size()) << line;
}

TEST(JVMBQuillanPerformanceLoggerTest, ZeroTotalPrintsWhatTheDivisionGives) {
  JVMBQuillanPerformanceLogger logger([] { return Date(0); });
  plugintest::LogCapture capture;
  logger.dumpTimes();
  std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 20u);
  // 0/0: the sign of the NaN is the processor's.
  EXPECT_TRUE(lines[1].starts_with("openDatabase:                     0.000 ")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("nan%")) << lines[1];
  // The total's share cannot come from a division, as 0/0 would print nan here too.
  EXPECT_EQ(lines[19], "totalTime: (Quillan)              0.000 100.00%");
}

TEST(JVMediaBrowserPrivateTest, RangesOfString) {
  using JVMediaBrowserPrivate::rangesOfString;
  struct Case {
    const char* text;
    const char* substring;
    std::optional<std::vector<std::string>> ranges;
  };
  // Matches do not overlap: after {0, 2} in "aaa" the search goes on at 2, where a single letter
  // is left. No match, an empty substring and an empty text all answer no list instead of an empty
  // one.
  const Case cases[] = {
      {"aaa", "aa", std::vector<std::string>{"{0, 2}"}},
      {"a*b*", "*", std::vector<std::string>{"{1, 1}", "{3, 1}"}},
      {"\xC3\xA9*", "*", std::vector<std::string>{"{1, 1}"}},  // UTF-16 units
      {"abc", "", std::nullopt},
      {"abc", "x", std::nullopt},
      {"", "a", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rangesOfString(c.text, c.substring), c.ranges) << c.text << " / " << c.substring;
  // The text has four bytes but three UTF-16 units, as the accented letter takes two bytes and one
  // unit.
  EXPECT_EQ(JVMediaBrowserPrivate::range("h\xC3\xA9!"), (JVMediaBrowserPrivate::TextRange{0, 3}));
}

TEST(JVMediaBrowserPrivateTest, ChangeAsterixToStars) {
  using JVMediaBrowserPrivate::changeAsterixToStars;
  EXPECT_EQ(changeAsterixToStars("3*"), "3\xE2\x98\x85");
  // One byte becomes three with each replacement, so neighbouring asterisks show whether the
  // search keeps its place as the text grows.
  EXPECT_EQ(changeAsterixToStars("**x*"), "\xE2\x98\x85\xE2\x98\x85x\xE2\x98\x85");
  EXPECT_EQ(changeAsterixToStars("plain"), "plain");
  EXPECT_EQ(changeAsterixToStars(""), "");
}

}  // namespace
