// Model addresses: value equality (addresses only), the keyed archive form and the
// user-defaults form.
#include <gtest/gtest.h>

#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/UserDefaults.h"
#include "store/StoreTestSupport.h"
#include "store/UserDefaults+VxAddressConveniences.h"
#include "store/VxAddress.h"
#include "store/VxRidList.h"

namespace {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;

// An object of another class.
class LooksLikeAnAddress : public platform::Object {};

TEST(Address, EqualityHashAndDescription) {
  auto a = makeRef<VxAddress>(Value(std::string("db-1")), Value(42));
  // The same id held as an unsigned 64-bit number: equality and hash go by the number, not by the
  // integer type that carries it.
  auto b = makeRef<VxAddress>(Value(std::string("db-1")), Value(uint64_t{42}));
  // Compares the references, showing two separate objects before their values are compared.
  EXPECT_NE(a, b);
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(makeRef<VxAddress>(Value("db-2"), Value(42)).get()));
  EXPECT_FALSE(a->isEqual(makeRef<VxAddress>(Value("db-1"), Value(43)).get()));
  LooksLikeAnAddress other;
  EXPECT_FALSE(a->isEqual(&other));
  // A copy is the very same object, not a new one with equal parts.
  EXPECT_EQ(a->copy(), a);
  EXPECT_EQ(a->modelId(), 42u);
  EXPECT_EQ(a->description(), "VxAddress<42,db=db-1>");
  EXPECT_EQ(makeRef<VxAddress>(Value(), Value())->description(), "VxAddress<(null),db=(null)>");
  VxAddressSet set{a, b};
  // The set compares addresses by value, so the second equal one is not added.
  EXPECT_EQ(set.size(), 1u);
}

TEST(Address, IdsOfAddressesFromSeveralDatabases) {
  std::vector<Ref<VxAddress>> addresses{makeRef<VxAddress>(Value("x"), Value(3)),
                                        makeRef<VxAddress>(Value("y"), Value(1030))};
  // Only the ids survive: the two addresses come from databases x and y, and the list does not
  // tell which id belongs to which.
  Ref<VxRidList> ids = VxAddress::modelIdListForAddresses(addresses);
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->asCommaSeparatedString(), "3,1030");
  // No addresses gives a null list here, whereas the set form two lines down answers an empty set.
  EXPECT_FALSE(VxAddress::modelIdListForAddresses({}));
  EXPECT_EQ(VxAddress::modelIdsForAddresses(addresses), Value::set({3, 1030}));
  EXPECT_EQ(VxAddress::modelIdsForAddresses({}), Value::set());
}

TEST(Address, KeyedArchiveRoundTrip) {
  // An id of 2 to the power 40 does not fit in 32 bits, so a narrowed id would come back
  // different.
  auto a = makeRef<VxAddress>(Value("AbCdEfGhIjKlMnOpQrSt%w"), Value(uint64_t{1} << 40));
  std::optional<platform::Bytes> data = platform::KeyedArchiver::archivedDataWithRootObject(Value(a));
  ASSERT_TRUE(data);
  auto result = platform::KeyedUnarchiver::unarchiveTopLevelObject(*data);
  ASSERT_EQ(result.status, platform::KeyedUnarchiver::Status::Decoded) << result.error;
  Ref<VxAddress> back = result.root.objectAs<VxAddress>();
  ASSERT_TRUE(back);
  // Decoding makes a new object, which equals the first by value only.
  EXPECT_NE(back, a);
  EXPECT_TRUE(back->isEqual(a.get()));
}

TEST(Address, UserDefaultsRoundTrip) {
  storetest::TempDir dir;
  std::string root = dir.file("defaults");
  auto first = makeRef<VxAddress>(Value("db"), Value(7));
  auto noDatabase = makeRef<VxAddress>(Value(), Value(8));
  auto noId = makeRef<VxAddress>(Value("db"), Value());
  {
    // This instance lives only in the inner block; the second one, on the same name and root, has
    // to read what was synchronized to disk.
    platform::UserDefaults defaults("store-test", root);
    setVxAddressForKey(defaults, first.get(), "one");
    setVxAddressForKey(defaults, noDatabase.get(), "keepsItsId");
    setVxAddressesForKey(defaults, {first, noId}, "list");
    setVxAddressesForKey(defaults, {}, "none");
    defaults.setObjectForKey(Value("text"), "notAnArray");
    // Must succeed before the block ends, since the checks below depend on the stored file.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.dictionaryForKey("one"),
              Value::dictionary({{Value("databaseUUID"), Value("db")}, {Value("modelID"), Value(7)}}));
  }
  platform::UserDefaults again("store-test", root);
  Ref<VxAddress> one = VxAddressForKey(again, "one");
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->isEqual(first.get()));
  // An address without a database uuid keeps its model id in the stored form.
  Ref<VxAddress> kept = VxAddressForKey(again, "keepsItsId");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->modelIdAsNumber(), Value(8));
  EXPECT_TRUE(kept->databaseUuid().isNil());
  auto list = VxAddressesForKey(again, "list");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_TRUE((*list)[0]->isEqual(first.get()));
  // An address without an id is stored too and keeps its place in the list, with only its database
  // uuid filled in.
  EXPECT_TRUE((*list)[1]->modelIdAsNumber().isNil());
  EXPECT_EQ((*list)[1]->databaseUuid(), Value("db"));
  auto none = VxAddressesForKey(again, "none");
  // A stored empty list is a present value with no elements; a missing key or a value that is no
  // array gives no value at all.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(VxAddressesForKey(again, "notAnArray"));
  EXPECT_FALSE(VxAddressesForKey(again, "missing"));
  EXPECT_FALSE(VxAddressForKey(again, "missing"));
}

}  // namespace
