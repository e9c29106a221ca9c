// Date criteria: the trees of relative dates, date values, whole periods and loose
// components, with the date parser's surroundings pinned.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/Calendar.h"
#include "platform/Locale.h"
#include "platform/ScopedEnv.h"
#include "platform/StringsTableTestSupport.h"
#include "query/WZInvertSelect.h"
#include "query/WZPropertySelect.h"
#include "query/WZSelect.h"
#include "query/WZSelectGroup.h"
#include "query/WZSingleItemQuery.h"
#include "query/WZWhereClause.h"

namespace {

using platform::Calendar;
using platform::Date;
using platform::Ref;
using platform::Value;
using QZN::WZPropertySelect;
using QZN::WZSelect;
using QZN::WZSelectGroup;
using P = QZN::WZWherePredicate;

// A value as the dump shows it: dates as UTC "YYYY-MM-DD hh:mm:ss".
std::string shown(const Value& v) {
  if (!v.isDate()) return v.description();
  // The cast drops any fraction of a second, so a period's end shows as a whole second, as in
  // "23:59:59".
  auto t = static_cast<time_t>(v.date().timeIntervalSince1970());
  char text[32];
  // gmtime keeps the text independent of the local time zone; the 19 characters and their
  // terminator fit in the buffer.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::gmtime(&t));
  return text;
}

// A compact dump of a tree: groups as intersect(...) / union(...), property selects by their
// key and condition, image-date selects by theirs.
std::string dump(const Ref<WZSelect>& select) {
  if (!select) return "nil";
  // Groups are tried first and recurse, so the nesting of the dump follows the nesting of the
  // tree, as in "intersect(CaptureMonthOfYear=3, CaptureHourOfDay>=12)".
  if (auto group = platform::refCast<WZSelectGroup>(select)) {
    std::string text = group->combine() == WZSelectGroup::kIntersect ? "intersect(" : "union(";
    for (size_t i = 0; i < group->subQueries().size(); ++i) text += (i ? ", " : "") + dump(group->subQueries()[i]);
    return text + ")";
  }
  std::string subject = select->table();
  if (auto property = platform::refCast<WZPropertySelect>(select)) subject = property->propertyKey().stringValue();
  // Only the first predicate is read, so further ones would not show in the dump, and a clause
  // needs at least one. A predicate of another class leaves p nil, and the subject then stands
  // alone.
  Ref<P> p = select->whereClause() ? platform::refCast<P>(select->whereClause()->predicates().at(0)) : nullptr;
  if (!p) return subject;
  const platform::ValueArray& v = p->values();
  // Plain version selects are named by their column, so the dump says "imageDate" where the table
  // name would not tell which column is compared.
  if (subject == "WZVersion") subject = p->predicateKey();
  // A range keeps two comparators and two values in one predicate. And-ranges print as
  // "CaptureDayOfMonth>=5&<=20", or-ranges with "|" between the two sides, and everything else as
  // one comparison with the first value.
  switch (p->predicateType()) {
    case P::kAndRange:
      return subject + p->comparator() + shown(v.at(0)) + "&" + p->altComparator() + shown(v.at(1));
    case P::kOrRange:
      return subject + p->comparator() + shown(v.at(0)) + "|" + p->altComparator() + shown(v.at(1));
    default:
      return subject + p->comparator() + shown(v.at(0));
  }
}

// Runs each test with fixed orderings and separators, US English month names, a stopped clock and
// the UTC zone, so the expected dates do not depend on the machine's settings. The strings tables
// and the zone are members: they are set up before the constructor body and go only after the
// destructor body has put the clock and symbols back.
class DateCriteria : public ::testing::Test {
 protected:
  DateCriteria() {
    // "3/14/2009" fits mdy, "3/2009" fits my and "3/5" fits md, which is how the cases below
    // expect them to be read.
    ScopedStringsTables::write(tables_.pluginRoot(), "en",
                               "\"acceptableDateOrderings\" = \"mdy;md;my;m;d;y\";\n"
                               "\"acceptableTimeOrderings\" = \"hms;hm;h\";\n"
                               "\"dateSeperators\" = \"/-. \";\n"
                               "\"timeSeperators\" = \":\";\n");
    oldSymbols_ = Calendar::setUserSymbols(Calendar::symbolsForLocale(platform::Locale("en_US")));
    // Noon rather than midnight, so that a relative date at 00:00 shows that the time of day was
    // dropped.
    oldClock_ = Calendar::setClock([] { return Date::fromUnix(1748779200); });  // 2025-06-01 12:00 GMT
  }
  ~DateCriteria() override {
    Calendar::setClock(oldClock_);
    Calendar::setUserSymbols(oldSymbols_);
  }

 private:
  ScopedStringsTables tables_;
  ScopedEnv tz_{"TZ", "UTC"};
  std::optional<platform::DateSymbols> oldSymbols_;
  Calendar::Clock oldClock_;
};

// Each row is built once and compared by its dump and its valid mark. The qualifier picks the
// comparison; the values decide whether the tree compares imageDate or single components such as
// CaptureMonthOfYear.
TEST_F(DateCriteria, TreesByQualifierAndText) {
  Date today = Date::fromUnix(1748736000);  // 2025-06-01 00:00 UTC
  // 14 * 86400 seconds are 14 days, which gives 2025-05-18 00:00 UTC.
  Date twoWeeksBack = Date::fromUnix(1748736000 - 14 * 86400);
  struct Case {
    const char* name;
    int64_t q;
    Value first, second;
    std::string tree;
    // Tree and mark are separate results: "month against hour only" gives no select yet stays
    // valid, while "unsupported combination" gives none and is invalid.
    bool valid = true;
  } cases[] = {
      {"relative, 2 weeks", 18, Value(), Value(), "imageDate>=2025-05-18 00:00:00"},
      {"a date value", 16, Value(today), Value(), "imageDate>2025-06-01 00:00:00"},
      {"two date values, ordered", 20, Value(today), Value(twoWeeksBack),
       "imageDate>=2025-05-18 00:00:00&<=2025-06-01 00:00:00"},
      {"one day", 14, Value("3/14/2009"), Value(), "imageDate>=2009-03-14 00:00:00&<=2009-03-14 23:59:59"},
      {"one instant", 14, Value("3/14/2009 10:30:15"), Value(), "imageDate=2009-03-14 10:30:15"},
      {"not a whole month", 15, Value("March 2009"), Value(), "imageDate<2009-03-01 00:00:00|>2009-03-31 23:59:59"},
      {"month alone", 14, Value("March"), Value(), "intersect(CaptureMonthOfYear=3)"},
      {"month alone, not", 15, Value("March"), Value(), "union(CaptureMonthOfYear<>3)"},
      {"PM without an hour", 14, Value("March PM"), Value(), "intersect(CaptureMonthOfYear=3, CaptureHourOfDay>=12)"},
      {"PM without an hour, not", 15, Value("March PM"), Value(), "union(CaptureMonthOfYear<>3, CaptureHourOfDay<12)"},
      {"after year and month, no day", 16, Value("3/2009 10:00"), Value(),
       "union(CaptureYear>2009, intersect(CaptureYear=2009, CaptureMonthOfYear>3))"},
      {"after month and hour, no day", 16, Value("March 10:00"), Value(), "union(CaptureMonthOfYear>3)"},
      {"range within a month", 20, Value("3/5"), Value("3/20"),
       "intersect(CaptureMonthOfYear=3, CaptureDayOfMonth>=5&<=20)"},
      {"range within a month, given backwards", 20, Value("3/20"), Value("3/5"),
       "intersect(CaptureMonthOfYear=3, CaptureDayOfMonth>=5&<=20)"},
      {"range across months", 20, Value("3/20"), Value("4/5"),
       "union(intersect(CaptureMonthOfYear=3, CaptureDayOfMonth>=20), CaptureMonthOfYear>3&<4, "
       "intersect(CaptureMonthOfYear=4, CaptureDayOfMonth<=5))"},
      {"December to January wraps", 20, Value("12/20"), Value("1/5"),
       "union(intersect(CaptureMonthOfYear=12, CaptureDayOfMonth>=20), CaptureMonthOfYear>12&<1, "
       "intersect(CaptureMonthOfYear=1, CaptureDayOfMonth<=5))"},
      {"month against hour only", 20, Value("March"), Value("10:00"), "nil"},
      {"unsupported combination", 20, Value("20 10:00"), Value("25 11:00"), "nil", false},
      {"months that wrap", 20, Value("November"), Value("February"),
       "union(CaptureMonthOfYear>=11, CaptureMonthOfYear<=2)"},
      {"month range", 20, Value("March"), Value("May"), "CaptureMonthOfYear>=3&<=5"},
      {"year to year", 20, Value("2009"), Value("2011"), "imageDate>=2009-01-01 00:00:00&<=2011-12-31 23:59:59"},
      {"nothing understood", 14, Value("zzz"), Value(), "nil", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts false, so a call that leaves the mark unset fails every row that expects true.
    bool valid = false;
    // twoWeeksBack goes in as the relative date for all rows. The first row has no values of its
    // own, so its 2025-05-18 can only come from here.
    Ref<WZSelect> select =
        WZSelect::dateSelectForQualifierFirstValueSecondValue(c.q, c.first, c.second, twoWeeksBack, &valid);
    EXPECT_EQ(dump(select), c.tree);
    EXPECT_EQ(valid, c.valid);
  }
}

// Here the criterion supplies its own qualifier, values and relative date, and the outcome of the
// build is written back to it as isValid.
TEST_F(DateCriteria, TheCriterionsDateSelectSetsItsValidMark) {
  // Relative: today 00:00 (the clock's 1 June 2025, UTC) less two weeks.
  Ref<QZN::WZSingleItemQuery> relative = QZN::WZSingleItemQuery::create(6, "imageDate", 18, Value(), Value());
  ASSERT_TRUE(relative);
  relative->setTimeValue(Value(2));
  relative->setTimeUnit(std::string(QZN::WZQueryTimeUnitWeeks));
  EXPECT_EQ(dump(WZSelect::dateSelectFromSingleItemQuery(relative.get())), "imageDate>=2025-05-18 00:00:00");
  // Read after the select is built, since building it is what sets the mark.
  EXPECT_TRUE(relative->isValid());

  Ref<QZN::WZSingleItemQuery> garbage = QZN::WZSingleItemQuery::create(6, "imageDate", 14, Value("zzz"), Value());
  ASSERT_TRUE(garbage);
  EXPECT_EQ(WZSelect::dateSelectFromSingleItemQuery(garbage.get()), nullptr);
  EXPECT_FALSE(garbage->isValid());
  Ref<QZN::WZSingleItemQuery> month = QZN::WZSingleItemQuery::create(6, "imageDate", 14, Value("March"), Value());
  ASSERT_TRUE(month);
  EXPECT_EQ(dump(WZSelect::dateSelectFromSingleItemQuery(month.get())), "intersect(CaptureMonthOfYear=3)");
  EXPECT_TRUE(month->isValid());
}

}  // namespace
