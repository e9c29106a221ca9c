// Relationship cache: the three key states and the moves between them.
#include <gtest/gtest.h>

#include "sql/VxLockedSet.h"
#include "store/VxRelationshipCache.h"
#include "store/VxRidList.h"

namespace {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;

// Copies the members into a plain set for comparison. A missing set and an empty one both come out
// empty, so the difference between not cached and known empty has to be tested with hasCacheForKey
// or the returned reference.
platform::ValueSet membersOf(const Ref<VxForeignKeySet>& set) {
  platform::ValueSet out;
  if (set)
    for (const auto& v : *set->allObjects()) out.insert(v);
  return out;
}

TEST(RelationshipCache, KeyStates) {
  VxRelationshipCache c("masterId", "modelId");
  EXPECT_EQ(c.keyColumn(), "masterId");
  // A null reference means the key was never cached, and a caller cannot conclude that it has no
  // foreign keys.
  EXPECT_FALSE(c.foreignKeysForKey(Value(1)));  // never seen
  EXPECT_FALSE(c.hasCacheForKey(Value(1)));

  c.cacheForeignKeysForKey(Value::set(), Value(1));  // empty: known empty
  EXPECT_TRUE(c.hasCacheForKey(Value(1)));
  EXPECT_EQ(c.foreignKeysForKey(Value(1)), VxRelationshipCache::sharedEmptySet());
  // A nil value is recorded like an empty set: key 2 becomes known empty and does not stay unseen.
  c.cacheForeignKeysForKey(Value(), Value(2));
  EXPECT_EQ(c.foreignKeysForKey(Value(2)), VxRelationshipCache::sharedEmptySet());

  c.cacheForeignKeysForKey(Value::set({10, 11}), Value(3));
  EXPECT_EQ(membersOf(c.foreignKeysForKey(Value(3))), (platform::ValueSet{10, 11}));
  EXPECT_EQ(c.foreignKeysForKey(Value(3)), c.foreignKeysForKey(Value(3)));  // the live set
  // Keys compare as numbers whatever their kind.
  EXPECT_TRUE(c.hasCacheForKey(Value(3u)));

  c.addForeignKeyForKey(Value(12), Value(3));
  // Known-empty keys share one set object, so the id has to go into a new set for key 1. Put into
  // the shared one, 20 would show up under key 2 as well.
  c.addForeignKeyForKey(Value(20), Value(1));  // known empty -> cached
  c.addForeignKeyForKey(Value(30), Value(4));  // not cached stays not cached
  EXPECT_EQ(membersOf(c.foreignKeysForKey(Value(3))), (platform::ValueSet{10, 11, 12}));
  EXPECT_EQ(membersOf(c.foreignKeysForKey(Value(1))), (platform::ValueSet{20}));
  EXPECT_FALSE(c.hasCacheForKey(Value(4)));

  // Unlike the single add above, which left key 4 uncached, adding a collection creates the set.
  c.addForeignKeysForKey(Value::array({Value(40)}), Value(4));  // starts a cached set
  EXPECT_EQ(membersOf(c.foreignKeysForKey(Value(4))), (platform::ValueSet{40}));
  // Known-empty keys count too: 1, 3 and 4 have members here and 2 is known empty, which makes 4.
  EXPECT_EQ(c.count(), 4u);

  c.removeForeignKeyForKey(Value(20), Value(1));  // the last one: known empty, count unchanged
  EXPECT_EQ(c.foreignKeysForKey(Value(1)), VxRelationshipCache::sharedEmptySet());
  EXPECT_EQ(c.count(), 4u);
  c.removeForeignKeysForKey(Value::set({10, 11}), Value(3));
  EXPECT_EQ(membersOf(c.foreignKeysForKey(Value(3))), (platform::ValueSet{12}));
  c.removeForeignKeyForKey(Value(1), Value(99));  // no cached set: nothing
  EXPECT_FALSE(c.hasCacheForKey(Value(99)));

  // At this point 1 and 2 are known empty, 3 holds 12 and 4 holds 40; both states are listed as
  // cached.
  EXPECT_EQ(c.allCachedKeys(), (platform::ValueSet{1, 2, 3, 4}));
  // Clearing forgets the key entirely, whereas removing its last id leaves it known empty. The
  // three forms take one key, a set of keys and a row-id list.
  c.clearForeignKeyCacheForKey(Value(2));
  c.clearForeignKeyCacheForKeys(Value::set({Value(4)}));
  EXPECT_EQ(c.allCachedKeys(), (platform::ValueSet{1, 3}));
  auto list = makeRef<VxRidList>();
  list->setRid(3);
  c.clearForeignKeyCacheForKeyList(list.get());
  EXPECT_EQ(c.allCachedKeys(), (platform::ValueSet{1}));
  c.clear();
  EXPECT_EQ(c.count(), 0u);
  EXPECT_NE(c.description().find("for masterId -> modelId: (Known empty: "), std::string::npos);
}

TEST(RelationshipCache, EmptyArrayLeavesAnEmptyCachedSetUntilARemoval) {
  VxRelationshipCache c("k", "fk");
  c.addForeignKeysForKey(Value::array(), Value(5));
  Ref<VxForeignKeySet> set = c.foreignKeysForKey(Value(5));
  ASSERT_TRUE(set);
  // The key got an empty set of its own, so a live reference to it is not the shared object.
  EXPECT_NE(set, VxRelationshipCache::sharedEmptySet());
  EXPECT_EQ(set->count(), 0u);
  // Id 1 was never in the set. The removal still finds it empty afterwards and moves the key to
  // the known-empty state.
  c.removeForeignKeysForKey(Value::array({Value(1)}), Value(5));
  EXPECT_EQ(c.foreignKeysForKey(Value(5)), VxRelationshipCache::sharedEmptySet());
}

TEST(RelationshipCache, ManyKeysAtOnce) {
  VxRelationshipCache c("k", "fk");
  c.cacheForeignKeyDictionary(
      Value::dictionary({{Value(1), Value::set({10})}, {Value(2), Value::set()}, {Value(3), Value::set({30, 31})}}));
  platform::ValueSet missing;
  // Keys 1 and 3 contribute 10, 30 and 31. Key 2 is known empty, so it adds nothing but is not
  // missing either; 4 was never cached and is reported.
  EXPECT_EQ(c.foreignKeysForPrimaryKeysNotCached(Value::array({1, 2, 3, 4}), &missing),
            (platform::ValueSet{10, 30, 31}));
  EXPECT_EQ(missing, (platform::ValueSet{4}));
  auto ids = makeRef<VxRidList>();
  for (uint64_t id : {1, 4, 5}) ids->setRid(id);
  // Keys can also come as a row-id list, and the missing set may be null. Of 1, 4 and 5 only 1 is
  // cached, which leaves 10.
  EXPECT_EQ(c.foreignKeysForPrimaryKeysNotCached(Value(ids), nullptr), (platform::ValueSet{10}));
  EXPECT_TRUE(c.foreignKeysForPrimaryKeysNotCached(Value::array({7}), nullptr).empty());
}

}  // namespace
