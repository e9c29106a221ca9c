// The row-id iterator: ascending walks that find their place again while ids and whole
// blocks are added and removed under them.

#include <gtest/gtest.h>

#include "RidListTestSupport.h"
#include "store/VxRidIter.h"
#include "store/VxRidList.h"

using JVMB_QUILLA::VxRidIter;

namespace {

std::vector<uint64_t> drain(VxRidIter& it) {
  std::vector<uint64_t> out;
  uint64_t r;
  while (it.nextRid(&r)) out.push_back(r);
  return out;
}

TEST(VxRidIter, ResumesAfterTheLastIdReturned) {
  auto l = listOf({3, 9, 12});
  VxRidIter it(l);
  uint64_t r = 0;
  ASSERT_TRUE(it.nextRid(&r));
  EXPECT_EQ(r, 3u);
  ASSERT_TRUE(it.nextRid(&r));
  EXPECT_EQ(r, 9u);
  l->clearRid(9);
  l->setRid(5);
  l->setRid(10);
  EXPECT_EQ(drain(it), (std::vector<uint64_t>{10, 12}));
  EXPECT_TRUE(it.atEnd());
  l->setRid(50);
  EXPECT_FALSE(it.nextRid(&r));  // stays at the end
  it.gotoBegin();
  EXPECT_EQ(drain(it), (std::vector<uint64_t>{3, 5, 10, 12, 50}));
}

TEST(VxRidIter, Positioning) {
  auto l = listOf({0, 7, 1024, 5000, 70000});
  VxRidIter it(l);
  EXPECT_EQ(it.count(), 5u);
  EXPECT_EQ(it.nextRidAsNumber(), Value(0u));
  it.gotoRid(1025);
  EXPECT_EQ(drain(it), (std::vector<uint64_t>{5000, 70000}));
  EXPECT_TRUE(it.nextRidAsNumber().isNil());
  it.gotoRid(5000);
  auto copy = it.copy();
  EXPECT_EQ(drain(it), (std::vector<uint64_t>{5000, 70000}));
  EXPECT_EQ(drain(*copy), (std::vector<uint64_t>{5000, 70000}));
  it.gotoRid(70001);
  uint64_t past = 0;
  EXPECT_FALSE(it.nextRid(&past));
  EXPECT_TRUE(it.atEnd());
  it.gotoRid(80000);  // after every block: at the end at once
  EXPECT_TRUE(it.atEnd());
  it.gotoRid(0);
  EXPECT_EQ(drain(it).size(), 5u);

  it.setRidList(listOf({42}));
  EXPECT_EQ(drain(it), (std::vector<uint64_t>{42}));
  it.reset();
  uint64_t r;
  EXPECT_FALSE(it.nextRid(&r));
  EXPECT_EQ(it.count(), 0u);
  it.gotoRid(5);  // nothing without a list
  VxRidIter none;
  EXPECT_FALSE(none.nextRid(&r));
  VxRidIter onEmpty(makeRef<VxRidList>());
  EXPECT_FALSE(onEmpty.nextRid(&r));
  EXPECT_TRUE(onEmpty.atEnd());
}

// Random changes between steps, checked against the model: each step answers the
// smallest id present above the last one returned.
TEST(VxRidIter, FindsItsPlaceWhileTheListChanges) {
  std::mt19937_64 rng(3);
  for (int round = 0; round < 12; ++round) {
    Ids model = ridtest::randomIds(rng, ridtest::Shape::Clustered, 400, 40000);
    auto l = listOf(model);
    VxRidIter it(l);
    bool started = false;
    uint64_t last = 0, r = 0;
    while (true) {
      auto expected = started ? model.upper_bound(last) : model.begin();
      bool got = it.nextRid(&r);
      ASSERT_EQ(got, expected != model.end()) << "after " << last;
      if (!got) break;
      ASSERT_EQ(r, *expected);
      last = r;
      started = true;
      switch (rng() % 6) {
        case 0:  // the id just returned, and its neighbours
          l->clearRid(r);
          model.erase(r);
          l->clearRid(r + 1);
          model.erase(r + 1);
          break;
        case 1: {  // the whole block of the last id and the next one
          uint64_t start = r & ~uint64_t{1023};
          Ids gone;
          for (uint64_t k = start; k < start + 2048; ++k) gone.insert(k);
          l->diffRids(listOf(gone).get());
          for (uint64_t k : gone) model.erase(k);
          break;
        }
        case 2: {  // ids above and below
          uint64_t x = rng() % 45000;
          l->setRid(x);
          model.insert(x);
          break;
        }
        case 3: {  // keep a random half, plus ids that were not there
          Ids keep = ridtest::randomIds(rng, ridtest::Shape::Sparse, 50, 40000);
          for (uint64_t k : model) {
            if (rng() % 2) keep.insert(k);
          }
          l->andRids(listOf(keep).get());
          Ids kept;
          for (uint64_t k : model) {
            if (keep.count(k)) kept.insert(k);
          }
          model = kept;
          break;
        }
        default:
          break;
      }
    }
    EXPECT_TRUE(it.atEnd());
  }
}

// The sweep of the model cache: every id walked is removed as it is met.
TEST(VxRidIter, SweepThatRemovesEveryIdItMeets) {
  Ids ids = ridtest::randomIds(*std::make_unique<std::mt19937_64>(9), ridtest::Shape::Dense, 5000, 20000);
  auto l = listOf(ids);
  VxRidIter it(l);
  std::vector<uint64_t> seen;
  uint64_t r;
  while (it.nextRid(&r)) {
    seen.push_back(r);
    l->clearRid(r);
  }
  EXPECT_EQ(seen, std::vector<uint64_t>(ids.begin(), ids.end()));
  EXPECT_TRUE(l->isEmpty());
}

}  // namespace
