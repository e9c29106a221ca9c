// The byte form of row-id lists: the exact bytes, round trips, and damaged blobs.

#include <gtest/gtest.h>

#include <chrono>

#include "RidListTestSupport.h"
#include "store/VxRidList.h"

using platform::Bytes;

namespace {

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes repeat(uint8_t b, size_t n) { return Bytes(n, b); }

TEST(VxRidListData, ExamplesByteForByte) {
  auto empty = makeRef<VxRidList>();
  EXPECT_EQ(empty->encodeAsData(), (Bytes{0x01, 0x00, 0x00}));
  EXPECT_EQ(empty->count(), 0u);

  auto twelve = ridtest::listOf({1, 2});
  Bytes expected = cat({{0x01, 0x02, 0x01, 0x00, 0x02, 0x07}, repeat(0x01, 31)});
  EXPECT_EQ(expected.size(), 37u);
  EXPECT_EQ(twelve->encodeAsData(), expected);

  auto full = makeRef<VxRidList>();
  for (uint64_t r = 1024; r < 2048; ++r) full->setRid(r);
  EXPECT_EQ(full->encodeAsData(), (Bytes{0x01, 0x80, 0x08, 0x01, 0x80, 0x08, 0x80, 0x08}));
}

TEST(VxRidListData, ReadsWhatTheFormSays) {
  EXPECT_FALSE(VxRidList::createWithData(Bytes{0x02, 0x00, 0x00}));
  Ref<VxRidList> e = VxRidList::createWithData(Bytes{0x01, 0x00, 0x00});
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->isEmpty());
  EXPECT_FALSE(e->isDirty());
  Ref<VxRidList> nilData = VxRidList::createWithData(Value());
  ASSERT_TRUE(nilData);
  EXPECT_TRUE(nilData->isEmpty());
  EXPECT_FALSE(VxRidList::createWithData(Value("01 00 00")));

  // Word 0 stored as 00 is all set, word 1 stored as 01 is empty, word 2 stored as 09 is 8.
  // Unknown list and block counts are recounted.
  Bytes b = cat({{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01, 0x80, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x01, 0x09},
                 repeat(0x01, 29)});
  Ref<VxRidList> l = VxRidList::createWithData(b);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->encodeAsData(), b);  // unknown counts are written back as read
  EXPECT_EQ(l->_arrayAtIndex(0)->word(0), 0xFFFFFFFFu);
  EXPECT_EQ(l->_arrayAtIndex(0)->word(1), 0u);
  EXPECT_EQ(l->_arrayAtIndex(0)->countField(), kVxUnknownRidCount);
  EXPECT_EQ(l->count(), 33u);
  EXPECT_TRUE(l->isSet(1024 + 31));
  EXPECT_TRUE(l->isSet(1024 + 64 + 3));
  EXPECT_FALSE(l->isSet(1024 + 32));

  Ref<VxRidList> viaValue = VxRidList::createWithData(Value::data(b));
  ASSERT_TRUE(viaValue);
  EXPECT_TRUE(viaValue->isEqual(l.get()));
}

TEST(VxRidListData, RandomListsRoundTrip) {
  std::mt19937_64 rng(7);
  for (auto shape : {ridtest::Shape::Dense, ridtest::Shape::Sparse, ridtest::Shape::Clustered}) {
    for (size_t n : {1u, 500u, 20000u}) {
      Ids ids = ridtest::randomIds(rng, shape, n, 1u << 22, 1ull << 40);
      Ref<VxRidList> l = ridtest::listOf(ids);
      l->orRids(ridtest::listOf(ridtest::randomIds(rng, shape, n, 1u << 22, 1ull << 40)).get());
      Ids all = ridtest::idsOf(*l);
      Bytes bytes = l->encodeAsData();
      Ref<VxRidList> back = VxRidList::createWithData(bytes);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->encodeAsData(), bytes);
      EXPECT_EQ(ridtest::idsOf(*back), all);
      EXPECT_EQ(back->count(), all.size());
      EXPECT_FALSE(back->isDirty());
    }
  }
}

// Damaged blobs come from the library file: each is refused, quickly and without reading
// past its end (the sanitizer build checks the reads).
TEST(VxRidListData, DamagedBlobsFail) {
  Bytes words = repeat(0x01, 32);
  Bytes oneWord = cat({{0x02}, repeat(0x01, 31)});  // id start + 0
  struct Case {
    const char* what;
    Bytes blob;
    bool prefixesFail = true;  // NO where the blob is a good one with bytes after it
  } cases[] = {
      {"unaligned start", cat({{0x01, 0x01, 0x01, 0x05, 0x01}, oneWord})},
      {"descending starts", cat({{0x01, 0x02, 0x02, 0x80, 0x08, 0x01}, oneWord, {0x00, 0x01}, oneWord})},
      {"duplicate start", cat({{0x01, 0x02, 0x02, 0x80, 0x08, 0x01}, oneWord, {0x80, 0x08, 0x01}, oneWord})},
      {"count 2000", cat({{0x01, 0x01, 0x01, 0x00, 0xD0, 0x0F}, words})},
      {"truncated varint", Bytes{0x01, 0x80}},
      {"truncated record", cat({{0x01, 0x01, 0x01, 0x00, 0x01}, repeat(0x01, 10)})},
      {"trailing bytes", Bytes{0x01, 0x00, 0x00, 0x00}, false},
      {"trailing bytes after a block", cat({{0x01, 0x01, 0x01, 0x00, 0x01}, oneWord, {0x07}}), false},
      {"varint over 64 bits", cat({{0x01}, repeat(0xFF, 9), {0x02, 0x00}})},
      {"endless varint", cat({{0x01}, repeat(0x80, 40)})},
      {"block count beyond the data", Bytes{0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00}},
      {"word over 32 bits", cat({{0x01, 0x01, 0x01, 0x00, 0x01, 0x80, 0x80, 0x80, 0x80, 0x10}, repeat(0x01, 31)})},
      {"block count over 32 bits", cat({{0x01, 0x01, 0x01, 0x00, 0x81, 0x80, 0x80, 0x80, 0x10}, words})},
      {"empty data", Bytes{}},
  };
  for (const Case& c : cases) {
    ridtest::finishesWithin(std::chrono::seconds(20), [c] {
      EXPECT_FALSE(VxRidList::createWithData(c.blob)) << c.what;
      // Every prefix is refused as well, and no prefix reads past its end.
      for (size_t n = 0; c.prefixesFail && n < c.blob.size(); ++n) {
        Bytes prefix(c.blob.begin(), c.blob.begin() + static_cast<ptrdiff_t>(n));
        EXPECT_FALSE(VxRidList::createWithData(prefix)) << c.what << " cut at " << n;
      }
    });
  }
}

TEST(VxRidListData, WrongCountsAreReplacedByTheBlocks) {
  // Block count 5 over one bit, list count 900 over that block: both believed no more.
  Bytes b = cat({{0x01, 0x84, 0x07, 0x01, 0x00, 0x05, 0x02}, repeat(0x01, 31)});
  Ref<VxRidList> l = VxRidList::createWithData(b);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->count(), 1u);
  EXPECT_EQ(l->_arrayAtIndex(0)->count(), 1u);
  EXPECT_TRUE(l->clearRid(0));
  EXPECT_EQ(l->count(), 0u);
  EXPECT_TRUE(l->isEmpty());

  // A stored empty block holds nothing and is dropped.
  Bytes withEmpty = cat({{0x01, 0x01, 0x02, 0x00, 0x00}, repeat(0x01, 32), {0x80, 0x08, 0x01, 0x02}, repeat(0x01, 31)});
  Ref<VxRidList> e = VxRidList::createWithData(withEmpty);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->_arrayCount(), 1u);
  EXPECT_EQ(ridtest::idsOf(*e), (Ids{1024}));
}

}  // namespace
