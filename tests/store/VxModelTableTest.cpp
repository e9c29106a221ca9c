// The cache's open-addressing tables answer what a plain map answers through any mix of
// entering, replacing and removing, also for ids that collide below the capacity and for
// uuids; each entry holds exactly one Ref of its model.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "store/VxModel.h"
#include "store/VxModelTable.h"
#include "store/VxUuidModel.h"

namespace {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;

TEST(VxModelTable, IdTableAgreesWithAMap) {
  // 600 ids, multiples of a stride: dense; a power of two that collides below the capacity;
  // far apart, past 32 bits.
  struct Case {
    const char* what;
    uint64_t stride;
  };
  const Case cases[] = {{"dense", 1}, {"strided", uint64_t{1} << 12}, {"wide", (uint64_t{1} << 32) + 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937_64 rng(3);
    VxModelIdTable table;
    std::map<uint64_t, Ref<VxModel>> expected;
    for (int step = 0; step < 20000; ++step) {
      const uint64_t id = (rng() % 600) * c.stride;
      switch (rng() % 3) {
        case 0: {
          auto m = makeRef<VxModel>();
          Ref<VxModel> displaced = table.insert(id, m);
          auto it = expected.find(id);
          EXPECT_EQ(displaced, it == expected.end() ? nullptr : it->second);
          expected[id] = m;
          break;
        }
        case 1: {
          auto it = expected.find(id);
          Ref<VxModel> removed = table.remove(id);
          EXPECT_EQ(removed, it == expected.end() ? nullptr : it->second);
          if (it != expected.end()) expected.erase(it);
          break;
        }
        default: {
          auto it = expected.find(id);
          EXPECT_EQ(table.find(id), it == expected.end() ? nullptr : it->second);
        }
      }
    }
    ASSERT_EQ(table.size(), expected.size());
    for (const auto& [id, m] : expected) {
      EXPECT_EQ(table.find(id), m);
      EXPECT_EQ(m->retainCount(), 2u);  // the map's and the table's
    }
    EXPECT_EQ(table.values().size(), expected.size());
  }
}

TEST(VxModelTable, UuidTableFindsByTheModelsUuidAndRemovesOnlyTheHeldObject) {
  auto model = [](const std::string& uuid) {
    auto m = makeRef<VxUuidModel>();
    m->cacheUuid(Value(uuid));
    return m;
  };
  VxModelUuidTable table;
  auto a = model("U1"), twin = model("U1");
  std::vector<Ref<VxUuidModel>> others;
  EXPECT_FALSE(table.insert("U1", a));
  for (int i = 0; i < 100; ++i) {
    others.push_back(model("X" + std::to_string(i)));
    table.insert(others.back()->uuid().text(), others.back());
  }
  EXPECT_EQ(table.insert("U1", twin), a);     // the twin replaces it: the earlier one is answered
  EXPECT_FALSE(table.remove("U1", a.get()));  // not the object held: the entry stays
  EXPECT_TRUE(table.holds("U1", twin.get()));
  // A uuid changed after the entry: found by neither text, still removed under the old one.
  others[42]->cacheUuid(Value("Y42"));
  EXPECT_FALSE(table.find("X42"));
  EXPECT_FALSE(table.find("Y42"));
  EXPECT_EQ(table.remove("X42", others[42].get()), others[42]);
  EXPECT_EQ(table.find("X7"), others[7]);
  EXPECT_EQ(table.size(), 100u);
  table.takeAll();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_FALSE(table.find("X7"));
  EXPECT_EQ(twin->retainCount(), 1u);
}

}  // namespace
