// The locked row-id list: every operation reaches the inner list, and several threads
// share one list (and use locked lists as each other's arguments) safely.

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "RidListTestSupport.h"
#include "platform/Class.h"
#include "store/VxLockedRidList.h"
#include "store/VxRidIter.h"
#include "store/VxRidList.h"

using JVMB_QUILLA::VxLockedRidList;
using JVMB_QUILLA::VxRidIter;

namespace {

Ref<VxLockedRidList> lockedOf(const Ids& ids) {
  auto l = makeRef<VxLockedRidList>();
  for (uint64_t r : ids) l->setRid(r);
  // Filling the list may mark it dirty. Clearing the mark here means that a later dirty state
  // comes from the operation under test.
  l->setIsDirty(false);
  return l;
}

// What an operation observably did: its answer and the list afterwards.
struct Outcome {
  // Operations answer different types, so each one writes its answers into one text that can be
  // compared across both lists.
  std::string answer;
  Ids ids;
  uint64_t count;
  bool dirty;
  platform::Bytes bytes;
  bool operator==(const Outcome&) const = default;
};

using Op = std::function<std::string(VxRidList&)>;

// Sizes are wrapped as uint64_t{...} at the calls below, because where size_t is a different type
// the choice between the bool and uint64_t overloads would be ambiguous.
std::string str(bool b) { return b ? "YES" : "NO"; }
std::string str(uint64_t v) { return std::to_string(v); }
std::string str(const platform::ValueArray& a) { return Value::array(a).description(); }

// One case per operation family: run on a plain and on a locked list of the same ids, the
// outcomes must agree (a locked list working on its own empty fields would not).
TEST(VxLockedRidList, EveryOperationReachesTheInnerList) {
  // The ids fall into four blocks of 1024: 1 and 2, then 1500, then 7000 and 7001, then 90000.
  // That covers blocks with one id and with several.
  const Ids start = {1, 2, 1500, 7000, 7001, 90000};
  // Shares 2 and 7000 with start and adds 3 and 123456, so "and" leaves two ids, "diff" four, and
  // "or" makes eight.
  const Ids other = {2, 3, 7000, 123456};
  struct Case {
    const char* family;
    Op op;
  } cases[] = {
      {"counts", [](VxRidList& l) { return str(l.count()) + str(l.isEmpty()); }},
      {"empty",
       [](VxRidList& l) {
         l.empty();
         return str(l.isEmpty());
       }},
      {"single ids",
       [](VxRidList& l) {
         // Setting 5 twice also covers an id that is already present.
         return str(l.setRid(5)) + str(l.setRid(5)) + str(l.clearRid(1)) + str(l.isSet(2)) + str(l.firstRid()) +
                str(l.lastRid());
       }},
      {"and",
       [&](VxRidList& l) {
         l.andRids(listOf(other).get());
         return std::string();
       }},
      {"or",
       [&](VxRidList& l) {
         l.orRids(listOf(other).get());
         return std::string();
       }},
      {"diff",
       [&](VxRidList& l) {
         l.diffRids(listOf(other).get());
         return std::string();
       }},
      {"locked argument",
       [&](VxRidList& l) {
         l.orRids(lockedOf(other).get());
         return std::string();
       }},
      {"itself as argument",
       [](VxRidList& l) {
         // Receiver and argument are the same object, so a locked list must not wait for a lock it
         // already holds. Both comparisons are taken before diffRids empties the list.
         l.orRids(&l);
         bool sub = l.isSubsetOf(&l), eq = l.isEqual(&l);
         l.diffRids(&l);
         return str(sub) + str(eq);
       }},
      {"numbers",
       [&](VxRidList& l) {
         // Adding 4 and 5 and removing 5 leaves 4 as the new id; the next step keeps 1, 2, 4, 1500
         // and 7000, and the index set then drops 7000.
         l.orNumbers(Value::array({4, 5}));
         l.diffNumbers(Value::set({Value(5u)}));
         l.andNumbers(Value::array({1, 2, 4, 1500, 7000}));
         platform::IndexSet is;
         is.addIndexesInRange(1, 1600);
         l.andNumbers(is);
         return std::string();
       }},
      {"comparisons",
       [&](VxRidList& l) {
         auto o = listOf(other);
         auto all = listOf(start);
         // Comparisons run in both directions, since a plain list given a locked one as argument
         // must also see the inner ids.
         return str(l.isSubsetOf(o.get())) + str(l.isSubsetOf(all.get())) + str(l.overlapsWith(o.get())) +
                str(l.isEqual(all.get())) + str(all->isEqual(&l)) + str(all->isSubsetOf(&l)) +
                str(l.hash() == all->hash());
       }},
      {"texts",
       [](VxRidList& l) {
         // The middle entry is not a number; both lists have to treat it alike.
         l.setRidsUsingList("8,x,9");
         platform::IndexSet is;
         is.addIndexesInRange(30, 3);
         l.setRidsUsingIndexSet(is);
         return l.asCommaSeparatedString() + "|" + l.description();
       }},
      {"conversions",
       [](VxRidList& l) {
         auto chunks = l.asArrayOfLimitedArraysOfNumbers(1024);
         return str(l.asArrayOfNumbers()) + str(uint64_t{l.asSetOfNumbers().size()}) + str(l.asIndexSet().count()) +
                str(uint64_t{chunks.size()}) + str(chunks[0]);
       }},
      {"dirty mark",
       [](VxRidList& l) {
         bool before = l.isDirty();
         l.setIsDirty(true);
         return str(before) + str(l.isDirty());
       }},
      {"block operations",
       [](VxRidList& l) {
         std::string s = str(l._arrayCount()) + str(l._findOffset(7000)) +
                         str(l._findOffsetFromLowToHigh(90000, 0, l._arrayCount())) + l._arrayAtIndex(1)->description();
         // 20480 is 20 * 1024, the start of a block, and 20481 lies inside it.
         auto b = makeRef<VxRidArray>(20480);
         b->setRid(20481);
         l._addArray(b);
         Ref<VxRidArray> last = l.extractLastRidArray();
         l.extractLastRidArray();
         return s + last->description();
       }},
      {"stored form",
       [](VxRidList& l) {
         // The other cases mostly encode lists with ids; this one covers the stored form of an
         // empty list.
         l.empty();
         return str(uint64_t{l.encodeAsData().size()});
       }},
      {"copy",
       [](VxRidList& l) {
         Ref<VxRidList> c = l.copy();
         // The id goes into the copy, so the ids read from the original afterwards show whether
         // the two are independent.
         c->setRid(99);
         // With the class name in the answer, copying a locked list must give the same class as
         // copying a plain one.
         return std::string(c->getClass()->name()) + str(c->isDirty()) + c->asCommaSeparatedString();
       }},
      {"id sequence",
       [](VxRidList& l) {
         std::string s = str(l.idSequenceCount());
         // The callback appends an id before it decides, so 1500 is still in the text although it
         // is the first id answered with false.
         l.forEachIdInSequence([&](uint64_t r) {
           s += ",";
           s += str(r);
           return r < 1500;
         });
         return s;
       }},
      {"iterator",
       [](VxRidList& l) {
         VxRidIter it{Ref<VxRidList>(&l)};
         std::string s;
         uint64_t r;
         while (it.nextRid(&r)) {
           s += str(r) + ",";
           // Clearing the following id changes the list under the iterator: at 1 it removes 2, at
           // 7000 it removes 7001. Both kinds of list must react in the same way.
           l.clearRid(r + 1);
         }
         it.gotoRid(1500);
         it.nextRid(&r);
         return s + str(r) + str(it.count());
       }},
  };
  for (const Case& c : cases) {
    // Fresh lists for each case keep one operation's changes out of the next.
    Ref<VxRidList> plain = listOf(start);
    plain->setIsDirty(false);
    Ref<VxRidList> locked = lockedOf(start);
    auto run = [&](VxRidList& l) {
      Outcome o;
      // The operation runs first, so the fields below record the state it left behind.
      o.answer = c.op(l);
      o.ids = idsOf(l);
      o.count = l.count();
      o.dirty = l.isDirty();
      o.bytes = l.encodeAsData();
      return o;
    };
    Outcome a = run(*plain), b = run(*locked);
    EXPECT_EQ(a.answer, b.answer) << c.family;
    EXPECT_EQ(a.ids, b.ids) << c.family;
    EXPECT_EQ(a.count, b.count) << c.family;
    EXPECT_EQ(a.dirty, b.dirty) << c.family;
    EXPECT_EQ(a.bytes, b.bytes) << c.family;
  }
}

TEST(VxLockedRidList, StoredFormsMakeLockedLists) {
  auto l = lockedOf({1, 2});
  Ref<VxLockedRidList> back = VxLockedRidList::createWithData(l->encodeAsData());
  ASSERT_TRUE(back);
  EXPECT_EQ(idsOf(*back), (Ids{1, 2}));
  // Data that cannot be read gives null, not an empty list.
  EXPECT_FALSE(VxLockedRidList::createWithData(platform::Bytes{0x02}));
}

// Writers on disjoint ranges, an iterator sweep, readers, and two locked lists merged into
// each other from two threads at once (no thread ever holds both locks).
TEST(VxLockedRidList, SharedByManyThreads) {
  auto shared = makeRef<VxLockedRidList>();
  auto a = lockedOf({1, 2, 3});
  auto b = lockedOf({1000000, 1000001});
  constexpr int kWriters = 4;
  constexpr uint64_t kPerWriter = 5000;
  // The extra four are the sweep, the reader and the two merging threads. The number must match
  // the threads started: with too few arrivals, they would wait forever.
  std::latch go(kWriters + 4);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      go.arrive_and_wait();
      // Writer 1 owns ids 5000 to 9999, for example. Ranges are disjoint but blocks are not: the
      // block 4096 to 5119 is changed by writers 0 and 1 together.
      uint64_t base = static_cast<uint64_t>(w) * kPerWriter;
      for (uint64_t k = 0; k < kPerWriter; ++k) shared->setRid(base + k);
      // Each base is even, so this removes the even ids and leaves the odd ones.
      for (uint64_t k = 0; k < kPerWriter; k += 2) shared->clearRid(base + k);
    });
  }
  threads.emplace_back([&] {  // sweep: ascending, never repeating
    go.arrive_and_wait();
    for (int pass = 0; pass < 5; ++pass) {
      VxRidIter it(shared);
      uint64_t r, last = 0;
      // Id 0 may come first, and it is not greater than the initial last of 0, so the first id is
      // exempt from the comparison.
      bool first = true;
      while (it.nextRid(&r)) {
        EXPECT_TRUE(first || r > last);
        first = false;
        last = r;
      }
    }
  });
  threads.emplace_back([&] {
    go.arrive_and_wait();
    for (int k = 0; k < 100; ++k) {
      Ref<VxRidList> snap = shared->copy();
      (void)snap->isSubsetOf(shared.get());  // may be behind already; must not crash
      (void)shared->count();
      (void)shared->asCommaSeparatedString().size();
    }
  });
  threads.emplace_back([&] {
    go.arrive_and_wait();
    // The merges run in opposite directions at once. One merge each way already yields the union
    // of five ids; the repeats make overlap between the threads likely.
    for (int k = 0; k < 500; ++k) a->orRids(b.get());
  });
  threads.emplace_back([&] {
    go.arrive_and_wait();
    for (int k = 0; k < 500; ++k) b->orRids(a.get());
  });
  // The threads use this function's locals by reference, and the checks below need the final
  // state, so joining comes first.
  for (auto& t : threads) t.join();

  Ids expected;
  // Odd ids from 1 to 19999, 10000 in total.
  for (uint64_t r = 1; r < kWriters * kPerWriter; r += 2) expected.insert(r);
  EXPECT_EQ(idsOf(*shared), expected);
  EXPECT_EQ(shared->count(), expected.size());
  Ids union5 = {1, 2, 3, 1000000, 1000001};
  EXPECT_EQ(idsOf(*a), union5);
  EXPECT_EQ(idsOf(*b), union5);
}

}  // namespace
