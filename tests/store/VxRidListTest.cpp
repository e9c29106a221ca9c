// Row-id lists: set operations against std::set, single ids, conversions, block
// operations and copy on write.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "RidListTestSupport.h"
#include "store/VxRidArray.h"
#include "store/VxRidList.h"

using ridtest::Shape;

namespace {

// The three helpers below are the model that the list results are compared with. The std
// algorithms need sorted input, which a std::set gives by its iteration order.
Ids setAnd(const Ids& a, const Ids& b) {
  Ids r;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(r, r.end()));
  return r;
}
Ids setOr(const Ids& a, const Ids& b) {
  Ids r = a;
  r.insert(b.begin(), b.end());
  return r;
}
Ids setDiff(const Ids& a, const Ids& b) {
  Ids r;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(r, r.end()));
  return r;
}

// The ids go in ascending as unsigned values, so ids above INT64_MAX keep their value.
Value arrayOf(const Ids& ids) {
  platform::ValueArray a;
  for (uint64_t r : ids) a.emplace_back(r);
  return Value::array(std::move(a));
}
Value setOf(const Ids& ids) {
  platform::ValueSet s;
  for (uint64_t r : ids) s.insert(Value(r));
  return Value::set(std::move(s));
}

// The list holds exactly `ids`, its count agrees, and its byte form reads back the same.
void expectHolds(const VxRidList& l, const Ids& ids, const std::string& what) {
  EXPECT_EQ(idsOf(l), ids) << what;
  EXPECT_EQ(l.count(), ids.size()) << what;
  EXPECT_EQ(l.isEmpty(), ids.empty()) << what;
  // An empty list answers 0 for both ends, just as a list holding only id 0 does, so isEmpty() has
  // to be checked separately.
  EXPECT_EQ(l.firstRid(), ids.empty() ? 0 : *ids.begin()) << what;
  EXPECT_EQ(l.lastRid(), ids.empty() ? 0 : *ids.rbegin()) << what;
  // Rules for the blocks of a list built from single ids: none is empty, each starts at a multiple
  // of 1024, and the starts strictly ascend, so no two blocks cover the same ids.
  for (uint64_t i = 0; i < l._arrayCount(); ++i) {
    Ref<VxRidArray> b = l._arrayAtIndex(i);
    EXPECT_FALSE(b->isEmpty()) << what;
    EXPECT_EQ(b->start() % 1024, 0u) << what;
    if (i) {
      EXPECT_LT(l._arrayAtIndex(i - 1)->start(), b->start()) << what;
    }
  }
  Ref<VxRidList> back = VxRidList::createWithData(l.encodeAsData());
  ASSERT_TRUE(back) << what;
  EXPECT_EQ(idsOf(*back), ids) << what;
}

struct Pair {
  const char* name;
  Ids a, b;
};

// The seed is fixed and the generator is shared, so adding or moving a call to r changes the ids
// of the pairs after it.
std::vector<Pair> pairs() {
  std::mt19937_64 rng(42);
  auto r = [&](Shape s, size_t n, uint64_t range, uint64_t base = 0) {
    return ridtest::randomIds(rng, s, n, range, base);
  };
  Ids dense = r(Shape::Dense, 12000, 24000);
  Ids sparse = r(Shape::Sparse, 3000, 10000000);
  // The interleaved entry is filled after the table is built and is reached by its index 6, so
  // entries added before it shift that index.
  std::vector<Pair> v = {
      {"dense and dense", dense, r(Shape::Dense, 12000, 24000)},
      {"sparse and sparse", sparse, r(Shape::Sparse, 3000, 10000000)},
      {"dense and sparse", dense, r(Shape::Sparse, 2000, 100000)},
      {"sparse and dense", r(Shape::Sparse, 2000, 100000), dense},
      {"clustered and sparse", r(Shape::Clustered, 5000, 5000000), sparse},
      {"disjoint ranges", r(Shape::Dense, 5000, 10000), r(Shape::Dense, 5000, 10000, 1 << 20)},
      {"interleaved blocks", {}, {}},
      {"equal", dense, dense},
      {"one empty (left)", {}, sparse},
      {"one empty (right)", sparse, {}},
      {"high ids", r(Shape::Sparse, 500, 1 << 16, UINT64_MAX - (1 << 16)),
       r(Shape::Sparse, 500, 1 << 16, UINT64_MAX - (1 << 16))},
  };
  // Id k * 1024 + k lies in block k. Odd k go to a and even k to b, for example 3075 to a and 2050
  // to b, so the two lists never share a block and a merge must step between them.
  for (uint64_t k = 0; k < 200; ++k) (k % 2 ? v[6].a : v[6].b).insert(k * 1024 + k);
  // Block 7 of a now holds two ids, 7169 and 7175.
  v[6].a.insert(7 * 1024 + 1);
  return v;
}

// The operations change their receiver in place, so each starts from a new copy of a. The result
// is then compared with the same operation on the std::set model.
TEST(VxRidList, SetOperationsMatchStdSet) {
  for (const Pair& p : pairs()) {
    std::string n = p.name;
    auto a = listOf(p.a), b = listOf(p.b);

    auto x = a->copy();
    x->andRids(b.get());
    expectHolds(*x, setAnd(p.a, p.b), n + " and");
    x = a->copy();
    x->orRids(b.get());
    expectHolds(*x, setOr(p.a, p.b), n + " or");
    x = a->copy();
    x->diffRids(b.get());
    expectHolds(*x, setDiff(p.a, p.b), n + " diff");

    // The forms for collections of numbers.
    x = a->copy();
    x->andNumbers(setOf(p.b));
    expectHolds(*x, setAnd(p.a, p.b), n + " andNumbers");
    x = a->copy();
    x->orNumbers(setOf(p.b));
    expectHolds(*x, setOr(p.a, p.b), n + " orNumbers");
    x = a->copy();
    x->diffNumbers(arrayOf(p.b));
    expectHolds(*x, setDiff(p.a, p.b), n + " diffNumbers");
    x = a->copy();
    // The collection forms also accept a row-id list wrapped in a Value.
    x->orNumbers(Value(Ref<platform::Object>(b)));
    expectHolds(*x, setOr(p.a, p.b), n + " orNumbers with a list");

    // The copies shared a's and b's blocks: neither changed.
    expectHolds(*a, p.a, n + " a unchanged");
    expectHolds(*b, p.b, n + " b unchanged");

    // std::includes takes the containing range first, so b comes before a.
    bool subset = std::includes(p.b.begin(), p.b.end(), p.a.begin(), p.a.end());
    EXPECT_EQ(a->isSubsetOf(b.get()), subset) << n;
    EXPECT_EQ(a->overlapsWith(b.get()), !setAnd(p.a, p.b).empty()) << n;
    EXPECT_EQ(a->isEqual(b.get()), p.a == p.b) << n;
  }
}

// Receiver and argument are the same object, so a merge reads the blocks it is changing. The
// difference comes last because it empties the list.
TEST(VxRidList, OperationsWithItself) {
  Ids ids = {1, 2, 3000, 90000};
  auto a = listOf(ids);
  a->andRids(a.get());
  expectHolds(*a, ids, "and");
  a->orRids(a.get());
  expectHolds(*a, ids, "or");
  EXPECT_TRUE(a->isSubsetOf(a.get()));
  EXPECT_TRUE(a->overlapsWith(a.get()));
  a->diffRids(a.get());
  expectHolds(*a, {}, "diff");
}

// Blocks shared by copy(), _addArray: and orRids: are copied before either list writes.
TEST(VxRidList, SharedBlocksAreCopiedOnWrite) {
  // 5 and 6 share the block at 0, and 2000 lies in the block at 1024.
  auto a = listOf({5, 6, 2000});
  auto batch = makeRef<VxRidList>();
  batch->_addArray(a->_arrayAtIndex(0));
  EXPECT_EQ(batch->_arrayAtIndex(0).get(), a->_arrayAtIndex(0).get());  // shared, not copied
  // The first write has to give batch its own block, or 7 would appear in a and 5 would vanish
  // from it.
  batch->setRid(7);
  batch->clearRid(5);
  expectHolds(*a, {5, 6, 2000}, "a after batch writes");
  expectHolds(*batch, {6, 7}, "batch");
  // The other direction: a write to the list the block came from must not reach batch.
  a->clearRid(6);
  expectHolds(*batch, {6, 7}, "batch after a writes");

  auto u = makeRef<VxRidList>();
  u->orRids(a.get());  // adopts a's blocks
  // Each merge changes a after u took over its blocks: a goes from {5, 2000} to {2000} and then to
  // {2000, 2001}, while u keeps {5, 2000}.
  a->andRids(listOf({2000}).get());
  a->orRids(listOf({2001}).get());
  expectHolds(*u, {5, 2000}, "union after a changed");
  expectHolds(*a, {2000, 2001}, "a");

  // A block handed out keeps its contents when the list changes.
  Ref<VxRidArray> held = a->_arrayAtIndex(0);
  // The reference in held is enough to force a copy, though no second list holds the block.
  a->setRid(2002);
  a->diffRids(listOf({2000}).get());
  EXPECT_TRUE(held->isSet(2000));
  EXPECT_FALSE(held->isSet(2002));
}

TEST(VxRidList, SingleIds) {
  auto l = listOf({10, 9000});
  // The flag is reset before a step so that a later true can only come from the call under test.
  l->setIsDirty(false);
  // 5000 belongs to the block at 4096, which has to be inserted between those at 0 and 8192.
  EXPECT_TRUE(l->setRid(5000));
  ASSERT_EQ(l->_arrayCount(), 3u);
  EXPECT_EQ(l->_arrayAtIndex(1)->start(), 4096u);
  EXPECT_TRUE(l->isDirty());
  l->setIsDirty(false);
  // Setting an id that is present, or clearing one that is absent, answers false and leaves the
  // list clean.
  EXPECT_FALSE(l->setRid(5000));
  EXPECT_FALSE(l->isDirty());
  EXPECT_FALSE(l->clearRid(5001));
  EXPECT_FALSE(l->isDirty());
  // 5000 was the only id in its block, so the block goes with it and the count of blocks falls
  // from 3 to 2.
  EXPECT_TRUE(l->clearRid(5000));
  EXPECT_TRUE(l->isDirty());
  EXPECT_EQ(l->_arrayCount(), 2u);
  EXPECT_TRUE(l->clearRid(10));
  EXPECT_TRUE(l->clearRid(9000));
  EXPECT_TRUE(l->isEmpty());
  EXPECT_EQ(l->firstRid(), 0u);
  EXPECT_EQ(l->lastRid(), 0u);
  // The block of the highest id starts at 2^64 - 1024, so its start plus 1024 wraps to 0 in 64
  // bits. Code that compares block ends must allow for that.
  EXPECT_TRUE(l->setRid(UINT64_MAX));
  EXPECT_TRUE(l->setRid(0));
  expectHolds(*l, {0, UINT64_MAX}, "extremes");
}

TEST(VxRidList, EdgeCasesOfTheMerges) {
  auto l = listOf({1, 2});
  l->setIsDirty(false);
  l->andRids(makeRef<VxRidList>().get());
  EXPECT_TRUE(l->isEmpty());
  EXPECT_TRUE(l->isDirty());
  l = listOf({1, 2});
  // A null argument counts as an empty list for andRids and so removes everything, while diffRids
  // and orRids below change nothing.
  l->andRids(nullptr);
  EXPECT_TRUE(l->isEmpty());
  l = listOf({1, 2});
  l->setIsDirty(false);
  l->diffRids(nullptr);
  l->orRids(nullptr);
  expectHolds(*l, {1, 2}, "nil");
  EXPECT_FALSE(l->isDirty());

  // A list emptied by clearRid: stays dirty through a later andRids: (it must be saved).
  l->clearRid(1);
  l->clearRid(2);
  l->andRids(listOf({1}).get());
  EXPECT_TRUE(l->isDirty());
  // Emptying a list that is already empty is no change, so it stays clean.
  auto clean = makeRef<VxRidList>();
  clean->empty();
  EXPECT_FALSE(clean->isDirty());

  // Merges whose blocks meet make the count unknown until asked.
  auto m = listOf({1, 2, 3});
  m->andRids(listOf({2, 3, 4}).get());
  // Byte 0 is the leading 01, so byte 1 begins the list count. The bytes are taken before count()
  // is called, while the count is still unknown.
  EXPECT_EQ(m->encodeAsData()[1], 0xFF);  // 4294967295 as the first varint byte
  EXPECT_EQ(m->count(), 2u);

  auto e = makeRef<VxRidList>();
  // l was emptied above, so this is an empty list compared with itself.
  EXPECT_TRUE(l->isSubsetOf(l.get()));
  EXPECT_TRUE(e->isSubsetOf(listOf({3}).get()));
  EXPECT_TRUE(e->isSubsetOf(e.get()));
  // Null is not treated as an empty list here: even an empty list is no subset of it.
  EXPECT_FALSE(e->isSubsetOf(nullptr));
  EXPECT_FALSE(listOf({5000})->isSubsetOf(listOf({10}).get()));
  EXPECT_FALSE(listOf({5})->overlapsWith(nullptr));
  EXPECT_FALSE(e->overlapsWith(listOf({5}).get()));
  EXPECT_TRUE(e->isEqual(makeRef<VxRidList>().get()));
  // An empty block is not equal to an empty list, as the classes differ.
  EXPECT_FALSE(e->isEqual(makeRef<VxRidArray>().get()));
  EXPECT_FALSE(e->isEqual(nullptr));
}

TEST(VxRidList, ConversionsToAndFromNumbersAndTexts) {
  auto l = listOf({3, 9, 1030});
  EXPECT_EQ(l->asCommaSeparatedString(), "3,9,1030");
  EXPECT_EQ(makeRef<VxRidList>()->asCommaSeparatedString(), "");
  EXPECT_EQ(l->asArrayOfNumbers(), (platform::ValueArray{Value(3u), Value(9u), Value(1030u)}));
  EXPECT_EQ(l->asArrayOfNumbers()[0].kind(), Value::Kind::UInt);
  EXPECT_EQ(l->asSetOfNumbers(), (platform::ValueSet{Value(3u), Value(9u), Value(1030u)}));

  platform::IndexSet is = listOf({1, 2, 3, 7, 1023, 1024, 1025})->asIndexSet();
  // Ranges are start and length: 1, 2, 3 become {1, 3}. The ids 1023 to 1025 cross the block
  // border at 1024 and must still form one range.
  EXPECT_EQ(is.ranges(), (std::vector<platform::IndexSet::Range>{{1, 3}, {7, 1}, {1023, 3}}));
  auto fromIs = VxRidList::listFromNumbers(is);
  expectHolds(*fromIs, {1, 2, 3, 7, 1023, 1024, 1025}, "from index set");
  EXPECT_FALSE(fromIs->isDirty());
  auto anded = listOf({2, 5, 1024});
  anded->andNumbers(is);
  expectHolds(*anded, {2, 1024}, "andNumbers with an index set");

  // The input is unordered, repeats 5 and mixes integer and floating numbers.
  auto fromArray = VxRidList::listFromNumbers(Value::array({5, 3.0, Value(2u), 5}));
  expectHolds(*fromArray, {2, 3, 5}, "from array");
  EXPECT_FALSE(fromArray->isDirty());
  expectHolds(*VxRidList::listFromNumbers(Value()), {}, "from nil");
  auto fromList = VxRidList::listFromNumbers(Value(Ref<platform::Object>(l)));
  // Passing a list gives a new, equal list, not the same object.
  EXPECT_NE(fromList.get(), l.get());
  EXPECT_TRUE(fromList->isEqual(l.get()));

  // Each piece between commas is read as a leading number: negative ones are dropped, spaces and
  // leading zeros are skipped, and 4x gives 4. A piece without digits gives 0, so the empty text
  // yields {0}.
  struct {
    const char* text;
    Ids ids;
  } texts[] = {{"5,-3,7", {5, 7}}, {"5,x", {0, 5}}, {" 12,0013,4x", {4, 12, 13}}, {"", {0}}};
  for (const auto& t : texts) {
    auto s = makeRef<VxRidList>();
    s->setRidsUsingList(t.text);
    EXPECT_EQ(idsOf(*s), t.ids) << t.text;
  }
}

TEST(VxRidList, LimitedArrays) {
  auto three = listOf({1, 2, 3});
  // The results fit a rule that opens a new array once the current size plus 1024 exceeds the
  // limit. Here 3 + 1024 is above 10, so an empty array follows; with the limit of 4500000 below
  // there is just one.
  auto chunks = three->asArrayOfLimitedArraysOfNumbers(10);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].size(), 3u);
  EXPECT_TRUE(chunks[1].empty());
  EXPECT_EQ(three->asArrayOfLimitedArraysOfNumbers(4500000).size(), 1u);
  auto none = makeRef<VxRidList>()->asArrayOfLimitedArraysOfNumbers(4500000);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].empty());

  // Full blocks of 1024 with a limit of 3000: two blocks per array, never split.
  auto big = makeRef<VxRidList>();
  for (uint64_t r = 0; r < 5 * 1024; ++r) big->setRid(r);
  auto parts = big->asArrayOfLimitedArraysOfNumbers(3000);
  std::vector<size_t> sizes;
  // next runs on across the arrays, so a lost, repeated or reordered id breaks the comparison.
  uint64_t next = 0;
  for (const auto& p : parts) {
    sizes.push_back(p.size());
    for (const Value& v : p) EXPECT_EQ(v.unsignedLongLongValue(), next++);
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{2048, 2048, 1024}));
}

TEST(VxRidList, BlockOperations) {
  auto l = listOf({5000});
  l->setIsDirty(false);
  // 4096 is also the start of the block that holds 5000, so the added block is ignored and its id
  // 4100 is not merged in.
  auto same = makeRef<VxRidArray>(4096);
  same->setRid(4100);
  l->_addArray(same);  // a block already holds 4096: nothing
  expectHolds(*l, {5000}, "same start");
  EXPECT_FALSE(l->isDirty());
  auto low = makeRef<VxRidArray>(0);
  low->setRid(1);
  l->_addArray(low);
  EXPECT_EQ(l->_arrayAtIndex(0).get(), low.get());
  expectHolds(*l, {1, 5000}, "lower start first");
  EXPECT_TRUE(l->isDirty());
  l->_addArray(nullptr);
  l->_addArray(makeRef<VxRidArray>(8192));  // empty: adds nothing
  EXPECT_EQ(l->_arrayCount(), 2u);

  // The answer is the index of the block that holds the id, or the place where such a block
  // belongs. With blocks at 0 and 4096, 3000 belongs before index 1 and 9000 goes after the last.
  EXPECT_EQ(l->_findOffset(5000), 1u);
  EXPECT_EQ(l->_findOffset(3000), 1u);
  EXPECT_EQ(l->_findOffset(9000), 2u);
  EXPECT_EQ(l->_findOffsetFromLowToHigh(1, 0, 0), 0u);
  EXPECT_FALSE(l->_arrayAtIndex(2));

  // The block leaves the list and goes to the caller with its ids. An empty list gives null.
  Ref<VxRidArray> last = l->extractLastRidArray();
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->isSet(5000));
  expectHolds(*l, {1}, "extracted");
  l->extractLastRidArray();
  EXPECT_FALSE(l->extractLastRidArray());
}

// A block that does not start on a multiple of 1024 (initWithOffset: keeps any start) must
// not make the merges loop.
// A block that does not start at a multiple of 1024 (one the list was handed whole) takes
// part in the merges like any other: they end, and answer what the sets of ids answer.
TEST(VxRidList, MergesWithUnalignedBlocksMatchStdSet) {
  // The time limit turns a merge that does not end into a failure.
  ridtest::finishesWithin(std::chrono::seconds(20), [] {
    // This block covers 1500 to 2523 and overlaps the one at 2048 that holds 3000. Id 2200 sits in
    // it, while in b the same id sits in the block at 2048, so comparing block starts alone is not
    // enough.
    auto odd = makeRef<VxRidArray>(1500);
    odd->setRid(1600);
    odd->setRid(2200);
    auto a = listOf({10, 3000});
    a->_addArray(odd);
    const Ids aIds = idsOf(*a);
    ASSERT_EQ(aIds, (Ids{10, 1600, 2200, 3000}));
    // 2100 lies inside the odd block but is not set, 1499 is just below its range and 2524 just
    // above it.
    for (const Ids& bIds : {Ids{1600, 2100, 3000}, Ids{2200}, Ids{5, 1499, 2524}, Ids{}}) {
      const std::string n = "b of " + std::to_string(bIds.size());
      auto b = listOf(bIds);
      auto x = a->copy();
      x->andRids(b.get());
      EXPECT_EQ(idsOf(*x), setAnd(aIds, bIds)) << n << " and";
      x = a->copy();
      x->orRids(b.get());
      EXPECT_EQ(idsOf(*x), setOr(aIds, bIds)) << n << " or";
      x = a->copy();
      x->diffRids(b.get());
      EXPECT_EQ(idsOf(*x), setDiff(aIds, bIds)) << n << " diff";
      // The roles are swapped so that the unaligned block is on the argument's side.
      x = b->copy();
      x->andRids(a.get());
      EXPECT_EQ(idsOf(*x), setAnd(aIds, bIds)) << n << " b and a";
      x = b->copy();
      x->diffRids(a.get());
      EXPECT_EQ(idsOf(*x), setDiff(bIds, aIds)) << n << " b diff a";
      EXPECT_EQ(a->overlapsWith(b.get()), !setAnd(aIds, bIds).empty()) << n;
      EXPECT_EQ(a->isSubsetOf(b.get()), std::includes(bIds.begin(), bIds.end(), aIds.begin(), aIds.end())) << n;
      EXPECT_EQ(b->isSubsetOf(a.get()), std::includes(aIds.begin(), aIds.end(), bIds.begin(), bIds.end())) << n;
    }
  });
}

TEST(VxRidList, Descriptions) {
  auto b = makeRef<VxRidArray>(0);
  EXPECT_EQ(b->description(), "VxRidArray at 0: ");
  b->setRid(1);
  b->setRid(2);
  b->setRid(1023);
  std::string z = "00000000 ";
  std::string zeros8 = z + z + z + z + z + z + z + z;
  // The 32 words are printed in four rows of eight. Ids 1 and 2 give 00000006 in word 0, and 1023
  // = 31 * 32 + 31 gives 80000000 in word 31.
  EXPECT_EQ(b->description(), "VxRidArray at 0: \n00000006 " + z + z + z + z + z + z + z + "\n" + zeros8 + "\n" +
                                  zeros8 + "\n" + z + z + z + z + z + z + z + "80000000 \n");
  auto l = makeRef<VxRidList>();
  l->_addArray(b);
  EXPECT_EQ(l->description(), b->description() + "1,2,1023");
}

TEST(VxRidArray, BitSearches) {
  auto b = makeRef<VxRidArray>(2048);
  // 77 is a marker: a search that finds nothing must leave the output unchanged.
  uint64_t r = 77;
  EXPECT_FALSE(b->firstRid(&r));
  EXPECT_FALSE(b->lastRid(&r));
  EXPECT_EQ(r, 77u);
  // The ids sit at word edges: bits 0 and 31 of words 0 and 1, and the last bit of word 31.
  for (uint64_t id : {2048u, 2079u, 2080u, 2111u, 3071u}) b->setRid(id);
  EXPECT_TRUE(b->firstRid(&r));
  EXPECT_EQ(r, 2048u);
  EXPECT_TRUE(b->lastRid(&r));
  EXPECT_EQ(r, 3071u);
  std::vector<uint64_t> walk;
  // Each step asks for the next id strictly above the last one. Starting at 0, below the block,
  // gives its first id.
  for (uint64_t at = 0; b->nextRidAfterRid(&r, at); at = r) walk.push_back(r);
  EXPECT_EQ(walk, (std::vector<uint64_t>{2048, 2079, 2080, 2111, 3071}));
  // The sign tells where the block lies: 1 when it is above the id, 0 when its range holds the id,
  // -1 when it is below.
  EXPECT_EQ(b->rangeCompare(100), 1);
  EXPECT_EQ(b->rangeCompare(3071), 0);
  EXPECT_EQ(b->rangeCompare(3072), -1);
  EXPECT_EQ(b->word(0), 0x80000001u);
  EXPECT_EQ(b->_ridFromAddressWithOffset(31, 31), 3071u);
  auto c = b->copy();
  EXPECT_TRUE(c->isEqual(b.get()));
  EXPECT_EQ(c->hash(), b->hash());
  c->_setAllRids();
  EXPECT_EQ(c->count(), 1024u);
  EXPECT_TRUE(b->isSubsetOf(*c));
  EXPECT_FALSE(c->isSubsetOf(*b));
  c->diffRids(*b);
  EXPECT_EQ(c->countField(), kVxUnknownRidCount);
  // 1024 - 5 = 1019, counted from the words because the difference left the count unknown.
  EXPECT_EQ(c->count(), 1019u);
  EXPECT_FALSE(c->overlapsWith(*b));
}

TEST(VxRidArray, WalksEveryIdAndStopsWhereAsked) {
  // Lanes with no id, one at each edge, more than eight, and all 64.
  std::vector<uint64_t> ids = {1024, 1087, 1088, 1151};
  for (uint64_t id = 1152 + 3; id < 1216; id += 5) ids.push_back(id);
  for (uint64_t id = 1984; id < 2048; ++id) ids.push_back(id);
  auto b = makeRef<VxRidArray>(1024);
  for (uint64_t id : ids) b->setRid(id);
  // With stopAfter equal to the number of ids, the callback answers false on the very last one.
  // The walk then reports that it was stopped, though every id was seen.
  for (size_t stopAfter : {ids.size() + 1, ids.size(), size_t{1}, size_t{5}}) {
    SCOPED_TRACE(stopAfter);
    std::vector<uint64_t> seen;
    bool whole = b->forEachRid([&](uint64_t id) {
      seen.push_back(id);
      return seen.size() < stopAfter;
    });
    EXPECT_EQ(whole, stopAfter > ids.size());
    const size_t walked = std::min(stopAfter, ids.size());
    EXPECT_EQ(seen, std::vector<uint64_t>(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(walked)));
  }
}

}  // namespace
