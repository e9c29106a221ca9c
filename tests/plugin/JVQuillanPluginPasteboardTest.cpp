// The plug-in's pasteboard types: what the writers put on a pasteboard and what the readers
// make of it, also of records that do not fit.
#include <gtest/gtest.h>

#include <map>

#include "host/JVMediaBrowserConstants.h"
#include "host/JVPasteboard.h"
#include "platform/Log.h"
#include "plugin/JVQuillanPlugin.h"
#include "plugin/PluginTestSupport.h"

using namespace plugintest;
using platform::Date;

namespace {

// The id also serves as the object's name. A test that expects another name after reading back
// thereby shows that the name came from the source properties.
Ref<JVMediaObject> photo(const std::string& id, Value properties) {
  auto o = makeRef<JVMediaObject>(JVMediaTypeImage, id);
  o->setID(id);
  o->setSourceProperties(std::move(properties));
  return o;
}

// The attributes hold nothing but the album id. They are what the group writer puts into the album
// list, so tests can compare that list with attributes() directly.
Ref<JVMediaGroup> group(const char* type, const std::string& id, JVMediaGroup::Objects objects) {
  auto g = makeRef<JVMediaGroup>(type);
  g->setID(id);
  g->setMediaObjects(std::move(objects));
  g->setAttributes(Value::dictionary({{Value(JVQuillaAlbumIDKey), Value(id)}}));
  return g;
}

// Reduces groups to their ids in order, with "nil" for a group without one, so that a whole list
// can be compared at once.
std::vector<std::string> ids(const JVMediaGroup::Groups& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.push_back(g->ID().value_or("nil"));
  return out;
}

// Each test gets a pasteboard of its own and a plug-in that has loaded nothing, so whatever is
// read was put there by the test.
class PasteboardTest : public testing::Test {
 protected:
  HostFolder host_;
  Ref<JVQuillanPlugin> plugin_ = makeRef<JVQuillanPlugin>(nullptr, "test.plugin");
  JVPasteboard pasteboard_;
};

// Writes objects and reads them back from the same pasteboard. The records are keyed by object id,
// so an object without one cannot be written and is left out.
TEST_F(PasteboardTest, ObjectsRoundTripWithoutNullEntries) {
  // The date loses its fraction on reading: 300000000.9 becomes 300000000, and 300000000 +
  // 978307200 gives 1278307200 seconds since 1970.
  auto a = photo("a", Value::dictionary({{Value(JVNameKey), Value("Beach")},
                                         {Value(JVQuillaMediaTypeKey), Value("Movie")},
                                         {Value(JVQuillaImagePathKey), Value("/p/a.mov")},
                                         {Value(JVQuillaThumbPathKey), Value("/t/a.jpg")},
                                         {Value(JVQuillaModDateAsTimerIntervalKey), Value(300000000.9)},
                                         {Value(JVQuillaRatingKey), Value::null()},
                                         {Value(JVMediaObjectResolutionKey), Value("{1, 2}")}}));
  auto noId = photo("x", Value::dictionary({}));
  noId->setID(std::nullopt);
  // An empty list is refused, and the next check shows that nothing was put on the pasteboard
  // either.
  EXPECT_FALSE(plugin_->writeMediaObjectsToPasteboard({}, pasteboard_));
  EXPECT_TRUE(pasteboard_.propertyListForType(ImageDataListPboardType).isNil());
  ASSERT_TRUE(plugin_->writeMediaObjectsToPasteboard({a, noId}, pasteboard_));
  Value list = pasteboard_.propertyListForType(ImageDataListPboardType);
  ASSERT_TRUE(list.isDictionary());
  // Two objects were passed and the write succeeded, yet only "a" has a record.
  EXPECT_EQ(list.count(), 1u);
  // The resolution is left out although it has a value, whereas the rating below is left out
  // because its value is null.
  EXPECT_TRUE(list[Value("a")][Value(JVMediaObjectResolutionKey)].isNil());
  EXPECT_TRUE(list[Value("a")][Value(JVQuillaRatingKey)].isNil());

  std::optional<JVMediaGroup::Objects> read = plugin_->mediaObjectsFromPasteboard(pasteboard_);
  ASSERT_TRUE(read && read->size() == 1);
  const Ref<JVMediaObject>& back = read->front();
  // The type follows from the record's "Movie" entry; the object that was written had been made as
  // an image.
  EXPECT_EQ(back->mediaType(), JVMediaTypeMovie);
  EXPECT_EQ(back->name(), "Beach");
  EXPECT_EQ(back->ID(), "a");
  EXPECT_EQ(back->path(), "/p/a.mov");
  EXPECT_EQ(back->thumbnailPath(), "/t/a.jpg");
  EXPECT_EQ(back->mediaSourceType(), 257);
  EXPECT_EQ(back->sourcePluginIdentifier(), "test.plugin");
  // Whole seconds since 2001, moved to 1970: 2010-07-05 05:20:00 GMT.
  EXPECT_EQ(back->modificationDate()->timeIntervalSince1970(), 1278307200.0);
}

// A value that is no dictionary is skipped with one log line. Records with missing or odd dates
// are kept, so one bad entry does not cost the others.
TEST_F(PasteboardTest, RecordsThatDoNotFitAreSkippedAndLogged) {
  LogCapture log;
  // The "before1970" date lies one second before 1970: -978307201 + 978307200 = -1, which becomes
  // 2^64 - 1, about 1.8e19, in unsigned arithmetic.
  Value list = Value::dictionary(
      {{Value("text"), Value("no record")},
       {Value("empty"), Value::dictionary({})},
       {Value("before1970"), Value::dictionary({{Value(JVQuillaModDateAsTimerIntervalKey), Value(-978307201.0)}})},
       {Value("huge"), Value::dictionary({{Value(JVQuillaModDateAsTimerIntervalKey), Value(1e300)}})}});
  // Collected by id, so the checks do not depend on the order in which the dictionary yields its
  // records.
  std::map<std::string, Ref<JVMediaObject>> read;
  for (const auto& o : plugin_->photosInDictionary(list)) read[*o->ID()] = o;
  ASSERT_EQ(read.size(), 3u);
  // Uses count() because operator[] would insert an empty entry for "text".
  ASSERT_EQ(read.count("text"), 0u);
  // A date before 1970 wraps around in the unsigned arithmetic.
  EXPECT_GT(read["before1970"]->modificationDate()->timeIntervalSince1970(), 1e19);
  EXPECT_EQ(read["empty"]->modificationDate(), Date::distantPast());
  EXPECT_EQ(read["empty"]->mediaType(), JVMediaTypeImage);
  // 1e300 does not fit the whole-second arithmetic, and the date falls back to the reference date
  // of 2001.
  EXPECT_EQ(read["huge"]->modificationDate(), Date(0));
  // Only the record that is no dictionary logs a line; neither the wrapped date nor the one that
  // is too large does.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "Error reading Quilla Library.  Image object name: (null), image path: (null)");
}

// The writer produces three parts: the albums' attributes, the events, and one image list shared
// by the groups. The Events folder is not listed as an album.
TEST_F(PasteboardTest, GroupsWriteTheLastLoadsEventsInPlaceOfTheEventsFolder) {
  // This photo and the one in "other" are different objects with the same id "s", so they compete
  // for one entry in the image list.
  auto shared = photo("s", Value::dictionary({{Value(JVNameKey), Value("first")}}));
  auto album = group(JVQuillaAlbumTypeIdentifier, "album", {shared});
  auto eventsFolder = group(JVQuillaEventsFolderTypeIdentifier, "AllProjectsItem", {});
  auto other = group(JVQuillaAlbumTypeIdentifier, "other",
                     {photo("s", Value::dictionary({{Value(JVNameKey), Value("second")}}))});
  // Has an id but no attributes, so there is nothing to list for it. It is passed over without
  // making the write fail.
  auto noAttributes = makeRef<JVMediaGroup>(JVQuillaAlbumTypeIdentifier);
  noAttributes->setID("bare");
  EXPECT_FALSE(plugin_->writeMediaGroupsToPasteboard({}, pasteboard_));
  // Without a load, the Events folder writes nothing in its place.
  ASSERT_TRUE(plugin_->writeMediaGroupsToPasteboard({album, eventsFolder, noAttributes, other}, pasteboard_));
  Value data = pasteboard_.propertyListForType(AlbumDataListPboardType);
  ASSERT_TRUE(data.isDictionary());
  // Only the two groups with attributes remain, in the order in which they were passed.
  EXPECT_EQ(data[Value(JVQuillaListOfAlbumsKey)], Value::array({album->attributes(), other->attributes()}));
  // The key is present with an empty array, so a reader finds a list even when there are no
  // events.
  EXPECT_EQ(data[Value(JVQuillaListOfEventsKey)], Value::array());
  // A later group's record of one object replaces an earlier one.
  EXPECT_EQ(data[Value(JVQuillaMasterImageListKey)][Value("s")][Value(JVNameKey)], Value("second"));
}

// Covers the way from raw records to linked groups: ids, types, members and parents, then the
// variant with an Events group, and finally a pasteboard saved as XML and read again.
TEST_F(PasteboardTest, GroupsReadBackWithTypesMembersAndLinks) {
  LogCapture log;
  Value images = Value::dictionary(
      {{Value("a"), Value::dictionary({{Value(JVNameKey), Value("A")}})},
       {Value("h"), Value::dictionary({{Value(JVNameKey), Value("H")}, {Value(JVQuillaHiddenKey), Value(1)}})}});
  // Each record tests one rule. The first album has the number 12 as its id while its child names
  // the text "12" as parent, so the link only works if ids are compared as text. "self" names
  // itself as parent, and the last entry is no dictionary.
  Value albums = Value::array({
      Value::dictionary({{Value(JVQuillaAlbumIDKey), Value(12)},
                         {Value(JVQuillaAlbumNameKey), Value("Parent")},
                         {Value(JVQuillaAlbumTypeKey), Value(JVQuillaFolderAlbumKey)},
                         {Value(JVQuillaKeyListKey), Value::array({Value("a"), Value("h"), Value("missing")})}}),
      Value::dictionary({{Value(JVQuillaAlbumIDKey), Value("c")},
                         {Value(JVQuillaAlbumNameKey), Value("Child")},
                         {Value(JVQuillaParentKey), Value("12")}}),
      Value::dictionary({{Value(JVQuillaAlbumIDKey), Value("b")}, {Value(JVQuillaAlbumTypeKey), Value("Book")}}),
      Value::dictionary({{Value(JVQuillaAlbumIDKey), Value("lib")},
                         {Value(JVQuillaAlbumTypeKey), Value(JVQuillaFlaggedAlbumKey)},
                         {Value(JVQuillaMasterKey), Value(true)}}),
      Value::dictionary({{Value(JVQuillaAlbumIDKey), Value("self")}, {Value(JVQuillaParentKey), Value("self")}}),
      Value("no record"),
  });
  // The first event has a member; the second has no key list at all. This matters only when the
  // Events group is built.
  Value events = Value::array({Value::dictionary({{Value(JVQuillaEventIDKey), Value(7)},
                                                  {Value(JVQuillaEventNameKey), Value("Trip")},
                                                  {Value(JVQuillaKeyListKey), Value::array({Value("a")})}}),
                               Value::dictionary({{Value(JVQuillaEventIDKey), Value("empty")}})});
  Value data = Value::dictionary({{Value(JVQuillaListOfAlbumsKey), albums},
                                  {Value(JVQuillaListOfEventsKey), events},
                                  {Value(JVQuillaMasterImageListKey), images}});

  JVMediaGroup::Groups flat = plugin_->albumsInDictionary(data);
  // Albums come first and events after them, each in the order of their lists. The "Book" album
  // and the entry that is no dictionary are left out.
  EXPECT_EQ(ids(flat), (std::vector<std::string>{"12", "c", "lib", "self", "7", "empty"}));
  EXPECT_EQ(flat[0]->typeIdentifier(), JVQuillaFolderAlbumTypeIdentifier);
  // A record without a type gets the selected-event type, not the plain album type that
  // groupTypeIdentifierFromString gives for an unknown string such as "Book".
  EXPECT_EQ(flat[1]->typeIdentifier(), JVQuillaSelectedEventAlbumTypeIdentifier);  // no type
  // The master flag decides here, over the record's own "flagged" type.
  EXPECT_EQ(flat[2]->typeIdentifier(), JVQuillaLibraryAlbumTypeIdentifier);        // the master album
  EXPECT_EQ(flat[4]->typeIdentifier(), JVQuillaEventAlbumTypeIdentifier);
  ASSERT_EQ(flat[0]->mediaObjects().size(), 1u);  // hidden and unknown ids are no members
  EXPECT_EQ(flat[0]->mediaObjects()[0]->name(), "A");
  EXPECT_EQ(flat[0]->mediaObjects()[0]->modificationDate(), Date(0));  // no date: 2001
  EXPECT_EQ(ids(flat[0]->childGroups()), (std::vector<std::string>{"c"}));
  // A group that names itself as parent stays in the list but is not made its own child, which
  // would turn the tree into a loop.
  EXPECT_TRUE(flat[3]->childGroups().empty());
  // Searches the log for the line instead of comparing the whole log, so other messages logged
  // during the reading do not matter.
  bool badHierarchy = false;
  for (const std::string& line : log.lines())
    badHierarchy |=
        line == "Invalid Quilla XML hierarchy. Album: (null) has bad parent/child (self / self) relationship.";
  EXPECT_TRUE(badHierarchy);

  // With the Events group: first, holding the events with members and their objects.
  JVMediaGroup::Groups withEvents = plugin_->albumsInDictionaryCreateEventsGroup(data, true);
  // The events have moved from the end of the flat list into one group at the front.
  EXPECT_EQ(ids(withEvents), (std::vector<std::string>{JVQuillaEventsFolderIDKey, "12", "c", "lib", "self"}));
  // The event without members is dropped here, although the flat list above keeps it.
  EXPECT_EQ(ids(withEvents[0]->childGroups()), (std::vector<std::string>{"7"}));
  EXPECT_EQ(withEvents[0]->mediaObjects().size(), 1u);
  EXPECT_EQ(withEvents[0]->childGroups()[0]->parentID(), JVQuillaEventsFolderIDKey);

  // Through a pasteboard saved and read back.
  ASSERT_TRUE(pasteboard_.setPropertyListForType(data, AlbumDataListPboardType));
  std::optional<platform::Bytes> saved = pasteboard_.xmlData();
  ASSERT_TRUE(saved);
  Ref<JVPasteboard> reread = JVPasteboard::createWithXmlData(*saved);
  ASSERT_TRUE(reread);
  // Yields the same ids as the flat list, so reading from a pasteboard does not add the Events
  // group.
  std::optional<JVMediaGroup::Groups> fromPasteboard = plugin_->mediaGroupsFromPasteboard(*reread);
  ASSERT_TRUE(fromPasteboard);
  EXPECT_EQ(ids(*fromPasteboard), ids(flat));
  // A pasteboard without album data gives no list at all, which a caller can tell apart from an
  // empty list.
  JVPasteboard empty;
  EXPECT_FALSE(plugin_->mediaGroupsFromPasteboard(empty));
}

TEST(PluginPasteboardTypes, TypeStringsAndTheSupportedTypes) {
  struct Case {
    const char* string;
    const char* type;
  } cases[] = {{JVQuillaLibraryKey, JVQuillaLibraryAlbumTypeIdentifier},
               {JVQuillaSmartAlbumKey, JVQuillaSmartAlbumTypeIdentifier},
               {JVQuillaSpecialMonthAlbumKey, JVQuillaMonthAlbumTypeIdentifier},
               {JVQuillaSpecialEventAlbumKey, JVQuillaSpecialAlbumTypeIdentifier},
               {JVQuillaPublishedAlbumKey, JVQuillaPublishedAlbumTypeIdentifier},
               {JVQuillaSubscribedAlbumKey, JVQuillaSubscribedAlbumTypeIdentifier},
               {JVQuillaFolderAlbumKey, JVQuillaFolderAlbumTypeIdentifier},
               {JVQuillaRavletsAlbumKey, JVQuillaRavletsAlbumTypeIdentifier},
               {JVQuillaFlaggedAlbumKey, JVQuillaFlaggedAlbumTypeIdentifier},
               {JVQuillaSelectedEventAlbum, JVQuillaSelectedEventAlbumTypeIdentifier},
               {JVQuillaPrintingAlbumKey, JVQuillaPrintingAlbumTypeIdentifier},
               {"Book", JVQuillaAlbumTypeIdentifier},
               {"", JVQuillaAlbumTypeIdentifier}};
  // A string that is not known, such as "Book", falls back to the plain album type instead of
  // failing.
  for (const Case& c : cases) EXPECT_EQ(JVQuillanPlugin::groupTypeIdentifierFromString(c.string), c.type) << c.string;
  // The two type names sit in an array of their own inside the outer array, so a caller has to
  // unpack two levels.
  EXPECT_EQ(JVQuillanPlugin::supportedPasteboardTypes(),
            Value::array({Value::array({Value("AlbumDataListPboardType"), Value("ImageDataListPboardType")})}));
}

}  // namespace
