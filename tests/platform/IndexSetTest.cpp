/*
 * Checks that an index set keeps its ranges sorted, apart and as few as possible, whatever the
 * order of adding.
 */
#include <gtest/gtest.h>

#include "platform/IndexSet.h"

using platform::IndexSet;
using Ranges = std::vector<IndexSet::Range>;

TEST(IndexSet, RangesMergeInAnyOrder) {
  IndexSet s;
  s.addIndexesInRange(10, 3);  // 10-12
  s.addIndex(20);
  s.addIndex(5);
  EXPECT_EQ(s.ranges(), (Ranges{{5, 1}, {10, 3}, {20, 1}}));
  s.addIndex(13);             // touches 10-12
  s.addIndexesInRange(6, 4);  // 6-9 joins 5 and 10-13
  EXPECT_EQ(s.ranges(), (Ranges{{5, 9}, {20, 1}}));
  s.addIndexesInRange(0, 30);  // swallows everything
  EXPECT_EQ(s.ranges(), (Ranges{{0, 30}}));
  s.addIndexesInRange(UINT64_MAX - 1, 10);  // cut at the largest index
  s.addIndex(UINT64_MAX - 2);
  // The cut range held two indexes, so adding the one below it makes three; with 0 to 29 the count
  // is 33.
  EXPECT_EQ(s.ranges(), (Ranges{{0, 30}, {UINT64_MAX - 2, 3}}));
  EXPECT_EQ(s.count(), 33u);
  EXPECT_TRUE(s.containsIndex(UINT64_MAX));
  EXPECT_TRUE(s.containsIndex(0));
  EXPECT_FALSE(s.containsIndex(30));
  // An empty range adds nothing.
  s.addIndexesInRange(7, 0);
  EXPECT_EQ(s.count(), 33u);
  std::vector<uint64_t> seen;
  IndexSet small;
  small.addIndexesInRange(3, 2);
  small.addIndex(9);
  small.forEachIndex([&](uint64_t i) { seen.push_back(i); });
  EXPECT_EQ(seen, (std::vector<uint64_t>{3, 4, 9}));
}
