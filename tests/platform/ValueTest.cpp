/*
 * Checks one value type that can hold nil, null, numbers, text, dates, data, collections and
 * objects, through its public operations alone. The first tests cover equality, hashing,
 * conversions and copying; the later ones cover nested collections, whose hash, depth and tree
 * size must cost no more than the storage they share. Against that saving stands the other demand:
 * a change made through a mutable accessor, or inside a held object, must still show in the next
 * answer. A helper builds values whose paths double at each level while their storage grows by one
 * array.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/Value.h"

using platform::Value;

namespace {

struct EqCase {
  const char* what;
  Value a, b;
  bool equal;
};

TEST(Value, EqualityAndHashTable) {
  // Numbers compare by exact value across kinds. 2^62+1 needs 63 bits and a double keeps 53, so
  // converting both sides to double would make that row equal; reading the largest unsigned value
  // as signed would likewise turn it into -1.
  const EqCase cases[] = {
      {"int == double", Value(1), Value(1.0), true},
      {"int == YES", Value(1), Value(true), true},
      {"double == NO", Value(0.0), Value(false), true},
      {"uint == int", Value(7u), Value(7), true},
      {"big uint != -1", Value(std::numeric_limits<unsigned long long>::max()), Value(-1), false},
      {"2^62+1 != its double", Value((1LL << 62) + 1), Value(double(1LL << 62)), false},
      {"1.5 != 1", Value(1.5), Value(1), false},
      {"text == text", Value("abc"), Value(std::string("abc")), true},
      {"text != number", Value("1"), Value(1), false},
      {"nil != null", Value(), Value::null(), false},
      {"nil == nil", Value(), Value(), true},
      {"null == null", Value::null(), Value::null(), true},
      {"arrays by element", Value::array({1, "x", Value::array({2.0})}), Value::array({1.0, "x", Value::array({2})}),
       true},
      {"array order matters", Value::array({1, 2}), Value::array({2, 1}), false},
      {"sets by member", Value::set({1, 2, 3}), Value::set({3.0, 2, 1}), true},
      {"dictionaries", Value::dictionary({{"a", 1}, {2, "b"}}), Value::dictionary({{2.0, "b"}, {"a", true}}), true},
      {"data", Value::data("ab", 2), Value::data("ab", 2), true},
      {"data != text", Value::data("ab", 2), Value("ab"), false},
      {"dates", Value(platform::Date(5)), Value(platform::Date(5)), true},
      {"date != number", Value(platform::Date(5)), Value(5), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    // A mixed pair may take a different branch for each order of operands, so equality is asked
    // both ways.
    EXPECT_EQ(c.b == c.a, c.equal) << c.what;
    // Equal values must hash alike or a table would miss them. Unequal ones may collide, so
    // nothing is asked of their hashes here.
    if (c.equal) {
      EXPECT_EQ(c.a.hash(), c.b.hash()) << c.what;
    }
  }
}

TEST(Value, UsableAsKeysAcrossNumberKinds) {
  platform::ValueDictionary d;
  d[Value(5)] = "five";
  // This lookup succeeds only if both the hash and the equality disregard the number's kind.
  EXPECT_EQ(d.count(Value(5.0)), 1u);
  EXPECT_EQ(d.count(Value(5u)), 1u);
  EXPECT_EQ(d.count(Value("5")), 0u);
}

TEST(Value, StringValueOfNumbers) {
  EXPECT_EQ(Value(5.0).stringValue(), "5");
  EXPECT_EQ(Value(0.1).stringValue(), "0.1");
  EXPECT_EQ(Value(-2.5).stringValue(), "-2.5");
  // Sixteen digits are enough to read this double back exactly, while 0.1 above gets no digits
  // beyond those it needs.
  EXPECT_EQ(Value(1.0 / 3).stringValue(), "0.3333333333333333");
  EXPECT_EQ(Value(true).stringValue(), "1");
  EXPECT_EQ(Value(-42).stringValue(), "-42");
  // This is 2^64 - 1, which a signed conversion would print as -1.
  EXPECT_EQ(Value(18446744073709551615ull).stringValue(), "18446744073709551615");
  EXPECT_EQ(Value().stringValue(), "");
}

TEST(Value, Conversions) {
  EXPECT_TRUE(Value("YES").boolValue());
  EXPECT_TRUE(Value(" 12").boolValue());
  EXPECT_FALSE(Value("0").boolValue());
  EXPECT_FALSE(Value("no").boolValue());
  // Reading skips the leading blanks and stops at the first character that is no digit, which
  // leaves 42.
  EXPECT_EQ(Value("  42abc").longLongValue(), 42);
  EXPECT_EQ(Value("3.75").doubleValue(), 3.75);
  EXPECT_EQ(Value(3.9).intValue(), 3);
  // Truncation goes towards zero; rounding down would give -4.
  EXPECT_EQ(Value(-3.9).longLongValue(), -3);
  // A plain cast of a double outside the integer's range is undefined in C++, so the conversion
  // stops at the largest value.
  EXPECT_EQ(Value(1e300).longLongValue(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Value().intValue(), 0);
  EXPECT_EQ(Value(Value::array({1})).doubleValue(), 0.0);
}

TEST(Value, CopyOnWrite) {
  Value a = Value::array({1, 2});
  Value b = a;
  // b shares its storage with a until this call, which must give b a copy of its own before the
  // push.
  b.mutableArray().push_back(3);
  EXPECT_EQ(a.count(), 2u);
  EXPECT_EQ(b.count(), 3u);
  Value n;
  // Asking a nil value for its mutable dictionary turns it into an empty one, ready for the new
  // key.
  n.mutableDictionary()["k"] = 1;
  EXPECT_EQ(n["k"], Value(1));
  EXPECT_TRUE(n["missing"].isNil());
  EXPECT_TRUE(Value(1).at(0).isNil());
}

TEST(Value, NullTextPointerIsNil) {
  const char* p = nullptr;
  EXPECT_TRUE(Value(p).isNil());
}

}  // namespace

namespace {

using platform::ValueArray;

// n levels, each an array holding the level below twice: n + 1 collections stored, a tree
// of 2^(n+1) - 1 values.
Value doublingArrays(int n, Value leaf = Value::array({})) {
  Value v = std::move(leaf);
  // Both members are copies of the same v. For n = 3 and an empty leaf the tree sizes run 1, 3, 7,
  // 15 and the depth ends at 4.
  for (int i = 0; i < n; ++i) v = Value::array({v, v});
  return v;
}

TEST(Value, SharedCollectionsCostTheirStorageNotTheirTree) {
  // 200 levels would take 2^200 steps if any of these walked the tree.
  Value a = doublingArrays(200);
  Value b = doublingArrays(200);  // equal, but no collection in common
  EXPECT_EQ(a.depth(), 201u);
  // The true size, 2^201 - 1, does not fit in 64 bits, so the sum stops at the maximum instead of
  // wrapping.
  EXPECT_EQ(a.treeSize(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(a.hash(), b.hash());
  // With no storage in common, a check for identical pointers alone would still leave 2^200 paths
  // to compare.
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == a);
  // The only difference lies in the leaf, 200 levels down, and has to reach the outermost hash.
  Value c = doublingArrays(200, Value::array({1}));
  EXPECT_FALSE(a == c);
  EXPECT_NE(a.hash(), c.hash());
  platform::ValueSet set{a, b, c};
  EXPECT_EQ(set.size(), 2u);
  // Dictionaries and sets as members, and as keys.
  Value d = Value::array({});
  // Each round adds two levels, the set used as a key and the dictionary around it, so the depth
  // ends at 1 + 2 * 100.
  for (int i = 0; i < 100; ++i) d = Value::dictionary({{"k", d}, {Value::set({d}), d}});
  EXPECT_EQ(d.depth(), 201u);
  EXPECT_EQ(d, d);
  EXPECT_EQ(Value(d).hash(), d.hash());
}

TEST(Value, BoundsCountEveryPath) {
  // A value counts one for itself plus all its members. The dictionary row is 1 for itself, 2 for
  // its keys, 1 for the number and 2 for the inner array, which gives 6.
  const struct {
    const char* what;
    Value v;
    uint64_t depth, size;
  } cases[] = {
      {"nil", Value(), 1, 1},
      {"number", Value(5), 1, 1},
      {"empty array", Value::array({}), 1, 1},
      {"flat array", Value::array({1, 2, 3}), 2, 4},
      {"dictionary counts its keys", Value::dictionary({{"a", 1}, {"b", Value::array({2})}}), 3, 6},
      {"set", Value::set({Value::array({}), 1}), 2, 3},
      {"shared member counted twice", doublingArrays(3), 4, 15},
      {"uneven", Value::array({1, Value::array({Value::array({})}), 2}), 3, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.depth(), c.depth) << c.what;
    EXPECT_EQ(c.v.treeSize(), c.size) << c.what;
  }
}

TEST(Value, DeepValuesAreDestroyedWithoutRecursion) {
  // Far deeper than any thread's stack allows for a recursive destructor.
  Value chain = Value::array({});
  for (int i = 0; i < 200000; ++i) chain = Value::array({chain});
  EXPECT_EQ(chain.depth(), 200001u);
  Value dictionaries = 1;
  // Here the nesting runs through the keys, so releasing a dictionary must unwind that path
  // without recursion too.
  for (int i = 0; i < 100000; ++i) dictionaries = Value::dictionary({{Value::set({dictionaries}), i}});
  Value copy = chain;
  chain = Value();
  EXPECT_EQ(copy.depth(), 200001u);  // a shared value outlives one owner
  // The last owner goes here, which releases all 200001 nested arrays at once.
  copy = Value();
  dictionaries = Value();
}

TEST(Value, ChangesThroughMutableAccessorsAreSeen) {
  Value v = Value::array({1});
  // The hash and depth are read before the change, so a kept result that was not dropped would
  // show up as a stale answer below.
  size_t before = v.hash();
  EXPECT_EQ(v.depth(), 2u);
  ValueArray& items = v.mutableArray();
  items.push_back(Value::array({Value::array({})}));
  EXPECT_EQ(v.depth(), 3u);
  EXPECT_NE(v.hash(), before);
  items.push_back(2);  // still open: nothing computed was kept
  EXPECT_EQ(v.treeSize(), 5u);
  EXPECT_EQ(v, Value::array({1, Value::array({Value::array({})}), 2}));
  EXPECT_EQ(v.hash(), Value::array({1, Value::array({Value::array({})}), 2}).hash());
  Value shared = v;  // shared, so frozen: a change detaches a copy
  v.mutableArray().pop_back();
  EXPECT_EQ(shared.treeSize(), 5u);
  EXPECT_EQ(v.treeSize(), 4u);
}

// An object whose hash and equality follow a field that changes.
struct Counter : platform::Object {
  int n = 0;
  size_t hash() const override { return static_cast<size_t>(n); }
  bool isEqual(const platform::Object* o) const override {
    // The cast gives null both for a null pointer and for an object of another type, so either one
    // compares unequal.
    auto* c = dynamic_cast<const Counter*>(o);
    return c && c->n == n;
  }
};

TEST(Value, HashesOfCollectionsHoldingObjectsFollowTheObjects) {
  auto counter = platform::makeRef<Counter>();
  Value v = Value::array({Value::array({Value(counter)})});
  // The copy makes the storage shared and so frozen, the state in which a computed hash could be
  // kept. The object inside must prevent that, since its field can change without the array
  // knowing.
  Value copy = v;
  size_t before = v.hash();
  counter->n = 41;
  EXPECT_NE(v.hash(), before);
  auto other = platform::makeRef<Counter>();
  other->n = 41;
  EXPECT_EQ(v, Value::array({Value::array({Value(other)})}));
}

}  // namespace
