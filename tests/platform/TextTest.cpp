/*
 * Checks Unicode text handling, locale-dependent comparison and formatting, and time zones. Most
 * text tests run a table of inputs through one function and compare exact bytes or an exact -1, 0
 * or 1. The locale tests either name a locale directly or set the environment variables from which
 * the current one is worked out. These variables belong to the whole process, so each change is
 * scoped and the order in which the scopes nest matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScopedEnv.h"
#include "platform/Locale.h"
#include "platform/Text.h"
#include "platform/TimeZone.h"

using platform::Date;
using platform::Locale;
using platform::Ref;
using platform::Text;
using platform::TimeZone;

namespace {

// Both strings hold UTF-8 bytes. Literals are split after some hex escapes because an escape takes
// in every hex digit that follows: without the split, \xB1 before "and" would swallow the a.
struct Row {
  const char* in;
  const char* out;
};

TEST(Text, DecomposesCanonically) {
  // In the row with two marks, the dot below (CC A3) has a lower combining class than the
  // circumflex (CC 82), so it comes first. Compatibility characters such as the ligature stay
  // whole, since only canonical mappings apply.
  const Row rows[] = {
      {"caf\xC3\xA9", "cafe\xCC\x81"},  // é
      {"\xC3\x85sa",
       "A\xCC\x8A"
       "sa"},  // Å
      {"\xC3\xB1"
       "and\xC3\xBA",
       "n\xCC\x83"
       "andu\xCC\x81"},                                          // ñ, ú
      {"\xE1\xBB\x87", "e\xCC\xA3\xCC\x82"},                     // ệ: two marks in canonical order
      {"\xED\x95\x9C", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"},  // Hangul syllable to jamo
      {"\xE3\x82\xAC", "\xE3\x82\xAB\xE3\x82\x99"},              // katakana GA: KA and voicing mark
      {"\xEF\xAC\x81", "\xEF\xAC\x81"},                          // the fi ligature: compatibility only
      {"cafe\xCC\x81", "cafe\xCC\x81"},                          // already decomposed
      {"\xD0\x99", "\xD0\x98\xCC\x86"},                          // Cyrillic Й
      {"plain ASCII 123", "plain ASCII 123"},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(Text::decomposed(r.in), r.out) << r.in;
}

TEST(Text, LowercasesByTheRootLocale) {
  const Row rows[] = {
      {"\xC3\x89"
       "COLE",
       "\xC3\xA9"
       "cole"},  // ÉCOLE
      {"ABC def", "abc def"},
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                   // İ: root rules keep the dot
      {"I", "i"},                                                // not the Turkish dotless ı
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},  // ΣΑΣ: final sigma
      {"\xD0\x94\xD0\x9E\xD0\x9C", "\xD0\xB4\xD0\xBE\xD0\xBC"},  // ДОМ
      {"\xC7\x85", "\xC7\x86"},                                  // title-case digraph
      {"Stra\xC3\x9F"
       "e",
       "stra\xC3\x9F"
       "e"},                                                     // ß has no lower-case change
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},  // no case
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(Text::lowercase(r.in), r.out) << r.in;
  // Lower-casing and decomposing, as the character index does.
  EXPECT_EQ(Text::decomposed(Text::lowercase("\xC3\x89t\xC3\xA9")), "e\xCC\x81te\xCC\x81");
}

TEST(Text, TrimsWhiteSpace) {
  // A newline does not count as white space here and also stops the trimming, so "\n a" keeps its
  // inner space.
  const Row spaces[] = {{"  a b  ", "a b"},
                        {"\t\xC2\xA0"
                         "a\xE3\x80\x80",
                         "a"},  // tab, no-break and ideographic space
                        {" a\n", "a\n"},
                        {"\n a", "\n a"},
                        {"   ", ""},
                        {"", ""},
                        {"\xE6\x97\xA5", "\xE6\x97\xA5"}};
  for (const Row& r : spaces) EXPECT_EQ(Text::trimmingWhitespace(r.in), r.out) << r.in;
  // Here the line separator U+2028 (E2 80 A8) and the next-line character U+0085 (C2 85) are
  // trimmed too, but the space between a and b stays.
  const Row withNewlines[] = {{" a\n", "a"}, {"\r\n\xE2\x80\xA8 a b\xC2\x85", "a b"}, {"\n\n", ""}};
  for (const Row& r : withNewlines) EXPECT_EQ(Text::trimmingWhitespaceAndNewlines(r.in), r.out) << r.in;
}

TEST(Text, ComparesWithOptions) {
  constexpr uint32_t kCase = Text::kCaseInsensitiveSearch, kNum = Text::kNumericSearch;
  struct Case {
    const char* a;
    const char* b;
    uint32_t options;
    int expected;
  };
  // With kNum, runs of digits compare as numbers: 2 is less than 10, and 10 equals 010. Without it
  // '2' sorts after '1', so "file2" follows "file10". Composed and decomposed accents are equal
  // unless the literal option asks for the characters as stored, where é is above e.
  const Case cases[] = {
      {"abc", "abd", 0, -1},
      {"abc", "ABD", kCase, -1},
      {"ABC", "abc", kCase, 0},
      {"ABC", "abc", 0, -1},
      {"caf\xC3\xA9", "cafe\xCC\x81", 0, 0},  // canonically equivalent
      {"caf\xC3\xA9", "cafe\xCC\x81", Text::kLiteralSearch, 1},
      {"CAF\xC3\x89", "cafe\xCC\x81", kCase, 0},
      {"cafe", "caf\xC3\xA9", Text::kDiacriticInsensitiveSearch, 0},
      {"file2", "file10", kNum, -1},
      {"file2", "file10", 0, 1},
      {"File2", "file10", kCase | kNum, -1},
      {"file10", "file010", kNum, 0},
      {"a1b2", "a1b10", kNum, -1},
      {"img 9.jpg", "img 10.jpg", kNum, -1},
      {"10", "9", kNum, 1},
      {"abc", "ab", kNum, 1},
      {"", "", kNum, 0},
      {"", "a", 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text::compare(c.a, c.b, c.options), c.expected) << c.a << " vs " << c.b;
  }
  // A case-sensitive comparison would put the capital Z before the small a; ignoring case turns
  // the order round.
  EXPECT_EQ(Text::caseInsensitiveCompare("Zeta", "alpha"), 1);
}

TEST(Text, ComparesInALocale) {
  Locale swedish("sv_SE.UTF-8"), german("de_DE"), english("en_US");
  EXPECT_EQ(Text::compare("\xC3\xB6", "z", 0, &swedish), 1);  // ö sorts after z in Swedish
  EXPECT_EQ(Text::compare("\xC3\xB6", "z", 0, &german), -1);
  // The options work together with a locale's collation: case is ignored and 2 comes before 10.
  EXPECT_EQ(Text::compare("file2", "File10", Text::kCaseInsensitiveSearch | Text::kNumericSearch, &english), -1);
  EXPECT_EQ(Text::compare("file2", "file10", 0, &english), 1);
  EXPECT_EQ(Text::compare("abc", "ABC", Text::kCaseInsensitiveSearch, &english), 0);
  // Only the difference is checked, because which case comes first is left to the locale's
  // collation rules.
  EXPECT_NE(Text::compare("abc", "ABC", 0, &english), 0);
  EXPECT_EQ(Text::compare("caf\xC3\xA9", "cafe\xCC\x81", 0, &english), 0);
  EXPECT_EQ(Text::compare("resume", "r\xC3\xA9sum\xC3\xA9", Text::kDiacriticInsensitiveSearch, &english), 0);

  // LC_ALL outranks the other variables, so a value from the machine running the test must be
  // cleared before LC_COLLATE or LANG can count.
  ScopedEnv all("LC_ALL", nullptr);
  ScopedEnv lang("LANG", "de_DE.UTF-8");
  {
    // Lives only inside this block, so that the checks after it can fall back on LANG. The
    // comparisons follow each change of the environment with no reset call in between.
    ScopedEnv collate("LC_COLLATE", "sv_SE.UTF-8");
    EXPECT_EQ(Locale::currentIdentifier(Locale::Category::Collate), "sv_SE");
    EXPECT_EQ(Text::localizedCompare("\xC3\xB6", "z"), 1);
    EXPECT_EQ(Text::localizedCaseInsensitiveCompare("\xC3\x96", "z"), 1);
  }
  ScopedEnv collate("LC_COLLATE", nullptr);
  EXPECT_EQ(Locale::currentIdentifier(Locale::Category::Collate), "de_DE");  // from LANG
  EXPECT_EQ(Text::localizedCompare("\xC3\xB6", "z"), -1);
  ScopedEnv over("LC_ALL", "sv_SE");  // LC_ALL wins over both
  EXPECT_EQ(Text::localizedCompare("\xC3\xB6", "z"), 1);
  // A second scope on the same variable. Destructors run in reverse order, so the values are put
  // back in the right sequence.
  ScopedEnv posix("LC_ALL", "C");
  EXPECT_EQ(Locale::currentIdentifier(Locale::Category::Collate), "en_US_POSIX");
}

TEST(Locale, DecimalSeparatorAndMediumDates) {
  EXPECT_EQ(Locale("de_DE").decimalSeparator(), ",");
  EXPECT_EQ(Locale("fr_FR.UTF-8").decimalSeparator(), ",");
  EXPECT_EQ(Locale("en_US").decimalSeparator(), ".");
  {
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv lang("LANG", "en_US.UTF-8");
    ScopedEnv numeric("LC_NUMERIC", "de_DE.UTF-8");
    // With LC_TIME and LC_ALL cleared, the time category falls back on LANG, while the numeric one
    // keeps its own German setting.
    ScopedEnv time("LC_TIME", nullptr);
    EXPECT_EQ(Locale::current(Locale::Category::Numeric).decimalSeparator(), ",");
    EXPECT_EQ(Locale::current(Locale::Category::Time).identifier(), "en_US");
  }
  // A fixed zone keeps the expected day the same on every machine.
  Ref<TimeZone> utc = TimeZone::named("UTC");
  ASSERT_TRUE(utc);
  Date date = Date::fromUnix(1709640000);  // 2024-03-05 12:00 GMT
  EXPECT_EQ(Locale("en_US").mediumDateText(date, utc.get()), "Mar 5, 2024");
  EXPECT_EQ(Locale("de_DE").mediumDateText(date, utc.get()), "05.03.2024");
  EXPECT_EQ(Locale("fr_FR").mediumDateText(date, utc.get()), "5 mars 2024");
  Ref<TimeZone> tokyo = TimeZone::named("Asia/Tokyo");
  // This moment is 10800 seconds after the one above, 15:00 GMT. Tokyo is nine hours ahead, so it
  // is midnight there and already 6 March.
  EXPECT_EQ(Locale("en_US").mediumDateText(Date::fromUnix(1709650800), tokyo.get()), "Mar 6, 2024");
  // The day may differ with the machine's zone, so only a non-empty text can be expected.
  EXPECT_FALSE(Locale("en_US").mediumDateText(date).empty());  // the default zone
}

TEST(TimeZone, ByName) {
  Ref<TimeZone> paris = TimeZone::named("Europe/Paris");
  ASSERT_TRUE(paris);
  EXPECT_EQ(paris->name(), "Europe/Paris");
  // The offset belongs to a date, not to the zone alone: Paris is one hour ahead in winter and two
  // in summer.
  EXPECT_EQ(paris->secondsFromGMTForDate(Date::fromUnix(1704067200)), 3600);  // January
  EXPECT_EQ(paris->secondsFromGMTForDate(Date::fromUnix(1719792000)), 7200);  // July
  Ref<TimeZone> offset = TimeZone::named("GMT+05:30");
  ASSERT_TRUE(offset);
  // 5 hours and 30 minutes are 18000 + 1800 = 19800 seconds. The offset is fixed, so the date does
  // not matter.
  EXPECT_EQ(offset->secondsFromGMTForDate(Date()), 19800);
  EXPECT_EQ(TimeZone::named("UTC")->secondsFromGMTForDate(Date()), 0);
  // Unknown and empty names, and names that are not valid UTF-8, give a null reference, so callers
  // have to test the result before using it.
  EXPECT_FALSE(TimeZone::named("Not/AZone"));
  EXPECT_FALSE(TimeZone::named(""));
  EXPECT_FALSE(TimeZone::named("Europe/Paris\xFF"));
  // Two separate lookups of one name count as equal through isEqual, whether or not they return
  // the same object.
  EXPECT_TRUE(paris->isEqual(TimeZone::named("Europe/Paris").get()));
  EXPECT_FALSE(paris->isEqual(offset.get()));
  EXPECT_TRUE(TimeZone::defaultTimeZone());
}

}  // namespace
