/*
 * Checks a sort rule that puts records without a value last whichever way the sort runs. Small
 * dictionaries stand for records, and ids() reduces a sorted array to its names for comparison.
 * The tests go through whole sorts, alone and with a second rule, and through single comparisons
 * whose sign shows what the direction reverses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/model/WZNullAtEndSortDescriptor.h"

using platform::makeRef;
using platform::Ref;
using platform::SortDescriptor;
using platform::Value;
using platform::ValueArray;
using QZN::WZNullAtEndSortDescriptor;

namespace {

// Records as dictionaries: "id" names them, "n" is the sorted value (absent: missing).
Value record(const char* id, Value n = Value()) {
  Value r = Value::dictionary({{"id", id}});
  // A nil value leaves the key out altogether, whereas Value::null() is stored, so both kinds of
  // missing value can be built.
  if (!n.isNil()) r.mutableDictionary()[Value("n")] = n;
  return r;
}

std::vector<std::string> ids(const ValueArray& records) {
  std::vector<std::string> out;
  for (const Value& r : records) out.push_back(r[Value("id")].text());
  return out;
}

TEST(WZNullAtEndSortDescriptor, MissingValuesSortLastInBothDirections) {
  struct Case {
    bool ascending;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {true, {"one", "three", "nil"}},
      {false, {"three", "one", "nil"}},
  };
  for (const Case& c : cases) {
    ValueArray records = {record("three", 3), record("nil"), record("one", 1)};
    SortDescriptor::sortArrayUsingDescriptors(records, {makeRef<WZNullAtEndSortDescriptor>("n", c.ascending)});
    EXPECT_EQ(ids(records), c.order) << c.ascending;
  }
}

TEST(WZNullAtEndSortDescriptor, MissingValuesAreEqualSoTheNextRuleDecides) {
  // The null placeholder counts as missing, like nil.
  ValueArray records = {record("a"), record("b", 2), record("c", Value::null()), record("d", 1), record("e")};
  ValueArray byValue = records;
  SortDescriptor::sortArrayUsingDescriptors(byValue, {makeRef<WZNullAtEndSortDescriptor>("n", true)});
  EXPECT_EQ(ids(byValue), (std::vector<std::string>{"d", "b", "a", "c", "e"}));  // stable among the missing
  // Values descend first, 2 then 1, giving b and d. The three missing ones tie, so the second rule
  // orders them by id downwards: e, c, a.
  SortDescriptor::sortArrayUsingDescriptors(
      records, {makeRef<WZNullAtEndSortDescriptor>("n", false), makeRef<SortDescriptor>("id", false)});
  EXPECT_EQ(ids(records), (std::vector<std::string>{"b", "d", "e", "c", "a"}));

  struct Case {
    Value a, b;
    int ascending, descending;
  };
  const Case cases[] = {
      {record("x", 3), record("y"), -1, -1},           {record("x"), record("y", 3), 1, 1},
      {record("x"), record("y", Value::null()), 0, 0}, {record("x", 1), record("y", 2), -1, 1},
      {record("x", 2), record("y", 2.0), 0, 0},
  };
  // Direction reverses the sign only when both values are present: 1 against 2 gives -1 and 1.
  // Against a missing value the result is the same both ways, and 2 equals 2.0.
  WZNullAtEndSortDescriptor up("n", true), down("n", false);
  for (const Case& c : cases) {
    EXPECT_EQ(up.compareObjectToObject(c.a, c.b), c.ascending) << c.a.description() << c.b.description();
    EXPECT_EQ(down.compareObjectToObject(c.a, c.b), c.descending) << c.a.description() << c.b.description();
  }
}

TEST(WZNullAtEndSortDescriptor, PresentValuesUseTheNamedComparison) {
  ValueArray records = {record("1", "beta"), record("2"), record("3", "Alpha"), record("4", "alpha2")};
  SortDescriptor::sortArrayUsingDescriptors(records,
                                            {makeRef<WZNullAtEndSortDescriptor>("n", true, "caseInsensitiveCompare")});
  // Ignoring case, "Alpha" is the beginning of "alpha2" and comes before it, then "beta". Record 2
  // has no value to compare and goes last.
  EXPECT_EQ(ids(records), (std::vector<std::string>{"3", "4", "1", "2"}));
}

}  // namespace
