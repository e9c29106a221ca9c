// Date criteria: relative dates, date values, whole periods and loose date components.
#include <array>
#include <utility>

#include "library/entities/WZVersionEntity.h"
#include "library/model/WZDateParser.h"
#include "library/model/WZPropertyKeys.h"
#include "platform/Log.h"
#include "query/WZPropertySelect.h"
#include "query/WZSelect.h"
#include "query/WZSelectGroup.h"
#include "query/WZSingleItemQuery.h"
#include "query/WZWhereClause.h"

namespace QZN {

using platform::Ref;
using platform::Value;
using P = WZWherePredicate;

namespace {

using SelectList = std::vector<Ref<WZSelect>>;

// I(P): versions whose image date meets the predicate.
Ref<WZSelect> imageDateSelect(const Ref<P>& predicate) {
  return WZSelect::selectFromTableWherePredicate("modelId", "WZVersion", predicate);
}
Ref<WZSelect> imageDateSelect(const std::string& comparator, const Value& date) {
  return imageDateSelect(P::predicateWithKeyComparatorValue(WZVersionImageDate, comparator, date));
}
// Both ends are inclusive and nothing is swapped here, so callers must pass the earlier date as
// low.
Ref<WZSelect> imageDateRange(const Value& low, const Value& high) {
  return imageDateSelect(P::andRangeForKey(WZVersionImageDate, ">=", low, "<=", high));
}

// C(k, comp, v), C(k, a..b) and C(k, a<..<b) on the capture components.
Ref<WZSelect> component(const char* keyPath, const std::string& comparator, int64_t value) {
  return WZPropertySelect::selectFromPropertyKeyPathWherePredicate(
      keyPath, P::predicateWithKeyComparatorValue(WZPropertyNumberValue, comparator, Value(value)));
}
// Both ends count, so 3 to 6 matches 3, 4, 5 and 6. With low above high no value can pass both
// tests, which is why callers order the bounds or split a wrapping range first.
Ref<WZSelect> componentRange(const char* keyPath, int64_t low, int64_t high) {
  return WZPropertySelect::selectFromPropertyKeyPathWherePredicate(
      keyPath, P::andRangeForKey(WZPropertyNumberValue, ">=", Value(low), "<=", Value(high)));
}
// Both ends are left out: 3 to 6 matches 4 and 5, while neighbours such as 3 and 4 match nothing.
// The range builders add the two end values as separate parts with their own limits.
Ref<WZSelect> componentBetween(const char* keyPath, int64_t low, int64_t high) {
  return WZPropertySelect::selectFromPropertyKeyPathWherePredicate(
      keyPath, P::andRangeForKey(WZPropertyNumberValue, ">", Value(low), "<", Value(high)));
}

Ref<WZSelect> intersect(SelectList members) { return WZSelectGroup::intersectWithSubQueries(members); }
Ref<WZSelect> unite(SelectList members) { return WZSelectGroup::unionWithSubQueries(members); }

// The components from year to second with their key paths.
struct Component {
  const char* keyPath;
  // Getter on the parser; it answers an empty optional when the text did not name this component.
  std::optional<int64_t> (WZDateParser::*value)() const;
  uint32_t bit;
};
// The order from year down to second matters: the before/after branch walks this table from the
// largest component to the smallest and stops at the first gap.
const std::array<Component, 6>& components() {
  static const std::array<Component, 6> all{{
      {WZPropertyExifCaptureYear, &WZDateParser::year, WZDateParser::kYearFound},
      {WZPropertyExifCaptureMonthOfYear, &WZDateParser::month, WZDateParser::kMonthFound},
      {WZPropertyExifCaptureDayOfMonth, &WZDateParser::day, WZDateParser::kDayFound},
      {WZPropertyExifCaptureHourOfDay, &WZDateParser::hour, WZDateParser::kHourFound},
      {WZPropertyExifCaptureMinuteOfHour, &WZDateParser::minute, WZDateParser::kMinuteFound},
      {WZPropertyExifCaptureSecondOfMinute, &WZDateParser::second, WZDateParser::kSecondFound},
  }};
  return all;
}

// A whole period from `low1` to `high1` against the second text: nil when it has no year.
Ref<WZSelect> periodRange(const platform::Date& low1, const platform::Date& high1, const WZDateParser& second) {
  // The second text may come before the first. From 2010 to 2012, the start of 2010 lies before
  // the end of 2012, so the range is low1 to high2. From 2012 to 2010, the start of 2012 is not
  // before the end of 2010, so low2 to high1 is used and covers the same three years.
  if (!second.year()) return nullptr;
  std::optional<platform::Date> low2 = second.lowestDate(), high2 = second.highestDate();
  if (!low2 || !high2) return nullptr;
  if (Value(low1).compare(Value(*high2)) < 0) return imageDateRange(Value(low1), Value(*high2));
  return imageDateRange(Value(*low2), Value(high1));
}

// The two-level rule: major X, minor Y, from (xa, ya) to (xb, yb). When xa is above xb (a
// range that wraps) the middle part selects nothing and the two end parts remain.
Ref<WZSelect> twoLevelRange(const char* x, const char* y, int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
  // With one major value the two limits must hold together. March 5 to March 20 is month 3 and day
  // 5 to 20; the union below would give day >= 5 or day <= 20, which is the whole month. This
  // branch needs ya <= yb, which the caller ensures by ordering the texts.
  if (xa == xb) return intersect({component(x, "=", xa), componentRange(y, ya, yb)});
  // March 10 to June 5 becomes three parts: month 3 with day >= 10, months 4 and 5 whole, and
  // month 6 with day <= 5.
  return unite({intersect({component(x, "=", xa), component(y, ">=", ya)}), componentBetween(x, xa, xb),
                intersect({component(x, "=", xb), component(y, "<=", yb)})});
}

// The range between two partial dates; nil, and *isValid NO, for an unsupported combination.
Ref<WZSelect> partialRange(WZDateParser* p1, WZDateParser* p2, bool* isValid) {
  // Texts whose largest components differ give nil here, and *isValid stays as the caller set it.
  if (p1->largestComponent() != p2->largestComponent()) return nullptr;
  // Just the components named by both texts take part. A text with month and day (6) against one
  // with month alone (2) leaves 2, so the range is by month.
  uint32_t bits = p1->status() & p2->status() & 54;
  const char* month = WZPropertyExifCaptureMonthOfYear;
  const char* day = WZPropertyExifCaptureDayOfMonth;
  const char* hour = WZPropertyExifCaptureHourOfDay;
  const char* minute = WZPropertyExifCaptureMinuteOfHour;
  // The major component of the combination.
  std::optional<int64_t> (WZDateParser::*major)() const = nullptr;
  switch (bits) {
    case 2:
    case 6:
    case 18:
    case 50:
    case 22:
    case 54:
      major = &WZDateParser::month;
      break;
    case 4:
      major = &WZDateParser::day;
      break;
    case 16:
    case 48:
      major = &WZDateParser::hour;
      break;
    // Combinations without a rule land here, such as 0 for nothing in common or 20 for day and
    // hour without a month. The flag lets the caller tell this nil from an ordinary empty result.
    default:
      platform::consoleLog("Warning: unsupported date range search of type: " + std::to_string(bits));
      *isValid = false;
      return nullptr;
  }
  // Only texts of one major value are put in order: across major values the order given is
  // kept, so a range that wraps (December 20 to January 5) keeps its two end parts.
  WZDateParser* a = p1;
  WZDateParser* b = p2;
  // March 20 to March 5 is turned into March 5 to March 20, because the branches for equal major
  // values put both limits into one inclusive range that needs the lower one first.
  if ((a->*major)() == (b->*major)() && a->compare(*b) > 0) std::swap(a, b);
  // The cases below read components whose bit is set in both texts, so the 0 is a fallback for an
  // absent value and not a real month, day or hour.
  auto v = [](WZDateParser* p, std::optional<int64_t> (WZDateParser::*get)() const) { return (p->*get)().value_or(0); };
  auto single = [&](const char* keyPath, std::optional<int64_t> (WZDateParser::*get)() const) -> Ref<WZSelect> {
    int64_t from = v(a, get), to = v(b, get);
    // Months 3 to 6 form one inclusive range. Months 11 to 2 have from above to, so they become
    // month >= 11 or month <= 2.
    if (from <= to) return componentRange(keyPath, from, to);
    return unite({component(keyPath, ">=", from), component(keyPath, "<=", to)});  // wraps
  };
  switch (bits) {
    case 2:
      return single(month, &WZDateParser::month);
    case 4:
      return single(day, &WZDateParser::day);
    case 16:
      return single(hour, &WZDateParser::hour);
    case 6:
      return twoLevelRange(month, day, v(a, &WZDateParser::month), v(a, &WZDateParser::day), v(b, &WZDateParser::month),
                           v(b, &WZDateParser::day));
    // 18 and 50 share one rule on month and hour; the minutes that 50 also carries play no part in
    // the range.
    case 18:
    case 50:
      return twoLevelRange(month, hour, v(a, &WZDateParser::month), v(a, &WZDateParser::hour),
                           v(b, &WZDateParser::month), v(b, &WZDateParser::hour));
    // 9:30 to 11:15 becomes hour 9 with minute >= 30, hour 10 whole, and hour 11 with minute <=
    // 15.
    case 48:
      return twoLevelRange(hour, minute, v(a, &WZDateParser::hour), v(a, &WZDateParser::minute),
                           v(b, &WZDateParser::hour), v(b, &WZDateParser::minute));
    default: {
      // 22 and 54: month, day and hour.
      int64_t mA = v(a, &WZDateParser::month), dA = v(a, &WZDateParser::day), hA = v(a, &WZDateParser::hour);
      int64_t mB = v(b, &WZDateParser::month), dB = v(b, &WZDateParser::day), hB = v(b, &WZDateParser::hour);
      // On a single day the hours form one inclusive range, so hA must not exceed hB; the ordering
      // above sees to that because the months are equal.
      if (mA == mB && dA == dB)
        return intersect({component(month, "=", mA), component(day, "=", dA), componentRange(hour, hA, hB)});
      // Within one month the two-level rule is applied to day and hour. March 10, 14h to March 12,
      // 9h gives day 10 from hour 14, day 11 whole, and day 12 up to hour 9, all tied to month 3.
      if (mA == mB)
        return intersect(
            {component(month, "=", mA),
             unite({intersect({component(day, "=", dA), component(hour, ">=", hA)}), componentBetween(day, dA, dB),
                    intersect({component(day, "=", dB), component(hour, "<=", hB)})})});
      // Five parts cover different months. March 10, 14h to June 5, 9h gives March 10 from hour
      // 14, March after the 10th, April and May, June before the 5th, and June 5 up to hour 9.
      return unite({intersect({component(month, "=", mA), component(day, "=", dA), component(hour, ">=", hA)}),
                    intersect({component(month, "=", mA), component(day, ">", dA)}), componentBetween(month, mA, mB),
                    intersect({component(month, "=", mB), component(day, "<", dB)}),
                    intersect({component(month, "=", mB), component(day, "=", dB), component(hour, "<=", hB)})});
    }
  }
}

}  // namespace

// Adds one level of a comparison that runs from the largest component down. "After 2010-05-10"
// grows over three calls into year > 2010, or year = 2010 and month > 5, or year = 2010 and month
// = 5 and day > 10. The caller must go from large to small and pass the same two lists to every
// call.
void WZSelect::addRelativeSelectForKeyPathComparatorValueToRelativeSelectsUsingEqualitySelects(
    const std::string& keyPath, const std::string& comparator, const Value& value, std::vector<Ref<WZSelect>>& relative,
    std::vector<Ref<WZSelect>>& equality) {
  auto make = [&keyPath, &value](const std::string& c) {
    return WZPropertySelect::selectFromPropertyKeyPathWherePredicate(
        keyPath, P::predicateWithKeyComparatorValue(WZPropertyNumberValue, c, value));
  };
  Ref<WZSelect> rel = make(comparator);
  if (!equality.empty()) {
    // Works on a copy, so the relative test of this level does not end up among the equalities
    // that later levels build on.
    SelectList members = equality;
    members.push_back(rel);
    relative.push_back(WZSelectGroup::intersectWithSubQueries(members));
  } else {
    relative.push_back(rel);
  }
  // Added last: the relative part above must hold the equalities of larger components and not its
  // own.
  equality.push_back(make("="));
}

// Besides returning the select, this records on the query whether its values could be used.
// Qualifiers 18 and 19 take their date from the query's offset instead of its first value.
Ref<WZSelect> WZSelect::dateSelectFromSingleItemQuery(WZSingleItemQuery* query) {
  if (!query) return nullptr;
  int64_t q = query->qualifier();
  std::optional<platform::Date> reference =
      q == 18 || q == 19 ? query->dateFromDateOffset() : std::optional<platform::Date>();
  bool valid = true;
  Ref<WZSelect> select =
      dateSelectForQualifierFirstValueSecondValue(q, query->firstValue(), query->secondValue(), reference, &valid);
  query->setIsValid(valid);
  return select;
}

Ref<WZSelect> WZSelect::dateSelectForQualifierFirstValueSecondValue(int64_t q, const Value& first, const Value& second,
                                                                    const std::optional<platform::Date>& relativeDate,
                                                                    bool* isValid) {
  bool valid = true;
  // Callers may pass null when they don't need the flag; the local then takes the writes below.
  if (!isValid) isValid = &valid;
  *isValid = true;
  // A qualifier without a comparator gets empty text here. The range qualifier 20 never reads it.
  std::string comp = P::convertQualifierToComparator(q).value_or(std::string());
  if (q == 18 || q == 19) return relativeDate ? imageDateSelect(comp, Value(*relativeDate)) : nullptr;
  if (!first) return nullptr;
  if (first.isDate()) {
    if (q >= 14 && q <= 17) return imageDateSelect(comp, first);
    if (q != 20 || !second) return nullptr;
    // The two dates may come in either order; the range needs the earlier one first.
    bool ascending = first.compare(second) <= 0;
    return imageDateRange(ascending ? first : second, ascending ? second : first);
  }
  auto p1 = platform::makeRef<WZDateParser>();
  p1->parseTimestampString(first);
  // A text that stands for a whole period is compared through its first and last moments, not
  // component by component.
  if (p1->isDateRange()) {
    std::optional<platform::Date> low1 = p1->lowestDate(), high1 = p1->highestDate();
    if (!low1 || !high1) return nullptr;
    switch (q) {
      case 14:
      case 15:
        // A period of a single moment needs no range, so the plain comparator does. Otherwise "is
        // 2010" means from its first to its last moment, and "is not 2010" means before the first
        // or after the last.
        if (*low1 == *high1) return imageDateSelect(comp, Value(*low1));
        if (q == 14) return imageDateRange(Value(*low1), Value(*high1));
        return imageDateSelect(P::orRangeForKey(WZVersionImageDate, "<", Value(*low1), ">", Value(*high1)));
      // After a period means after its last moment and before it means before its first, so
      // neither "after 2010" nor "before 2010" includes a date within 2010.
      case 16:
        return imageDateSelect(">", Value(*high1));
      case 17:
        return imageDateSelect("<", Value(*low1));
      case 20: {
        if (!second) return nullptr;
        auto p2 = platform::makeRef<WZDateParser>();
        p2->parseTimestampString(second);
        return periodRange(*low1, *high1, *p2);
      }
      default:
        return nullptr;
    }
  }
  // No component was recognised in the text. The flag marks the query as invalid, where the other
  // nil results above leave it valid.
  if (p1->status() == 0) {
    *isValid = false;
    return nullptr;
  }
  switch (q) {
    case 14:
    case 15: {
      SelectList list;
      for (const Component& c : components()) {
        if (std::optional<int64_t> v = ((*p1).*(c.value))()) {
          // A text with an AM/PM mark but no hour still limits the half of the day. "Is PM" and
          // "is not AM" give hour >= 12; "is AM" and "is not PM" give hour < 12.
          list.push_back(component(c.keyPath, comp, *v));
        } else if (c.bit == WZDateParser::kHourFound && p1->amPmIndicator()) {
          bool pm = *p1->amPmIndicator() != 0;
          list.push_back(component(WZPropertyExifCaptureHourOfDay, pm == (q == 14) ? ">=" : "<", 12));
        }
      }
      if (list.empty()) return nullptr;
      // Equality needs every component to match, but inequality needs just one to differ: not May
      // 10 is month other than 5 or day other than 10.
      return q == 14 ? intersect(list) : unite(list);
    }
    case 16:
    case 17: {
      SelectList relative, equality;
      bool started = false;
      for (const Component& c : components()) {
        std::optional<int64_t> v = ((*p1).*(c.value))();
        // Missing components before the first one found are skipped, but a gap after it ends the
        // walk. A month and an hour without a day compare by month alone, as the hour has no order
        // without the day.
        if (!v) {
          if (started) break;
          continue;
        }
        started = true;
        addRelativeSelectForKeyPathComparatorValueToRelativeSelectsUsingEqualitySelects(c.keyPath, comp, Value(*v),
                                                                                        relative, equality);
      }
      if (relative.empty()) return nullptr;
      return unite(relative);
    }
    case 20: {
      if (!second) return nullptr;
      auto p2 = platform::makeRef<WZDateParser>();
      p2->parseTimestampString(second);
      std::optional<platform::Date> low1 = p1->lowestDate(), high1 = p1->highestDate();
      // Two texts that both fix whole dates are compared as periods; anything looser goes to the
      // component rules, which may also mark the query invalid.
      if (low1 && high1 && p2->year()) return periodRange(*low1, *high1, *p2);
      return partialRange(p1.get(), p2.get(), isValid);
    }
    default:
      return nullptr;
  }
}

}  // namespace QZN
