/*
 * Exercises the locked array, dictionary and set through their public calls, with counting
 * elements where lifetime or failure matters. Single-threaded cases compare the contents after
 * edits; threaded ones start together on a latch so that their calls overlap. Two properties run
 * through the cases. A call that is refused or fails must leave the contents whole and the lock
 * free, which a count taken from a second thread shows. Whatever is handed out, be it an element,
 * a snapshot or an enumerator, must outlive later changes to its collection. A lock left held
 * shows up as a hang, not as a failed expectation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Class.h"
#include "platform/Exception.h"
#include "sql/VxLockedArray.h"
#include "sql/VxLockedDictionary.h"
#include "sql/VxLockedSet.h"

using JVMB_QUILLA::kVxNotFound;
using JVMB_QUILLA::VxIndexSet;
using JVMB_QUILLA::VxLockedArray;
using JVMB_QUILLA::VxLockedDictionary;
using JVMB_QUILLA::VxLockedSet;
using JVMB_QUILLA::VxRange;
using platform::makeRef;
using platform::Ref;
using platform::Value;

namespace lc {

// An element that counts the live instances, compares by number, and can be told to fail
// in its equality (with a platform exception, or with another one).
class Probe : public platform::Object {
  QUILLAN_CLASS
 public:
  // The two failures differ because the collections are expected to absorb a platform exception
  // but to let another one through.
  enum class Fail { None, Platform, Other };
  // The counter is optional, so temporaries used only as search arguments can stay out of the live
  // count. A counter that is given must outlive the probe.
  explicit Probe(int n, std::atomic<int>* alive = nullptr) : n(n), alive(alive) {
    if (alive) ++*alive;
  }
  ~Probe() override {
    if (alive) --*alive;
  }
  // The failure belongs to the object being asked, not to the argument, so a test must set fail on
  // the side whose isEqual gets called. A null or foreign argument makes the cast null and
  // compares unequal.
  bool isEqual(const Object* o) const override {
    if (fail == Fail::Platform) throw platform::Exception("NSGenericException", "equality failed");
    if (fail == Fail::Other) throw std::runtime_error("equality failed");
    auto* p = dynamic_cast<const Probe*>(o);
    return p && p->n == n;
  }
  // Built from n alone, so probes that compare equal also hash equal, as hashed containers
  // require.
  size_t hash() const override { return static_cast<size_t>(n); }

  const int n;
  std::atomic<int>* alive;
  std::string name;
  int bumps = 0;
  Fail fail = Fail::None;
};

// Publishes members for calls by name, as valueForKey and makeObjectsPerformSelector make them. An
// empty name is answered as nil and not as empty text, which lets a test see what becomes of nil
// results.
QUILLAN_DEFINE_CLASS(Probe, platform::Object, nullptr, [](platform::Class& c) {
  c.addGetter<Probe>("name", platform::Class::Kind::Object,
                     [](const Probe& p) { return p.name.empty() ? Value() : Value(p.name); });
  c.addMethod<Probe>("setName", 1, platform::Class::Kind::Void, [](Probe& p, std::span<const Value> a) {
    p.name = a[0].stringValue();
    return Value();
  });
  c.addMethod<Probe>("bump", 0, platform::Class::Kind::Void, [](Probe& p, std::span<const Value>) {
    ++p.bumps;
    return Value();
  });
})

using Probes = VxLockedArray<Ref<Probe>>;

// A nil element becomes -1, so it shows in the comparison instead of being dereferenced.
std::vector<int> numbers(const std::vector<Ref<Probe>>& v) {
  std::vector<int> out;
  for (const auto& p : v) out.push_back(p ? p->n : -1);
  return out;
}

Ref<Probes> probes(std::initializer_list<int> ns, std::atomic<int>* alive = nullptr) {
  auto a = Probes::array();
  for (int n : ns) a->addObject(makeRef<Probe>(n, alive));
  return a;
}

// Proves the lock is free: another thread takes it (a held lock would hang here).
template <class C>
size_t countFromAnotherThread(const C& c) {
  // The other thread can write n without a lock of its own because join completes before n is
  // read.
  size_t n = 0;
  std::thread([&] { n = c.count(); }).join();
  return n;
}

TEST(LockedArray, OutOfRangeOperationsAnswerNilAndLeaveTheLockFree) {
  auto a = VxLockedArray<std::string>::arrayWithObjects({"a", "b", "c"});
  const std::vector<std::pair<const char*, std::function<bool()>>> cases = {
      {"objectAtIndex(count)", [&] { return !a->objectAtIndex(3); }},
      {"insert past count",
       [&] {
         a->insertObjectAtIndex("x", 4);
         return true;
       }},
      {"removeObjectAtIndex(count)",
       [&] {
         a->removeObjectAtIndex(3);
         return true;
       }},
      {"replace past end",
       [&] {
         a->replaceObjectAtIndexWithObject(3, "x");
         return true;
       }},
      {"exchange past end",
       [&] {
         a->exchangeObjectAtIndexWithObjectAtIndex(0, 3);
         return true;
       }},
      {"subarray past end",
       [&] {
         // The range starts inside the array, but 2 + 2 ends at 4 and the count is 3.
         return !a->subarrayWithRange({2, 2});
       }},
      {"subarray overflowing",
       [&] {
         // 1 + SIZE_MAX wraps around to 0, so a bounds test that merely adds location and length
         // would accept this range.
         return !a->subarrayWithRange({1, SIZE_MAX});
       }},
      {"objectsAtIndexes past end",
       [&] {
         return !a->objectsAtIndexes({0, 3});
       }},
      {"indexOfObjectInRange past end",
       [&] {
         return a->indexOfObjectInRange("a", {0, 4}) == kVxNotFound;
       }},
      {"identical in range past end",
       [&] {
         return a->indexOfObjectIdenticalToInRange("a", {3, 1}) == kVxNotFound;
       }},
      {"removeObjectsInRange past end",
       [&] {
         a->removeObjectsInRange({1, 3});
         return true;
       }},
      {"removeObjectsAtIndexes past end",
       [&] {
         // Index 0 is valid by itself, so the whole list has to be checked before the first
         // element goes.
         a->removeObjectsAtIndexes({0, 5});
         return true;
       }},
      {"insertObjectsAtIndexes counts differ",
       [&] {
         a->insertObjectsAtIndexes({"x"}, {0, 1});
         return true;
       }},
      {"insertObjectsAtIndexes past end",
       [&] {
         // Inserting at 0 would grow the array to four, and 5 lies beyond even that, so neither
         // element may go in.
         a->insertObjectsAtIndexes({"x", "y"}, {0, 5});
         return true;
       }},
      {"replaceObjectsAtIndexes past end",
       [&] {
         a->replaceObjectsAtIndexesWithObjects({3}, {"x"});
         return true;
       }},
      {"replace from other range past end",
       [&] {
         // The target range fits; the source range asks for two elements of a list that has one.
         a->replaceObjectsInRangeWithObjectsFromArrayRange({0, 1}, {"x"}, {0, 2});
         return true;
       }},
      {"removeObjectsFromIndices past end",
       [&] {
         size_t i[] = {0, 3};
         a->removeObjectsFromIndicesNumIndices(i, 2);
         return true;
       }},
      {"getObjects too small",
       [&] {
         // Room for two elements where three are stored.
         std::string out[2];
         return !a->getObjects(out);
       }},
      {"getObjectsRange past end",
       [&] {
         std::string out[4];
         return !a->getObjectsRange(out, {2, 2});
       }},
  };
  // The operations share one array, so a partial change left by a refused call would spoil the
  // later checks as well.
  for (const auto& [name, op] : cases) {
    EXPECT_TRUE(op()) << name;
    EXPECT_EQ(countFromAnotherThread(*a), 3u) << name;
    EXPECT_EQ(*a->snapshot(), (std::vector<std::string>{"a", "b", "c"})) << name;
  }
  auto empty = VxLockedArray<std::string>::array();
  empty->removeLastObject();
  EXPECT_FALSE(empty->lastObject());
  EXPECT_EQ(countFromAnotherThread(*empty), 0u);
}

TEST(LockedArray, IndexedEditing) {
  using Strings = std::vector<std::string>;
  using Edit = std::function<void(VxLockedArray<std::string>&)>;
  const std::vector<std::tuple<const char*, Edit, Strings>> cases = {
      {"insertObjectsAtIndexes counts in the growing array",
       [](auto& a) {
         // Indexes refer to the array as it grows: x at 1 makes five elements, so 5 is then the
         // end and y is appended. Against the original count of 4 it would be out of range.
         a.insertObjectsAtIndexes({"x", "y"}, {1, 5});
       },
       {"a", "x", "b", "c", "d", "y"}},
      {"removeObjectsAtIndexes",
       [](auto& a) {
         a.removeObjectsAtIndexes({0, 2});
       },
       {"b", "d"}},
      {"replaceObjectsAtIndexes",
       [](auto& a) {
         a.replaceObjectsAtIndexesWithObjects({1, 3}, {"x", "y"});
       },
       {"a", "x", "c", "y"}},
      {"removeObjectsFromIndices, any order and repeats",
       [](auto& a) {
         // The repeated 3 counts once. Removing d and a while indexes still mean the original
         // positions leaves b and c.
         size_t i[] = {3, 0, 3};
         a.removeObjectsFromIndicesNumIndices(i, 3);
       },
       {"b", "c"}},
      {"replaceObjectsInRange",
       [](auto& a) {
         // A range is a location and a length, so {1, 2} covers b and c; the replacement may be
         // shorter than what it replaces.
         a.replaceObjectsInRangeWithObjectsFromArray({1, 2}, {"x"});
       },
       {"a", "x", "d"}},
      {"replaceObjectsInRange from a range",
       [](auto& a) {
         // The first range picks a in the array, the second picks q and r from the argument.
         a.replaceObjectsInRangeWithObjectsFromArrayRange({0, 1}, {"p", "q", "r"}, {1, 2});
       },
       {"q", "r", "b", "c", "d"}},
      {"removeObjectInRange",
       [](auto& a) {
         // The array is now a b c d a, and the range covers indexes 1 to 4, so only the appended a
         // is removed.
         a.addObject("a");
         a.removeObjectInRange("a", {1, 4});
       },
       {"a", "b", "c", "d"}},
      {"removeObjectsInArray",
       [](auto& a) {
         // The order of the argument does not matter, and z, which is absent, is ignored.
         a.removeObjectsInArray({"d", "b", "z"});
       },
       {"a", "c"}},
      {"exchange", [](auto& a) { a.exchangeObjectAtIndexWithObjectAtIndex(0, 3); }, {"d", "b", "c", "a"}},
      {"insertObjectAtIndex at count", [](auto& a) { a.insertObjectAtIndex("e", 4); }, {"a", "b", "c", "d", "e"}},
      {"sortUsingSelector descending",
       [](auto& a) { a.sortUsingSelector([](const std::string& x, const std::string& y) { return y.compare(x); }); },
       {"d", "c", "b", "a"}},
  };
  for (const auto& [name, edit, expected] : cases) {
    auto a = VxLockedArray<std::string>::arrayWithObjects({"a", "b", "c", "d"});
    edit(*a);
    EXPECT_EQ(*a->snapshot(), expected) << name;
  }
}

TEST(LockedArray, EqualAndIdenticalLookups) {
  // one and otherOne have the same number but are separate objects, which is what tells the equal
  // lookups from the identical ones.
  auto one = makeRef<Probe>(1), otherOne = makeRef<Probe>(1), two = makeRef<Probe>(2);
  auto a = Probes::arrayWithObjects({one, two, otherOne});
  EXPECT_EQ(a->indexOfObject(otherOne), 0u);             // equal
  EXPECT_EQ(a->indexOfObjectIdenticalTo(otherOne), 2u);  // itself
  // The search starts at index 1, skipping one itself, and the answer is a position in the whole
  // array, not within the range.
  EXPECT_EQ(a->indexOfObjectInRange(one, {1, 2}), 2u);
  // The argument is a fresh equal probe; the answer has to be the array's own element.
  EXPECT_EQ(a->firstObjectCommonWithArray(std::vector<Ref<Probe>>{makeRef<Probe>(2)}), two);
  // By identity only index 2 goes, although the element at index 0 is equal to it.
  a->removeObjectIdenticalTo(otherOne);
  EXPECT_EQ(numbers(*a->snapshot()), (std::vector<int>{1, 2}));
  a->removeObject(makeRef<Probe>(1));
  EXPECT_EQ(numbers(*a->snapshot()), (std::vector<int>{2}));
}

TEST(LockedCollections, NilArgumentsChangeNothing) {
  auto a = probes({1});
  a->addObject(nullptr);
  a->insertObjectAtIndex(nullptr, 0);
  a->replaceObjectAtIndexWithObject(0, nullptr);
  a->addObjectsFromArray(std::vector<Ref<Probe>>{});
  EXPECT_EQ(numbers(*a->snapshot()), (std::vector<int>{1}));
  EXPECT_FALSE(a->arrayByAddingObject(nullptr));
  EXPECT_EQ(Probes::arrayWithObject(nullptr)->count(), 0u);
  // The list ends at the first nil, so the probe with 2 that follows it is dropped too.
  EXPECT_EQ(numbers(*Probes::arrayWithObjects({makeRef<Probe>(1), nullptr, makeRef<Probe>(2)})->snapshot()),
            (std::vector<int>{1}));

  auto d = VxLockedDictionary<std::string, Value>::dictionary();
  // The calls build on each other: a nil object is not stored, 1 is, removing an absent key does
  // nothing, and the last call empties the dictionary again.
  d->setObjectForKey(Value(), "k");
  d->setObjectForKey(1, "k");
  d->removeObjectForKey("absent");
  d->setValueForKey(Value(), "k");  // a nil value removes
  EXPECT_EQ(d->count(), 0u);
  using Dict = VxLockedDictionary<std::string, Value>;
  EXPECT_EQ(Dict::dictionaryWithObjectForKey(Value(), "k")->count(), 0u);
  // With Value as the key type the key itself can be nil, which a std::string key cannot.
  auto vd = VxLockedDictionary<Value, Value>::dictionary();
  vd->setObjectForKey(1, Value());
  vd->setValueForKey(1, Value());
  vd->removeObjectForKey(Value());
  EXPECT_EQ(vd->count(), 0u);
  // A nil marker could not fill the gap of a missing key, so there is no result at all.
  EXPECT_FALSE(vd->objectsForKeysNotFoundMarker({1}, Value()));

  auto s = VxLockedSet<Value>::set();
  s->addObject(Value());
  s->removeObject(Value());
  EXPECT_EQ(s->count(), 0u);
  EXPECT_TRUE(s->anyObject().isNil());
}

TEST(LockedDictionary, ConstructionRules) {
  using Dict = VxLockedDictionary<std::string, Value>;
  // Objects and keys as pairs; the pair (b, nil) ends the list and drops b.
  auto d = Dict::dictionaryWithObjectsAndKeys({{Value("a"), "k"}, {Value("b"), std::string()}});
  EXPECT_EQ(d->count(), 2u);  // the empty text is a key, not nil
  // The nil key ends the list, so the complete pair (c, m) after it is not taken either and one
  // entry remains.
  auto v = VxLockedDictionary<Value, Value>::dictionaryWithObjectsAndKeys({{"a", "k"}, {"b", Value()}, {"c", "m"}});
  ASSERT_EQ(v->count(), 1u);
  EXPECT_EQ(v->objectForKey("k"), Value("a"));

  // Two objects for one key: the counts must match, or nothing is created.
  EXPECT_FALSE(Dict::createWithObjectsForKeys({1, 2}, {"a"}));
  auto made = Dict::dictionaryWithObjectsForKeys({1, 2}, {"a", "b"});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->objectForKey("b"), Value(2));
  // Answers follow the order of the keys asked for, with the marker in the place of the absent z.
  EXPECT_EQ(*made->objectsForKeysNotFoundMarker({"b", "z"}, Value::null()),
            (std::vector<Value>{Value(2), Value::null()}));
  EXPECT_EQ(*made->keysSortedByValueUsingSelector(&Value::compare), (std::vector<std::string>{"a", "b"}));
  made->setObjectForKey(2, "c");
  auto keys = made->allKeysForObject(2);
  // Sorted here so that the test does not depend on the order in which the dictionary lists its
  // keys.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "c"}));
}

TEST(LockedCollections, ElementTakenOutSurvivesConcurrentRemoval) {
  std::atomic<int> alive{0};
  auto a = probes({7}, &alive);
  auto d = VxLockedDictionary<std::string, Ref<Probe>>::dictionary();
  d->setObjectForKey(makeRef<Probe>(8, &alive), "k");
  auto s = VxLockedSet<Ref<Probe>>::set();
  s->addObject(makeRef<Probe>(9, &alive));

  Ref<Probe> fromArray, fromDict, fromSet;
  // The two latches fix the order: references are taken first, then the remover empties the
  // collections, and only then are the references used.
  std::latch taken(1), removed(1);
  std::thread remover([&] {
    taken.wait();
    a->removeAllObjects();
    d->removeObjectForKey("k");
    // An equal probe is enough to remove the stored one; it carries no counter, so it does not
    // disturb the live count.
    s->removeObject(makeRef<Probe>(9));
    removed.count_down();
  });
  fromArray = a->objectAtIndex(0);
  fromDict = d->objectForKey("k");
  fromSet = s->anyObject();
  taken.count_down();
  removed.wait();
  remover.join();
  // Only the three local references keep the probes alive now. Their numbers add up to 7 + 8 + 9 =
  // 24.
  EXPECT_EQ(alive.load(), 3);
  EXPECT_EQ(fromArray->n + fromDict->n + fromSet->n, 24);
  // The array has given up its share, so the local reference is the sole owner and its reset frees
  // the probe.
  EXPECT_EQ(fromArray->retainCount(), 1u);
  fromArray.reset();
  fromDict.reset();
  fromSet.reset();
  EXPECT_EQ(alive.load(), 0);

  // Readers against a writer that keeps replacing and removing: every element handed out
  // stays valid for its reader (the sanitizer build catches any use after free).
  constexpr int kRounds = 2000;
  auto live = probes({0}, &alive);
  // One writer and two readers.
  std::latch start(3);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    start.arrive_and_wait();
    for (int i = 1; i <= kRounds; ++i) {
      // The element is replaced, never removed, so index 0 stays filled while the readers run; the
      // key "k" comes and goes.
      live->replaceObjectAtIndexWithObject(0, makeRef<Probe>(i, &alive));
      d->setObjectForKey(makeRef<Probe>(i, &alive), "k");
      if (i % 3 == 0) d->removeObjectForKey("k");
    }
    stop = true;
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      start.arrive_and_wait();
      while (!stop) {
        if (Ref<Probe> p = live->objectAtIndex(0)) {
          EXPECT_GE(p->n, 0);
        }
        if (Ref<Probe> p = live->lastObject()) {
          EXPECT_GE(p->n, 0);
        }
        if (Ref<Probe> p = d->objectForKey("k")) {
          // Numbers under "k" start at 1 because the dictionary is empty until the first round
          // stores one.
          EXPECT_GE(p->n, 1);
        }
      }
    });
  }
  writer.join();
  for (auto& t : readers) t.join();
  live->removeAllObjects();
  // The last round, 2000, is not divisible by 3, so a probe is still stored under "k" and has to
  // go before the count can reach 0.
  d->removeAllObjects();
  EXPECT_EQ(alive.load(), 0);
}

TEST(LockedCollections, RemovalDuringForEachVisitsEachOriginalElementOnce) {
  auto a = VxLockedArray<int64_t>::arrayWithObjects({1, 2, 3, 4});
  std::vector<int64_t> seen;
  for (int64_t x : *a) {
    seen.push_back(x);
    // In the first pass 1 and 2 leave the array, yet 2 is still visited next, since the loop runs
    // over the elements as they were at its start.
    a->removeObject(x);
    a->removeObject(x + 1);
    a->addObject(100 + x);  // changes made in the loop are not seen by it
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4}));
  // Traced: after x = 1 the array is 3 4 101, after 2 it is 4 101 102, after 3 it is 101 102 103,
  // and the last pass appends 104.
  EXPECT_EQ(*a->snapshot(), (std::vector<int64_t>{101, 102, 103, 104}));

  auto d = VxLockedDictionary<std::string, Value>::dictionaryWithObjectsAndKeys({{1, "a"}, {2, "b"}, {3, "c"}});
  // A multiset keeps repeats, so a key visited twice would fail the comparison.
  std::multiset<std::string> keys;
  for (const std::string& k : *d) {
    keys.insert(k);
    d->removeAllObjects();
  }
  EXPECT_EQ(keys, (std::multiset<std::string>{"a", "b", "c"}));

  auto s = VxLockedSet<std::string>::setWithObjects({"x", "y", "z"});
  std::multiset<std::string> members;
  for (const std::string& m : *s) {
    members.insert(m);
    s->removeObject(m);
    // Each member is swapped for a new one, so the set still has three members at the end but none
    // of the original ones.
    s->addObject(m + "!");
  }
  EXPECT_EQ(members, (std::multiset<std::string>{"x", "y", "z"}));
  EXPECT_EQ(s->count(), 3u);

  // The enumerator must hold its own elements: the array is emptied before the first one is asked
  // for. allObjects then answers just those not yet taken.
  auto e = a->reverseObjectEnumerator();
  a->removeAllObjects();
  EXPECT_EQ(e.nextObject(), 104);
  EXPECT_EQ(e.allObjects(), (std::vector<int64_t>{103, 102, 101}));
  EXPECT_FALSE(e.nextObject());
}

TEST(LockedCollections, ConcurrentAddAndRemoveKeepAConsistentCount) {
  constexpr int kThreads = 4, kPerThread = 500;
  auto a = VxLockedArray<int64_t>::array();
  auto d = VxLockedDictionary<int64_t, Value>::dictionary();
  auto s = VxLockedSet<int64_t>::set();
  std::latch start(kThreads);
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t) {
    ts.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int64_t i = 0; i < kPerThread; ++i) {
        // Gives every thread its own block of numbers, for example 500 to 999 for t = 1, so no
        // thread removes what another one added.
        int64_t v = t * kPerThread + i;
        a->addObject(v);
        d->setObjectForKey(Value(v), v);
        // Asking for the snapshot between adding and removing makes the set build it again and
        // again while others change it; one left stale would show in the size check at the end.
        s->addObject(v);
        (void)s->allObjects();
        if (i % 2) {
          a->removeObject(v);
          d->removeObjectForKey(v);
          s->removeObject(v);
        }
      }
    });
  }
  for (auto& t : ts) t.join();
  // Every odd i is removed again, which leaves 4 * 500 / 2 = 1000. As each block starts at an even
  // number, the values left are the even ones.
  const size_t expected = kThreads * kPerThread / 2;
  EXPECT_EQ(a->count(), expected);
  EXPECT_EQ(d->count(), expected);
  EXPECT_EQ(s->count(), expected);
  EXPECT_EQ(s->allObjects()->size(), expected);
  for (int64_t v : *a) EXPECT_EQ(v % 2, 0);
}

TEST(LockedCollections, CombiningTwoCollectionsNeverHoldsTwoLocks) {
  // Both directions at once from two threads, and each with itself: with one lock taken
  // inside the other these would deadlock.
  auto x = VxLockedSet<int64_t>::setWithObjects({1, 2});
  auto y = VxLockedSet<int64_t>::setWithObjects({2, 3});
  auto p = VxLockedArray<int64_t>::arrayWithObjects({1});
  auto q = VxLockedArray<int64_t>::arrayWithObjects({1});
  // The second thread passes the same collections in swapped order, so each one is receiver and
  // argument at the same time.
  auto run = [](const auto& a, const auto& b, const auto& arr1, const auto& arr2) {
    for (int i = 0; i < 3000; ++i) {
      a->unionSet(b);
      (void)a->isSubsetOfSet(b);
      (void)a->intersectsSet(b);
      (void)arr1->isEqualToArray(arr2);
      (void)arr1->firstObjectCommonWithArray(arr2);
      // Both arrays hold just 1 throughout, so copying them back and forth leaves the contents
      // predictable for the checks after the threads.
      arr1->setArray(arr2);
    }
  };
  std::latch start(2);
  std::thread t1([&] {
    start.arrive_and_wait();
    run(x, y, p, q);
  });
  std::thread t2([&] {
    start.arrive_and_wait();
    run(y, x, q, p);
  });
  t1.join();
  t2.join();
  // {1, 2} and {2, 3}, each joined with the other, both end as {1, 2, 3}.
  EXPECT_TRUE(x->isEqualToSet(y));
  EXPECT_EQ(x->count(), 3u);

  x->unionSet(x);
  EXPECT_TRUE(x->isEqualToSet(x));
  EXPECT_FALSE(x->isEqualToSet(nullptr));
  // The argument has to be read out before the receiver grows, or the loop would chase its own
  // additions; {1} becomes {1, 1}.
  p->addObjectsFromArray(p);
  EXPECT_EQ(*p->snapshot(), (std::vector<int64_t>{1, 1}));
  x->minusSet(x);
  EXPECT_EQ(x->count(), 0u);
  auto d = VxLockedDictionary<int64_t, Value>::dictionaryWithObjectsAndKeys({{1, 1}});
  d->addEntriesFromDictionary(d);
  // p holds 1 twice; the second removal finds the key gone and changes nothing.
  d->removeObjectsForKeys(p);
  EXPECT_EQ(d->count(), 0u);
}

TEST(LockedCollections, FailuresOfElementCodeReleaseTheLock) {
  std::atomic<int> alive{0};
  auto a = probes({1, 2, 3}, &alive);
  Ref<Probe> bad = a->objectAtIndex(1);  // elements answer the equality tests
  bad->fail = Probe::Fail::Platform;
  // The search meets 1, which is unequal, then fails at 2. It never reaches 3, so the answer is
  // false although 3 is stored.
  EXPECT_FALSE(a->containsObject(makeRef<Probe>(3)));
  EXPECT_EQ(a->indexOfObject(makeRef<Probe>(3)), kVxNotFound);
  a->removeObject(makeRef<Probe>(1));  // removes 1, then fails at 2: the rest stays whole
  EXPECT_EQ(numbers(*a->snapshot()), (std::vector<int>{2, 3}));
  // Puts back the counted probe just removed, so the array is 1 2 3 again, with bad still at index
  // 1.
  a->insertObjectAtIndex(makeRef<Probe>(1, &alive), 0);
  EXPECT_EQ(countFromAnotherThread(*a), 3u);

  // A failing comparator leaves the array whole and unchanged; a failing sorted copy is nil.
  auto failing = +[](const Ref<Probe>& x, const Ref<Probe>& y, void*) -> int {
    // Ordering three elements cannot avoid comparing the 2 with another one, so the failure is
    // certain whatever the sorting method.
    if (x->n == 2 || y->n == 2) throw platform::Exception("NSGenericException", "no order");
    return y->n - x->n;
  };
  a->sortUsingFunctionContext(failing, nullptr);
  EXPECT_EQ(numbers(*a->snapshot()), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(a->sortedArrayUsingFunctionContext(failing, nullptr));
  // The unary plus turns the captureless lambda into a plain function pointer. The result is
  // positive when y is larger, so 1 against 3 gives 2 and the 3 goes first.
  auto descending = +[](const Ref<Probe>& x, const Ref<Probe>& y, void*) { return y->n - x->n; };
  EXPECT_EQ(numbers(*a->sortedArrayUsingFunctionContextHint(descending, nullptr, a->sortedArrayHint())),
            (std::vector<int>{3, 2, 1}));

  // Failures of the argument's own elements, met while it is hashed, are caught alike.
  auto failingTwin = [] {
    auto p = makeRef<Probe>(7);
    p->fail = Probe::Fail::Platform;
    return p;
  };
  // Two probes with the same number are needed: they share a hash, so putting the second beside
  // the first calls isEqual, which throws.
  const std::vector<Ref<Probe>> twins = {failingTwin(), failingTwin()};
  EXPECT_EQ(a->firstObjectCommonWithArray(twins), nullptr);
  a->removeObjectsInArray(twins);
  EXPECT_EQ(numbers(*a->snapshot()), (std::vector<int>{1, 2, 3}));

  // Other failures travel on to the caller, with the lock free.
  bad->fail = Probe::Fail::Other;
  // The search stops at bad as before, but std::runtime_error is no platform exception and is not
  // turned into an answer.
  EXPECT_THROW(a->containsObject(makeRef<Probe>(3)), std::runtime_error);
  EXPECT_EQ(countFromAnotherThread(*a), 3u);
  // One probe was removed and one was put back, and the arguments carry no counter, so a count
  // other than 3 would mean a lost or leaked element.
  EXPECT_EQ(alive.load(), 3);
}

TEST(LockedSet, SnapshotIsSharedUntilTheSetChanges) {
  auto s = VxLockedSet<std::string>::setWithArray({"a", "b"});
  auto first = s->allObjects();
  EXPECT_EQ(s->allObjects(), first);  // the same array
  EXPECT_EQ(s->member("a"), "a");
  EXPECT_FALSE(s->member("z"));
  s->addObject("c");
  auto second = s->allObjects();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->size(), 3u);
  EXPECT_EQ(first->size(), 2u);  // handed-out snapshots are independent of later changes
  // c stays and b goes; q, found only in the argument, is not added.
  s->intersectSet({"a", "c", "q"});
  EXPECT_TRUE(s->isEqualToSet({"a", "c"}));
  s->setSet({"z"});
  EXPECT_EQ(*s->allObjects(), (std::vector<std::string>{"z"}));
}

TEST(LockedCollections, CopiesAreLockedMutableAndIndependent) {
  auto d = VxLockedDictionary<std::string, Value>::dictionaryWithObjectsAndKeys({{1, "a"}});
  // The type is written out instead of auto so that the line compiles only if the copy is itself a
  // locked dictionary.
  Ref<VxLockedDictionary<std::string, Value>> dc = d->mutableCopy();
  dc->setObjectForKey(2, "b");
  EXPECT_EQ(d->count(), 1u);
  EXPECT_EQ(dc->count(), 2u);
  EXPECT_TRUE(d->copy()->isEqualToDictionary(d));

  auto s = VxLockedSet<std::string>::setWithObject("a");
  // Plain copy, not only mutableCopy, has to give a set that can be changed.
  Ref<VxLockedSet<std::string>> sc = s->copy();
  sc->removeObject("a");
  EXPECT_TRUE(s->containsObject("a"));
  EXPECT_EQ(sc->count(), 0u);
}

TEST(LockedCollections, PerElementOperations) {
  auto named = makeRef<Probe>(1), unnamed = makeRef<Probe>(2);
  named->name = "n";
  auto a = Probes::arrayWithObjects({named, unnamed});
  EXPECT_EQ(a->valueForKey("name"), (std::vector<Value>{"n"}));  // no placeholder for nil

  a->setValueForKey("m", "name");
  EXPECT_EQ(a->valueForKey("name"), (std::vector<Value>{"m", "m"}));
  a->makeObjectsPerformSelector("bump");
  // The probes publish no such method; the call is expected to pass without effect or exception.
  a->makeObjectsPerformSelector("noSuchMethod");
  EXPECT_EQ(named->bumps + unnamed->bumps, 2);

  auto s = VxLockedSet<Ref<Probe>>::setWithArray(*a->snapshot());
  // Both probes answer "m", and the result is a set, so the two collapse into one.
  EXPECT_EQ(s->valueForKey("name"), (platform::ValueSet{"m"}));
  s->makeObjectsPerformSelectorWithObject("setName", "z");
  EXPECT_EQ(named->name, "z");
}

TEST(LockedCollections, Descriptions) {
  // Text with a space is quoted in the description, plain text is not, and the nested array is
  // indented one level deeper.
  auto a = VxLockedArray<Value>::arrayWithObjects({"a", "b c", Value::array({1, 2})});
  EXPECT_EQ(a->description(), "(\n    a,\n    \"b c\",\n    (\n        1,\n        2\n    )\n)");
  // Joining uses the bare text of the elements: no quotes around b c, and the nested array on one
  // line.
  EXPECT_EQ(a->componentsJoinedByString(", "), "a, b c, (1, 2)");
  // Pairs are given as value, then key, with b first; the description is expected in key order.
  auto d = VxLockedDictionary<std::string, Value>::dictionaryWithObjectsAndKeys({{"x y", "b"}, {1, "a"}});
  EXPECT_EQ(d->description(), "{\n    a = 1;\n    b = \"x y\";\n}");
  // Indent 1 moves the entries to eight spaces and the closing brace to four, while the opening
  // brace stays where the caller has put it.
  EXPECT_EQ(d->descriptionWithLocaleIndent(Value(), 1), "{\n        a = 1;\n        b = \"x y\";\n    }");
  EXPECT_EQ(d->descriptionInStringsFileFormat(), "\"a\" = \"1\";\n\"b\" = \"x y\";\n");
  EXPECT_EQ(VxLockedSet<int64_t>::setWithObject(5)->description(), "{(\n    5\n)}");
}

TEST(LockedCollections, PropertyListFiles) {
  const std::string dir = testing::TempDir() + "vx_locked_plist/";
  std::filesystem::create_directories(dir);
  // The space in the second name makes the URL cases below depend on escapes being decoded.
  const std::string arrayPath = dir + "array.plist", dictPath = dir + "dict 1.plist";

  auto a = VxLockedArray<Value>::arrayWithObjects({"a", 2, Value::dictionary({{"k", 1.5}})});
  ASSERT_TRUE(a->writeToFileAtomically(arrayPath, true));
  auto back = VxLockedArray<Value>::arrayWithContentsOfFile(arrayPath);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isEqualToArray(a));
  // One element of the wrong type refuses the whole file; nothing is skipped or converted.
  EXPECT_EQ(VxLockedArray<std::string>::arrayWithContentsOfFile(arrayPath), nullptr);  // 2 is no text

  auto d = VxLockedDictionary<std::string, std::string>::dictionaryWithObjectsAndKeys({{"x", "a"}, {"y", "b"}});
  ASSERT_TRUE(d->writeToURLAtomically("file://" + dir + "dict%201.plist", false));
  // The host localhost means the same as an empty host, and here the space stands in the URL
  // unescaped.
  auto dback = VxLockedDictionary<std::string, std::string>::dictionaryWithContentsOfURL("file://localhost" + dictPath);
  ASSERT_TRUE(dback);
  EXPECT_TRUE(dback->isEqualToDictionary(d));
  EXPECT_FALSE(VxLockedArray<Value>::createWithContentsOfFile(dictPath));  // a dictionary, not an array
  using Dict = VxLockedDictionary<std::string, Value>;
  EXPECT_FALSE(Dict::createWithContentsOfFile(arrayPath));

  // What no property list can carry, URLs that are no file URLs, damaged and missing files.
  EXPECT_FALSE(probes({1})->writeToFileAtomically(dir + "objects.plist", true));
  // The refusal must come without leaving an empty or partial file.
  EXPECT_FALSE(std::filesystem::exists(dir + "objects.plist"));
  EXPECT_FALSE(d->writeToURLAtomically("http://example.invalid/x.plist", true));
  // The escape decodes to a zero byte, which no file name can contain.
  EXPECT_FALSE(d->writeToURLAtomically("file://" + dir + "bad%00name", true));
  EXPECT_FALSE(VxLockedArray<Value>::arrayWithContentsOfURL("relative/path"));
  // The text breaks off inside an element. The temporary stream is closed at the end of the
  // statement, so the file is complete on disk before it is read.
  std::ofstream(dir + "damaged.plist") << "<?xml version=\"1.0\"?><plist><array><string>a";
  EXPECT_FALSE(VxLockedArray<Value>::arrayWithContentsOfFile(dir + "damaged.plist"));
  EXPECT_FALSE(VxLockedArray<Value>::arrayWithContentsOfFile(dir + "missing.plist"));
  std::filesystem::remove_all(dir);
}

}  // namespace lc
