// Small companions of the models: tri-valued flags, recent changes, the id mapper.
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "sql/VxLockedDictionary.h"
#include "store/VxModel.h"
#include "store/VxModelIdMapper.h"
#include "store/VxRecentChange.h"
#include "store/VxTriValueFlags.h"

namespace {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;

TEST(ModelCompanions, TriValueFlags) {
  VxTriValueFlags f;
  // Unknown is a third state beside true and false. A fresh object knows no flag, so callers ask
  // knowValueForFlag before they trust a false from valueForFlag.
  EXPECT_FALSE(f.knowValueForFlag(4));
  f.setValueForFlag(false, 4);
  EXPECT_TRUE(f.knowValueForFlag(4));
  EXPECT_FALSE(f.valueForFlag(4));
  f.setValueForFlag(true, 1);
  // Bit 4 was set to false and bit 1 to true, so the mask 5 answers true through bit 1 alone.
  EXPECT_TRUE(f.valueForFlag(1 | 4));  // any bit of the mask
  EXPECT_FALSE(f.knowValueForFlag(2));
  f.setToUnknownForFlag(4);
  EXPECT_FALSE(f.knowValueForFlag(4));
  // The mask is bit 40 plus bit 3. Bit 40 is dropped, so this sets flag 8, and the query for bit
  // 40 below still finds nothing known.
  f.setValueForFlag(true, (uint64_t{1} << 40) | 8);  // only the low 32 bits count
  EXPECT_TRUE(f.valueForFlag(8));
  EXPECT_FALSE(f.knowValueForFlag(uint64_t{1} << 40));
  Ref<VxTriValueFlags> c = f.copy();
  EXPECT_TRUE(c->valueForFlag(1) && c->knowValueForFlag(8) && !c->knowValueForFlag(4));
  // The copy was taken while flag 1 was true. Changing the source now must not reach it, which
  // fails if the two share their bits.
  f.setValueForFlag(false, 1);
  EXPECT_TRUE(c->valueForFlag(1));
}

TEST(ModelCompanions, RecentChange) {
  // Taken before the change is built, so a change without a date, which uses the current time,
  // cannot be earlier than this.
  platform::Date before = platform::Date::now();
  VxRecentChange now(Value(7), std::nullopt);
  EXPECT_GE(now.changeDateAsInterval(), before.timeIntervalSinceReferenceDate());
  EXPECT_EQ(now.mask(), 0u);
  VxRecentChange c(Value(7), platform::Date(100.5));
  EXPECT_EQ(c.changeDate(), platform::Date(100.5));
  // A missing date leaves the stored one in place: the interval stays 100.5 and is not moved to
  // now.
  c.setChangeDate(std::nullopt);
  EXPECT_EQ(c.changeDateAsInterval(), 100.5);
  c.setChangeDate(platform::Date(3));
  c.setMask(uint64_t{1} << 63);
  EXPECT_EQ(c.changeDateAsInterval(), 3.0);
  EXPECT_EQ(c.mask(), uint64_t{1} << 63);
  EXPECT_EQ(c.modelId(), Value(7));
  EXPECT_EQ(kRecentChangeInterval, 600.0);
}

TEST(ModelCompanions, ModelIdMapper) {
  VxModelIdMapper m;
  const platform::Class* cls = VxModel::staticClass();
  EXPECT_TRUE(m.convertModelIdForClass(Value(5), cls).isNil());
  m.addMappingForModelIdToModelIdForClass(Value(5), Value(105), cls);
  m.addMappingForModelIdToModelIdForClass(Value(5), Value(205), cls);  // a later mapping wins
  m.addMappingForModelIdToModelIdForClass(Value(), Value(1), cls);
  EXPECT_EQ(m.convertModelIdForClass(Value(5), cls), Value(205));
  // Mappings are kept per class, so id 5 mapped for VxModel is unknown under Object.
  EXPECT_TRUE(m.convertModelIdForClass(Value(5), platform::Object::staticClass()).isNil());
  EXPECT_TRUE(m.convertModelIdForClass(Value(), cls).isNil());
  EXPECT_EQ(m.modelIdMapForClass(cls), m.modelIdMapForClass(cls));

  // Threads mapping ids of one class that has no map yet all land in one map.
  VxModelIdMapper shared;
  // Each thread blocks here until the eighth has arrived, so the first adds for the class overlap.
  // Without the latch an early thread could create the map before the others start.
  std::latch start(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The loop index is captured by value because the loop changes it while threads run. The rest
    // may be captured by reference since the threads are joined before those locals go away.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      shared.addMappingForModelIdToModelIdForClass(Value(t), Value(t + 100), cls);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(shared.convertModelIdForClass(Value(t), cls), Value(t + 100));
}

}  // namespace
