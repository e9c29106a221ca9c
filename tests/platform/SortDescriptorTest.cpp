/*
 * Checks reading values by key path and sorting arrays by descriptors, using small
 * reference-counted records. Item publishes its accessors as named getters, so both a path such as
 * "parent.name" and a sort key reach the record through text. The sorting tests build an array,
 * sort it and compare the names in the resulting order. Value arrays are sorted in place, so one
 * test's later sorts start from the order left by the earlier ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Class.h"
#include "platform/KeyValue.h"
#include "platform/SortDescriptor.h"

using platform::Class;
using platform::makeRef;
using platform::Object;
using platform::Ref;
using platform::SortDescriptor;
using platform::Value;
using platform::ValueArray;

namespace sorttest {

// A record with a name, a number and a parent, read by name.
class Item : public Object {
  QUILLAN_CLASS
 public:
  // Without a parent the reference is null, which is what ends the path "parent.parent.name" in
  // the key-path test.
  Item(std::string name, Value number, Ref<Item> parent = nullptr)
      : name_(std::move(name)), number_(std::move(number)), parent_(std::move(parent)) {}
  const std::string& name() const { return name_; }
  Value number() const { return number_; }
  Ref<Item> parent() const { return parent_; }

 private:
  std::string name_;
  Value number_;
  Ref<Item> parent_;
};

QUILLAN_DEFINE_CLASS(Item, Object, nullptr, [](Class& c) {
  c.addGetter<Item>("name", Class::Kind::Object, [](const Item& i) { return Value(i.name()); });
  // The number is already a Value, so it is passed on unwrapped. A dictionary stored there lets a
  // path go on into its keys.
  c.addGetter<Item>("number", Class::Kind::Object, [](const Item& i) { return i.number(); });
  c.addGetter<Item>("parent", Class::Kind::Object, [](const Item& i) { return Value(i.parent()); });
  // Orders items by the length of their names.
  c.addMethod<Item>("compareByLength", 1, Class::Kind::Object, [](Item& i, std::span<const Value> a) {
    // An argument that is not an Item counts as equal. The sizes are cast to int before
    // subtracting, because unsigned sizes would wrap: "Zy" against "ccc" must give 2 - 3 = -1.
    auto other = a[0].objectAs<Item>();
    return Value(other ? static_cast<int>(i.name().size()) - static_cast<int>(other->name().size()) : 0);
  });
})

std::vector<std::string> names(const ValueArray& items) {
  std::vector<std::string> out;
  // An element that is not an Item adds its description, so a wrong result shows up in the failure
  // text instead of dereferencing null.
  for (const Value& v : items) out.push_back(v.objectAs<Item>() ? v.objectAs<Item>()->name() : v.description());
  return out;
}

TEST(KeyValue, WalksDeclaredGettersAndDictionaries) {
  auto root = makeRef<Item>("root", Value::dictionary({{"label", "top"}}));
  auto child = makeRef<Item>("child", Value::null(), root);
  struct Case {
    const char* path;
    Value value;
  };
  const Case cases[] = {
      {"name", "child"},
      {"parent.name", "root"},
      {"parent.number.label", "top"},  // through a dictionary
      {"number", Value::null()},       // a null at the end is the value
      {"number.label", Value()},       // a null on the way ends the walk
      {"parent.parent.name", Value()},
      {"undeclared", Value()},
      {"name.length", Value()},  // a text has no keys
      {"", Value()},
  };
  for (const Case& c : cases) {
    Value v = platform::valueForKeyPath(Value(child), c.path);
    // The kind is checked apart from the value, so a result of another kind fails whatever
    // equality makes of it.
    EXPECT_EQ(v.kind(), c.value.kind()) << c.path;
    EXPECT_EQ(v, c.value) << c.path;
  }
}

TEST(SortDescriptor, SortsStablyByDescriptorsInTurn) {
  ValueArray items = {Value(makeRef<Item>("b", 2)), Value(makeRef<Item>("a", 1)), Value(makeRef<Item>("c", 2)),
                      Value(makeRef<Item>("d", 1))};
  SortDescriptor::sortArrayUsingDescriptors(items, {makeRef<SortDescriptor>("number", true)});
  EXPECT_EQ(names(items), (std::vector<std::string>{"a", "d", "b", "c"}));  // equal numbers keep their order
  // The second descriptor decides only where the first finds a tie: descending numbers give {b, c}
  // before {a, d}, then descending names turn these into c, b and d, a.
  SortDescriptor::sortArrayUsingDescriptors(
      items, {makeRef<SortDescriptor>("number", false), makeRef<SortDescriptor>("name", false)});
  EXPECT_EQ(names(items), (std::vector<std::string>{"c", "b", "d", "a"}));
  // With no descriptors there is nothing to compare by, so the order of the previous sort must
  // stay.
  SortDescriptor::sortArrayUsingDescriptors(items, {});
  EXPECT_EQ(names(items), (std::vector<std::string>{"c", "b", "d", "a"}));
}

TEST(SortDescriptor, FindsComparisonsByName) {
  // Only values with text can be told apart here. The empty check comes first because back() on an
  // empty string is undefined. "Bb" against "Zy" gives 'b' - 'y', which is negative, so "Bb" goes
  // first.
  SortDescriptor::registerComparison("byLastLetter", [](const Value& a, const Value& b) {
    return a.text().empty() || b.text().empty() ? 0 : a.text().back() - b.text().back();
  });
  struct Case {
    const char* key;
    const char* selector;
    std::vector<std::string> names;
  };
  // In the compareByLength row "Zy" and "Bb" tie at two letters and keep their input order, while
  // "compare" puts capitals before small letters.
  const Case cases[] = {
      {"name", "compare", {"Bb", "Zy", "aaaz", "ccc"}},
      {"name", "caseInsensitiveCompare", {"aaaz", "Bb", "ccc", "Zy"}},
      {"name", "byLastLetter", {"Bb", "ccc", "Zy", "aaaz"}},
      {"parent", "compareByLength", {"Zy", "Bb", "ccc", "aaaz"}},  // a method of the value's class
      {"name", "noSuchComparison", {"ccc", "aaaz", "Zy", "Bb"}},   // equal: the order stays
  };
  for (const Case& c : cases) {
    ValueArray items;
    // Each parent carries its item's name, so sorting by "parent" can be checked through the
    // items' own names. The array is built anew for each case because the sort changes it.
    for (const char* n : {"ccc", "aaaz", "Zy", "Bb"}) items.push_back(Value(makeRef<Item>(n, 0, makeRef<Item>(n, 0))));
    SortDescriptor::sortArrayUsingDescriptors(items, {makeRef<SortDescriptor>(c.key, true, c.selector)});
    EXPECT_EQ(names(items), c.names) << c.selector;
  }
}

// Puts odd numbers before even ones, whatever the key and direction.
class OddFirst : public SortDescriptor {
 public:
  // The key and direction only satisfy the base constructor; the override below reads neither.
  OddFirst() : SortDescriptor("number", true) {}
  int compareObjectToObject(const Value& a, const Value& b) const override {
    // A negative odd number leaves -1, which still counts as true. Anything that is not an Item
    // counts as even.
    auto odd = [](const Value& v) { return v.objectAs<Item>() && v.objectAs<Item>()->number().longLongValue() % 2; };
    return odd(a) == odd(b) ? 0 : odd(a) ? -1 : 1;
  }
};

TEST(SortDescriptor, AsksASubclassesOwnRuleBesidePlainOnes) {
  ValueArray items;
  for (int n : {4, 1, 2, 3}) items.push_back(Value(makeRef<Item>(std::to_string(n), n)));
  // The subclass rule splits 4, 1, 2, 3 into {1, 3} and {4, 2}; within each group it returns 0, so
  // the plain descending descriptor gives 3, 1 and 4, 2.
  SortDescriptor::sortArrayUsingDescriptors(items, {makeRef<OddFirst>(), makeRef<SortDescriptor>("number", false)});
  EXPECT_EQ(names(items), (std::vector<std::string>{"3", "1", "4", "2"}));
}

TEST(SortDescriptor, SortsRecordArrays) {
  std::vector<Ref<Item>> items = {makeRef<Item>("x", 3), makeRef<Item>("y", 1), makeRef<Item>("z", 2)};
  auto sorted = SortDescriptor::sortedArrayUsingDescriptors(items, {makeRef<SortDescriptor>("number", false)});
  // Stops the test here on a wrong size, since the indexes below would run past the end.
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0]->name(), "x");
  EXPECT_EQ(sorted[1]->name(), "z");
  EXPECT_EQ(sorted[2]->name(), "y");
  EXPECT_EQ(items[0]->name(), "x");  // the input is left as it was
  EXPECT_EQ(items[1]->name(), "y");
}

}  // namespace sorttest
