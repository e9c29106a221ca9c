// The keyed-archive form of row-id lists and blocks, including the older form with
// archived blocks, and damaged archives.

#include <gtest/gtest.h>

#include "RidListTestSupport.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "store/VxLockedRidList.h"

using JVMB_QUILLA::VxLockedRidList;
using platform::Bytes;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;

namespace {

// Stand-ins that write the older archive form under the system's class names: a list
// as "count" and "array" of blocks, a block as "startOffset", "count" and either "array"
// of word numbers or "data".
struct OldBlock : platform::Object {
  QUILLAN_CLASS
 public:
  int64_t start = 0;
  int32_t count = 0;
  platform::ValueArray words;  // as numbers, when set
  std::optional<Bytes> data;   // else as "data"
};
struct OldList : platform::Object {
  QUILLAN_CLASS
 public:
  int64_t count = 0;
  platform::ValueArray blocks;
};
QUILLAN_DEFINE_CLASS(OldBlock, platform::Object, nullptr, nullptr)
QUILLAN_DEFINE_CLASS(OldList, platform::Object, nullptr, nullptr)

class VxRidListArchive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    (void)VxLockedRidList::staticClass();  // registers the list, locked list and block coders
    KeyedArchiver::registerEncoder(OldBlock::staticClass(), "VxRidArray",
                                   [](KeyedArchiver& coder, const platform::Object& o) {
                                     auto& b = static_cast<const OldBlock&>(o);
                                     coder.encodeIntegerForKey(b.start, "startOffset");
                                     coder.encodeInt32ForKey(b.count, "count");
                                     // A block is written with just one of the two keys, and data
                                     // wins when both members are set.
                                     if (b.data)
                                       coder.encodeObjectForKey(Value::data(*b.data), "data");
                                     else
                                       coder.encodeObjectForKey(Value::array(b.words), "array");
                                   });
    KeyedArchiver::registerEncoder(OldList::staticClass(), "VxRidList",
                                   [](KeyedArchiver& coder, const platform::Object& o) {
                                     auto& l = static_cast<const OldList&>(o);
                                     coder.encodeIntegerForKey(l.count, "count");
                                     coder.encodeObjectForKey(Value::array(l.blocks), "array");
                                   });
  }

  // EXPECT is used because ASSERT cannot return from a function that has a result. A failed
  // encoding is reported here and gives empty bytes instead of reading an empty optional.
  static Bytes archive(const Value& root) {
    std::optional<Bytes> data = KeyedArchiver::archivedDataWithRootObject(root);
    EXPECT_TRUE(data);
    return data.value_or(Bytes{});
  }
  static KeyedUnarchiver::Result unarchive(const Bytes& data) { return KeyedUnarchiver::unarchiveTopLevelObject(data); }
  // The count is stored as given and not checked against the words, so a test can pair a block
  // with a count that disagrees.
  static Ref<platform::Object> oldBlock(int64_t start, int32_t count, platform::ValueArray words) {
    auto b = makeRef<OldBlock>();
    b->start = start;
    b->count = count;
    b->words = std::move(words);
    return b;
  }
};

TEST_F(VxRidListArchive, ListsRoundTripThroughTheirByteForm) {
  // The ids fall in three blocks, starting at 0, 4096 and 1 << 40, so the last one needs a start
  // wider than 32 bits.
  auto l = listOf({1, 2, 5000, 1ull << 40});
  KeyedUnarchiver::Result r = unarchive(archive(Value(l)));
  ASSERT_EQ(r.status, KeyedUnarchiver::Status::Decoded) << r.error;
  auto back = r.root.objectAs<VxRidList>();
  ASSERT_TRUE(back);
  // The exact type matters here: a plain list must not come back as the locked kind, which is a
  // subclass.
  EXPECT_EQ(typeid(*back), typeid(VxRidList));
  EXPECT_EQ(idsOf(*back), idsOf(*l));
  EXPECT_FALSE(back->isDirty());

  // "data" is the only key, and it holds the byte form.
  auto un = KeyedUnarchiver::createForReadingWithData(archive(Value(l)));
  ASSERT_TRUE(un);
  bool seen = false;
  // This decoder stands in for the registered one and returns nil, so only what it sees in the
  // archive counts. The seen flag proves that it ran; without it the checks inside could be
  // skipped unnoticed.
  un->setDecoderForClassName("JVMB_QUILLA_VxRidList", [&](KeyedUnarchiver& coder) -> Value {
    seen = true;
    EXPECT_FALSE(coder.containsValueForKey("count"));
    EXPECT_FALSE(coder.containsValueForKey("array"));
    EXPECT_EQ(coder.decodeBytesForKey("data"), l->encodeAsData());
    return Value();
  });
  un->decodeObjectForKey("root");
  EXPECT_TRUE(seen);

  auto locked = makeRef<VxLockedRidList>();
  locked->setRid(9);
  r = unarchive(archive(Value(locked)));
  ASSERT_EQ(r.status, KeyedUnarchiver::Status::Decoded) << r.error;
  auto lockedBack = r.root.objectAs<VxLockedRidList>();
  ASSERT_TRUE(lockedBack);
  EXPECT_EQ(idsOf(*lockedBack), (Ids{9}));
}

TEST_F(VxRidListArchive, BlocksWriteTheirWordsUnlessFull) {
  auto b = makeRef<VxRidArray>(2048);
  b->setRid(2048);
  b->setWord(31, 0xFFFFFFFF);
  auto un = KeyedUnarchiver::createForReadingWithData(archive(Value(b)));
  ASSERT_TRUE(un);
  un->setDecoderForClassName("JVMB_QUILLA_VxRidArray", [&](KeyedUnarchiver& coder) -> Value {
    EXPECT_EQ(coder.decodeIntegerForKey("startOffset"), 2048);
    EXPECT_EQ(coder.decodeInt32ForKey("count"), -1);  // unknown after setWord
    // The words are plain varints: word 0 is 1 and gives 01, words 1 to 30 give 00, and word 31
    // takes five bytes, FF four times for 28 bits and 0F for the last four. The byte form of a
    // list differs, as it stores an empty word as 01.
    Bytes expected = {0x01};
    expected.insert(expected.end(), 30, 0x00);
    for (uint8_t x : {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}) expected.push_back(x);
    EXPECT_EQ(coder.decodeBytesForKey("data"), expected);
    return Value();
  });
  un->decodeObjectForKey("root");

  // With all ids set the block must come back with its count of 1024, whichever keys it was
  // written under.
  auto full = makeRef<VxRidArray>(0);
  full->_setAllRids();
  KeyedUnarchiver::Result r = unarchive(archive(Value(full)));
  ASSERT_EQ(r.status, KeyedUnarchiver::Status::Decoded) << r.error;
  auto fullBack = r.root.objectAs<VxRidArray>();
  ASSERT_TRUE(fullBack);
  EXPECT_EQ(fullBack->count(), 1024u);

  // The count of b was unknown when it was written, and the block read back must still be equal to
  // it.
  r = unarchive(archive(Value(b)));
  ASSERT_EQ(r.status, KeyedUnarchiver::Status::Decoded) << r.error;
  ASSERT_TRUE(r.root.objectAs<VxRidArray>());
  EXPECT_TRUE(r.root.objectAs<VxRidArray>()->isEqual(b.get()));
}

TEST_F(VxRidListArchive, OlderArchivesWithArchivedBlocks) {
  auto list = makeRef<OldList>();
  list->count = 3;
  // 6 is binary 110, which sets bits 1 and 2 of word 0. The second block has no words at all; its
  // count of 1024 is what marks it as full.
  list->blocks = {Value(oldBlock(0, 2, {Value(6u)})),  // ids 1 and 2
                  Value(oldBlock(1024, 1024, {}))};    // full
  auto dataBlock = makeRef<OldBlock>();
  dataBlock->start = 4096;
  dataBlock->count = 1;
  // These are 32 one-byte varints of zero, one for each word, so byte 3 is word 3.
  dataBlock->data = Bytes(32, 0x00);
  (*dataBlock->data)[3] = 0x08;  // word 3 = 8: id 4096 + 96 + 3
  list->blocks.push_back(Value(Ref<platform::Object>(dataBlock)));
  KeyedUnarchiver::Result r = unarchive(archive(Value(Ref<platform::Object>(list))));
  ASSERT_EQ(r.status, KeyedUnarchiver::Status::Decoded) << r.error;
  auto back = r.root.objectAs<VxRidList>();
  ASSERT_TRUE(back);
  Ids expected = {1, 2, 4096 + 99};
  for (uint64_t k = 1024; k < 2048; ++k) expected.insert(k);
  EXPECT_EQ(idsOf(*back), expected);
  // The blocks hold 2 + 1024 + 1 = 1027 ids, and that number wins.
  EXPECT_EQ(back->count(), expected.size());  // the stored 3 disagreed with the blocks
}

TEST_F(VxRidListArchive, DamagedArchivesFail) {
  // A block has 32 words of 32 bits, so 33 is one too many.
  platform::ValueArray tooMany(33, Value(1u));
  auto badVarints = makeRef<OldBlock>();
  badVarints->count = 1;
  // The high bit of 80 announces another byte, and none follows.
  badVarints->data = Bytes{0x80};
  struct Case {
    const char* what;
    platform::ValueArray blocks;
  } cases[] = {
      {"unaligned start", {Value(oldBlock(5, 1, {Value(1u)}))}},
      {"descending starts", {Value(oldBlock(2048, 1, {Value(1u)})), Value(oldBlock(0, 1, {Value(1u)}))}},
      {"duplicate start", {Value(oldBlock(0, 1, {Value(1u)})), Value(oldBlock(0, 1, {Value(2u)}))}},
      {"count 2000", {Value(oldBlock(0, 2000, {Value(1u)}))}},
      {"33 words", {Value(oldBlock(0, 1, tooMany))}},
      {"truncated varint", {Value(Ref<platform::Object>(badVarints))}},
      {"not a block", {Value("VxRidArray")}},
  };
  // The list count stays 0 in these archives. A wrong list count alone is tolerated, as the
  // older-archive test shows, so the refusal has to come from the blocks.
  for (const Case& c : cases) {
    auto list = makeRef<OldList>();
    list->blocks = c.blocks;
    KeyedUnarchiver::Result r = unarchive(archive(Value(Ref<platform::Object>(list))));
    EXPECT_EQ(r.status, KeyedUnarchiver::Status::Damaged) << c.what;
    EXPECT_TRUE(r.root.isNil()) << c.what;
  }
}

}  // namespace
