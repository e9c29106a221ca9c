/*
 * Checks what the pasteboard accepts, how it travels as XML, and what the base manager writes to
 * it. Values are kept per type and have to be expressible as property lists, because the whole
 * pasteboard is turned into one and rebuilt from it. The manager's writers return whether they
 * wrote anything, so a caller can tell an empty drag from a real one.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/JVMediaBrowserConstants.h"
#include "host/JVMediaManager.h"
#include "host/JVPasteboard.h"

using platform::Date;
using platform::makeRef;
using platform::Ref;
using platform::Value;

namespace {

TEST(JVPasteboard, RefusesValuesWithoutAPropertyListFormAndKeepsWhatItHad) {
  JVPasteboard pb;
  // Holds an integer, a real, a string and a date inside an array, so acceptance is checked below
  // the top level too.
  Value list = Value::dictionary({{"id", Value::array({1, 2.5, "three", Value(Date(300000000))})}});
  ASSERT_TRUE(pb.setPropertyListForType(list, "ImageDataListPboardType"));
  // Property lists have no nil, null, set or arbitrary object, and their dictionary keys are
  // strings. The last entry hides its null two levels down, so checking the outermost value is not
  // enough.
  const std::pair<const char*, Value> refused[] = {
      {"nil", Value()},
      {"null", Value::null()},
      {"a set", Value::set({1})},
      {"an object", Value(makeRef<platform::Object>())},
      {"a number key", Value::dictionary({{1, "x"}})},
      {"null inside", Value::dictionary({{"id", Value::array({Value::null()})}})},
  };
  for (const auto& [what, value] : refused) {
    EXPECT_FALSE(pb.setPropertyListForType(value, "ImageDataListPboardType")) << what;
    // The refused value was aimed at the type that already holds the list, so a write that cleared
    // first and checked later would fail here.
    EXPECT_EQ(pb.propertyListForType("ImageDataListPboardType"), list) << what;
  }
  EXPECT_EQ(pb.propertyListForType("AlbumDataListPboardType"), Value());
}

TEST(JVPasteboard, ItsXmlFormReadsBackTheSameTypesAndLists) {
  auto owner = makeRef<platform::Object>();
  JVPasteboard pb;
  pb.addTypesOwner({"ImageDataListPboardType", "AlbumDataListPboardType"}, owner.get());
  // Declaring a type again adds no second entry, and the order of the first declaration stays.
  pb.addTypesOwner({"ImageDataListPboardType"}, owner.get());
  EXPECT_EQ(pb.types(), (std::vector<std::string>{"ImageDataListPboardType", "AlbumDataListPboardType"}));
  Value images = Value::dictionary({{"uuid1", Value::dictionary({{JVNameKey, "Beach"}, {"modelId", 17}})}});
  Value albums = Value::dictionary({{JVQuillaListOfAlbumsKey, Value::array({Value::dictionary({{"k", true}})})}});
  ASSERT_TRUE(pb.setPropertyListForType(images, "ImageDataListPboardType"));
  ASSERT_TRUE(pb.setPropertyListForType(albums, "AlbumDataListPboardType"));

  std::optional<platform::Bytes> xml = pb.xmlData();
  ASSERT_TRUE(xml);
  EXPECT_NE(std::string(xml->begin(), xml->end()).find("<plist"), std::string::npos);
  Ref<JVPasteboard> back = JVPasteboard::createWithXmlData(*xml);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->propertyListForType("ImageDataListPboardType"), images);
  EXPECT_EQ(back->propertyListForType("AlbumDataListPboardType"), albums);

  // The third text is well-formed, but its root is an array and not a dictionary of types. It is
  // refused with null like the broken ones.
  const std::string damaged[] = {"", "<plist><dict><key>a</key>", "<plist><array/></plist>", "not a plist"};
  for (const std::string& text : damaged) {
    EXPECT_EQ(JVPasteboard::createWithXmlData(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())),
              nullptr)
        << text;
  }
}

TEST(JVMediaManager, TheBaseWritersWriteTheHostsTypesAndTellWhetherTheyWrote) {
  auto manager = makeRef<JVMediaManager>(nullptr, "test.pasteboard");
  auto photo = makeRef<JVMediaObject>(JVMediaTypeImage, "Beach");
  photo->setPath("/lib/Previews/beach.jpg");
  auto audio = makeRef<JVMediaObject>(JVMediaTypeAudio, "Song");  // no path
  auto album = makeRef<JVMediaGroup>(JVQuillaAlbumTypeIdentifier);
  album->setID("album-1");

  JVPasteboard pb;
  EXPECT_FALSE(manager->writeMediaObjectsToPasteboard({}, pb));
  // An object without a path has no file name to offer, so nothing is written and the answer is
  // false.
  EXPECT_FALSE(manager->writeMediaObjectsToPasteboard({audio}, pb));
  EXPECT_FALSE(manager->writeMediaGroupsToPasteboard({}, pb));
  // Writers that return false leave no declared type behind, so a reader is not promised data that
  // is not there.
  EXPECT_TRUE(pb.types().empty());
  // One object with a path is enough for true; the audio is left out of the list checked below.
  EXPECT_TRUE(manager->writeMediaObjectsToPasteboard({photo, audio}, pb));
  EXPECT_TRUE(manager->writeMediaGroupsToPasteboard({album}, pb));
  EXPECT_EQ(pb.propertyListForType(JVFilenamesPboardType), Value::array({"/lib/Previews/beach.jpg"}));
  EXPECT_EQ(pb.propertyListForType(JVMediaGroupIDsPboardType), Value::array({"album-1"}));
  // The base class does not read objects back, even though file names are present; nullopt sets
  // this apart from an empty list.
  EXPECT_EQ(manager->mediaObjectsFromPasteboard(pb), std::nullopt);
}

}  // namespace
