/*
 * Checks the order and membership rules of a queue that holds an element once and can be filled at
 * either end. Adding at the end leaves a queued element where it is, while adding to the front
 * moves it there. A table pairs ways of filling a new queue with the order in which its elements
 * should be popped. Further tests cover bulk removal, taking everything at once, and elements that
 * never compare equal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "sql/VxIdSequence.h"
#include "sql/VxUniqueQueue.h"

using JVMB_QUILLA::VxIdSequence;
using JVMB_QUILLA::VxUniqueQueue;
using platform::makeRef;
using platform::Value;

namespace uq {

// An id sequence as a row-id list gives it: ascending ids.
class Ids : public platform::Object, public VxIdSequence {
 public:
  explicit Ids(std::vector<uint64_t> ids) : ids_(std::move(ids)) {}
  uint64_t idSequenceCount() const override { return ids_.size(); }
  // Visits the ids in the order the constructor received them, so the caller must pass them
  // ascending; a false from visit ends the walk.
  void forEachIdInSequence(const std::function<bool(uint64_t)>& visit) const override {
    for (uint64_t id : ids_)
      if (!visit(id)) return;
  }

 private:
  std::vector<uint64_t> ids_;
};

// Empties the queue by popping until nil comes back. Nil can serve as the end mark because the
// queue does not accept it as an element.
std::vector<Value> drain(VxUniqueQueue& q) {
  std::vector<Value> out;
  for (Value v = q.popFrontObject(); !v.isNil(); v = q.popFrontObject()) out.push_back(v);
  return out;
}

using Values = std::vector<Value>;

TEST(UniqueQueue, Orders) {
  using Fill = std::function<void(VxUniqueQueue&)>;
  const std::vector<std::tuple<const char*, Fill, Values>> cases = {
      {"at end",
       [](auto& q) {
         q.addAtEnd("a");
         q.addAtEnd("b");
         q.addAtEnd("c");
       },
       {"a", "b", "c"}},
      {"to front moves",
       [](auto& q) {
         q.addAtEnd("a");
         q.addAtEnd("b");
         q.addToFront("b");
       },
       {"b", "a"}},
      {"twice at end",
       [](auto& q) {
         q.addAtEnd("a");
         q.addAtEnd("a");
       },
       {"a"}},
      {"batch to front lands reversed",
       [](auto& q) {
         // Each element goes to the very front in turn: a, then b before it, then c before both,
         // so c is popped first.
         q.addObjectsToFront(Value::array({"a", "b", "c"}));
       },
       {"c", "b", "a"}},
      {"remove from the middle",
       [](auto& q) {
         q.addObjectsToEnd(Value::array({"a", "b", "c"}));
         q.removeObject("b");
       },
       {"a", "c"}},
      {"row-id list in ascending order",
       [](auto& q) {
         q.addObjectsToEnd(Value(makeRef<Ids>(std::vector<uint64_t>{3, 5})));
       },
       {3, 5}},
      {"batch at end keeps earlier places",
       [](auto& q) {
         q.addAtEnd("b");
         // b is already queued and keeps its place, so only a is appended.
         q.addObjectsToEnd(Value::array({"a", "b"}));
       },
       {"b", "a"}},
      {"batch to front moves members",
       [](auto& q) {
         q.addAtEnd("a");
         q.addAtEnd("b");
         q.addObjectsToFront(Value::array({"b"}));
       },
       {"b", "a"}},
      {"removed and added again stands at the back",
       [](auto& q) {
         q.addAtEnd("a");
         q.addAtEnd("b");
         q.removeObject("a");
         q.addAtEnd("a");
       },
       {"b", "a"}},
      {"removed from the stack and added again",
       [](auto& q) {
         q.addToFront("a");
         q.addAtEnd("b");
         q.removeObject("a");
         // The entry that addToFront made for a must not come back to life here, or a would be
         // popped before b.
         q.addAtEnd("a");
       },
       {"b", "a"}},
      {"popped and added again",
       [](auto& q) {
         q.addAtEnd("a");
         q.addAtEnd("b");
         q.addToFront("a");
         // Takes a from the front, though its first entry at the end side was placed before b.
         // That older entry must stay dead when a is added again, or the order would be a, b.
         q.popFrontObject();
         q.addAtEnd("a");
       },
       {"b", "a"}},
      {"other kinds change nothing",
       [](auto& q) {
         // A plain number is not a collection, so it is not queued as an element either.
         q.addObjectsToEnd(Value(3));
         q.addObjectsToEnd(Value());
       },
       {}},
  };
  for (const auto& [name, fill, expected] : cases) {
    VxUniqueQueue q;
    fill(q);
    EXPECT_EQ(q.count(), expected.size()) << name;
    EXPECT_EQ(drain(q), expected) << name;
    EXPECT_EQ(q.count(), 0u) << name;
  }
}

TEST(UniqueQueue, MembershipAndRemoval) {
  VxUniqueQueue q(8);
  q.addAtEnd("a");
  q.addAtEnd("b");
  q.addToFront("b");
  EXPECT_EQ(q.count(), 2u);
  EXPECT_TRUE(q.containsObject("b"));
  EXPECT_FALSE(q.containsObject(Value()));
  // Nil is ignored at both ends, so the count stays at 2.
  q.addAtEnd(Value());
  q.addToFront(Value());
  EXPECT_EQ(q.count(), 2u);
  // b was moved to the front: both of its entries are live and listed.
  EXPECT_EQ(q.description().substr(q.description().find(':')), ": (\nb; a; b; )");

  q.removeObjects(Value::set({"a", "b"}));
  EXPECT_EQ(q.count(), 0u);
  EXPECT_EQ(q.description().substr(q.description().find(':')), ": (\n)");
  EXPECT_TRUE(q.popFrontObject().isNil());

  q.addObjectsToEnd(Value::set({1, 2, 3}));
  // Bulk removal takes an id sequence as well as a set or an array. The ids 1 and 3 match elements
  // queued as plain ints, and removing "absent" changes nothing, which leaves 2.
  q.removeObjects(Value(makeRef<Ids>(std::vector<uint64_t>{1, 3})));
  q.removeObjects(Value::array({"absent"}));
  EXPECT_EQ(q.grabAllObjects(), (Values{2}));

  q.addObjectsToEnd(Value::array({"a", "b"}));
  EXPECT_EQ(q.grabAllObjects(), (Values{"a", "b"}));
  EXPECT_EQ(q.count(), 0u);
  q.addAtEnd("x");
  q.removeAllObjects();
  EXPECT_TRUE(q.popFrontObject().isNil());
}

// An element that equals nothing, not even itself (NaN), is never found again once queued:
// taking ends when both ends of the queue are used up, and what cannot be reached is not
// counted any more.
TEST(UniqueQueue, AnElementUnequalToItselfEndsTheTaking) {
  const Value nan(std::numeric_limits<double>::quiet_NaN());
  VxUniqueQueue q;
  q.addAtEnd(nan);
  q.addAtEnd("a");
  q.addToFront(nan);
  // Both NaN entries come before a, one at the front and one at the end side; they are passed
  // over, so a is the first element given.
  EXPECT_EQ(q.popFrontObject(), Value("a"));
  EXPECT_TRUE(q.popFrontObject().isNil());
  EXPECT_EQ(q.count(), 0u);
  q.addObjectsToEnd(Value::array({nan, "b", nan}));
  EXPECT_EQ(q.grabAllObjects(), (Values{"b"}));
  EXPECT_EQ(q.count(), 0u);
}

}  // namespace uq
