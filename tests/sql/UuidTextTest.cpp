/*
 * Checks the 22-character text form of 16-byte uuids, the conversion between its current and old
 * spelling, and a mapper that replaces one uuid by another. The spellings differ in one character:
 * % now, / in the old form. The mapper returns an unknown uuid unchanged, unless forcing is on;
 * then it creates a replacement and records it, so later calls give the same answer.
 */
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sql/VxUuidCreator.h"
#include "sql/VxUuidMapper.h"

using JVMB_QUILLA::VxUuidCreator;
using JVMB_QUILLA::VxUuidMapper;
using platform::makeRef;

namespace uuid {

// A character's position is its 6-bit value, from A for 0 to % for 63.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+%";

TEST(UuidText, Vectors) {
  struct Case {
    platform::UuidBytes bytes;
    const char* current;
    const char* old;
  };
  // The bits are cut into groups of six from the front. Bytes 00 11 22 give 0, 1, 4, 34, which is
  // "ABEi". The last byte FF stands alone and gives 63 and, padded with four zero bits, 48: "%w".
  const Case cases[] = {
      {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
       "ABEiM0RVZneImaq7zN3u%w",
       "ABEiM0RVZneImaq7zN3u/w"},
      {{}, "AAAAAAAAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAAAAAAAA"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       "%%%%%%%%%%%%%%%%%%%%%w",
       "/////////////////////w"},
  };
  for (const Case& c : cases) {
    std::string text = VxUuidCreator::universallyUniqueStringFromBytes(c.bytes);
    EXPECT_EQ(text, c.current);
    EXPECT_EQ(VxUuidCreator::convertToOldUniversallyUniqueString(text), c.old);
    EXPECT_EQ(VxUuidCreator::convertUniversallyUniqueString(c.old), c.current);
  }
}

TEST(UuidText, NewTextsAreTwentyTwoCharactersOfTheAlphabet) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string u = VxUuidCreator::universallyUniqueString();
    ASSERT_EQ(u.size(), 22u);
    EXPECT_EQ(u.find_first_not_of(kAlphabet), std::string::npos) << u;
    // 128 bits fill 21 characters and leave two bits for the last one. With four zero bits after
    // them its value can be 0, 16, 32 or 48, which are A, Q, g and w.
    EXPECT_NE(std::string("AQgw").find(u.back()), std::string::npos) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(UuidText, Conversions) {
  // Only the one character changes; length and alphabet are not checked.
  EXPECT_EQ(VxUuidCreator::convertToOldUniversallyUniqueString("a%b%"), "a/b/");
  EXPECT_EQ(VxUuidCreator::convertUniversallyUniqueString("x/y"), "x%y");
  EXPECT_EQ(VxUuidCreator::convertToOldUniversallyUniqueString("LibraryFolder"), "LibraryFolder");
  EXPECT_EQ(VxUuidCreator::convertUniversallyUniqueString("LibraryFolder"), "LibraryFolder");
  EXPECT_FALSE(VxUuidCreator::convertToOldUniversallyUniqueString(std::nullopt));
  EXPECT_FALSE(VxUuidCreator::convertUniversallyUniqueString(std::nullopt));

  using Texts = std::vector<std::string>;
  EXPECT_EQ(VxUuidCreator::convertNewUniversallyUniqueStringsToOld(Texts{"a%", "b", "%%"}), (Texts{"a/", "b", "//"}));
  EXPECT_EQ(VxUuidCreator::convertOldUniversallyUniqueStringsToNew(Texts{"a/", "b"}), (Texts{"a%", "b"}));
  // An empty list stays an empty list, whereas a missing one gives no list at all.
  EXPECT_EQ(VxUuidCreator::convertNewUniversallyUniqueStringsToOld(Texts{}), Texts{});
  EXPECT_FALSE(VxUuidCreator::convertNewUniversallyUniqueStringsToOld(std::nullopt));
  EXPECT_FALSE(VxUuidCreator::convertOldUniversallyUniqueStringsToNew(std::nullopt));
}

TEST(UuidMapper, ForcingOffAndOn) {
  auto m = makeRef<VxUuidMapper>();
  EXPECT_FALSE(m->forceUuidMapping());
  EXPECT_EQ(m->convertUuid("u1"), "u1");
  EXPECT_EQ(m->uuidMap()->count(), 0u);  // nothing recorded
  EXPECT_FALSE(m->convertUuid(std::nullopt));

  m->setForceUuidMapping(true);
  // The replacement is recorded when it is made, so the second call returns it again, and so does
  // the call after forcing is switched off.
  std::optional<std::string> fresh = m->convertUuid("u1");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->size(), 22u);
  EXPECT_EQ(m->convertUuid("u1"), fresh);
  m->setForceUuidMapping(false);
  EXPECT_EQ(m->convertUuid("u1"), fresh);

  m->addMappingForUuidToUuid("u2", "X");
  m->addMappingForUuidToUuid("u2", "Y");  // a later mapping replaces the earlier one
  // A pair with either side missing is not recorded, which is why the map holds just u1 and u2
  // further down.
  m->addMappingForUuidToUuid(std::nullopt, "Z");
  m->addMappingForUuidToUuid("u3", std::nullopt);
  // Forcing is off by now, so the unknown u9 is returned as it is and not recorded.
  EXPECT_EQ(m->convertUuids(std::vector<std::string>{"u2", "u1", "u9"}), (std::vector<std::string>{"Y", *fresh, "u9"}));
  EXPECT_EQ(m->uuidMap()->count(), 2u);
  m->clear();
  EXPECT_EQ(m->uuidMap()->count(), 0u);
}

TEST(UuidMapper, MapIncludingOldUuids) {
  auto m = makeRef<VxUuidMapper>();
  m->addMappingForUuidToUuid("ab%c", "X%");
  m->addMappingForUuidToUuid("plain", "P");
  auto all = m->uuidMapIncludingOldUuids();
  // "ab%c" also appears under its old spelling "ab/c", while "plain" is spelled the same in both
  // forms and adds one key: three in all.
  EXPECT_EQ(all->count(), 3u);
  EXPECT_EQ(all->objectForKey("ab%c"), "X%");
  EXPECT_EQ(all->objectForKey("ab/c"), "X%");  // the mapped uuid is not converted
  EXPECT_EQ(m->uuidMap()->count(), 2u);        // a copy
}

TEST(UuidMapper, ConcurrentForcingMintsOneUuid) {
  auto m = makeRef<VxUuidMapper>();
  m->setForceUuidMapping(true);
  constexpr int kThreads = 6;
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed.
  std::vector<std::string> got(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> ts;
  for (int i = 0; i < kThreads; ++i)
    ts.emplace_back([&, i] {
      // Holds the threads until all six have arrived, so that they compete for the first
      // conversion. Without it one could finish before the others begin.
      start.arrive_and_wait();
      got[i] = *m->convertUuid("same");
    });
  for (auto& t : ts) t.join();
  // These agree only if looking up and recording a uuid happen as one step; otherwise two threads
  // could each create their own.
  for (const std::string& g : got) EXPECT_EQ(g, got[0]);
  EXPECT_EQ(m->uuidMap()->objectForKey("same"), got[0]);
}

}  // namespace uuid
