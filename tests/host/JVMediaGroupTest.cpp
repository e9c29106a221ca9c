/*
 * Checks the data model of groups and media objects: the type codes and identifiers, sorting by
 * key path, attribute lookup, path resolution and shared object arrays. Two tables drive the type
 * tests, one of group types and one pairing album type strings with types; a type's numeric code
 * less 200, written as text, links the two. The remaining tests build small groups and objects in
 * memory, apart from the path test, which needs real files and a symbolic link.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/JVMediaBrowserConstants.h"
#include "host/JVMediaGroup.h"
#include "host/JVMediaObject.h"
#include "platform/KeyValue.h"
#include "platform/SortDescriptor.h"
#include "platform/TempDir.h"

using platform::Date;
using platform::makeRef;
using platform::Ref;
using platform::Value;

namespace {

// Every group type identifier the host defines.
const std::vector<const char*> kAllTypes = {
    JVQuillaRootGroupTypeIdentifier,
    JVQuillaAlbumTypeIdentifier,
    JVQuillaLibraryAlbumTypeIdentifier,
    JVQuillaSmartAlbumTypeIdentifier,
    JVQuillaMonthAlbumTypeIdentifier,
    JVQuillaSpecialAlbumTypeIdentifier,
    JVQuillaPublishedAlbumTypeIdentifier,
    JVQuillaSubscribedAlbumTypeIdentifier,
    JVQuillaFolderAlbumTypeIdentifier,
    JVQuillaRavletsAlbumTypeIdentifier,
    JVQuillaFlaggedAlbumTypeIdentifier,
    JVQuillaSelectedEventAlbumTypeIdentifier,
    JVQuillaPrintingAlbumTypeIdentifier,
    JVQuillaEventsFolderTypeIdentifier,
    JVQuillaEventAlbumTypeIdentifier,
    JVQuillaLastViewedEventAlbumTypeIdentifier,
    JVQuillaLastViewedFaceSmartAlbumTypeIdentifier,
    JVQuillaFacesAlbumTypeIdentifier,
    JVQuillaBookTypeIdentifier,
    JVQuillaSlideShowAlbumTypeIdentifier,
    JVQuillaFacebookAlbumTypeIdentifier,
    JVQuillaFacebookProjectTypeIdentifier,
    JVQuillaFlickrAlbumTypeIdentifier,
    JVQuillaFlickrProjectTypeIdentifier,
    JVQuillaCirrioWebGalleryProjectTypeIdentifier,
    JVQuillaPlacesAlbumTypeIdentifier,
    JVQuillaPlacesCountryAlbumTypeIdentifier,
    JVQuillaPlacesProvinceAlbumTypeIdentifier,
    JVQuillaPlacesCityAlbumTypeIdentifier,
    JVQuillaPlacesPointOfInterestAlbumTypeIdentifier,
    JVTessaroWebGalleryTypeIdentifier,
    JVTessaroWebJournalTypeIdentifier,
    JVTessaroLightTableTypeIdentifier,
    JVTessaroImportTypeIdentifier,
    JVTessaroProjectAlbumTypeIdentifier,
};

// The album type strings, with the group type that reading one back gives.
const std::vector<std::pair<const char*, const char*>> kTypeStrings = {
    {JVQuillaLibraryKey, JVQuillaLibraryAlbumTypeIdentifier},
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
};

// Gives the code's distance from 200 as decimal text, so the root group, whose code is 200, gives
// "0". An identifier without a code has 0 and would give "-200".
std::string typeStringOf(const char* type) {
  return std::to_string(JVMediaGroup::mediaGroupTypeForIdentifier(type) - 200);
}

TEST(JVMediaGroup, EachAlbumTypeStringIsItsTypesCodeLess200) {
  std::set<std::string> strings;
  for (const auto& [string, type] : kTypeStrings) {
    SCOPED_TRACE(type);
    EXPECT_EQ(typeStringOf(type), string);
    // insert reports false for a string already in the set, which would make two types impossible
    // to tell apart when read back.
    EXPECT_TRUE(strings.insert(string).second) << "two types share the string " << string;
    EXPECT_NE(std::string(string), "");
    EXPECT_NE(std::string(string), "Book");
  }
  // Every other type has a code of its own, whose text is no album type string, so a group
  // written with it reads back as a plain album, never as another type.
  std::set<int64_t> codes;
  // This loop needs the set filled above, because it looks up the strings of types that have no
  // entry in the table.
  for (const char* type : kAllTypes) {
    SCOPED_TRACE(type);
    int64_t code = JVMediaGroup::mediaGroupTypeForIdentifier(type);
    // A repeated code fails here, as does a type entered twice in kAllTypes.
    EXPECT_TRUE(codes.insert(code).second);
    EXPECT_GE(code, 200);
    // The identifiers are C strings, so one side is made a std::string to compare the text and not
    // the pointers.
    bool listed = std::any_of(kTypeStrings.begin(), kTypeStrings.end(),
                              [&](const auto& entry) { return std::string(entry.second) == type; });
    if (!listed) {
      EXPECT_EQ(strings.count(typeStringOf(type)), 0u);
    }
  }
  EXPECT_EQ(JVMediaGroup::mediaGroupTypeForIdentifier(JVQuillaRootGroupTypeIdentifier), 200);
  // No identifier, the unknown type and a foreign identifier share the answer 0, which stays clear
  // of the real codes because those begin at 200.
  EXPECT_EQ(JVMediaGroup::mediaGroupTypeForIdentifier(std::nullopt), 0);
  EXPECT_EQ(JVMediaGroup::mediaGroupTypeForIdentifier(JVUnknownGroupTypeIdentifier), 0);
  EXPECT_EQ(JVMediaGroup::mediaGroupTypeForIdentifier("org.example.other"), 0);
}

TEST(JVMediaGroup, TypeIdentifiersAreDistinctAndOnlyPlaceTypesHoldThePlacesStem) {
  const std::set<std::string> places = {JVQuillaPlacesAlbumTypeIdentifier, JVQuillaPlacesCountryAlbumTypeIdentifier,
                                        JVQuillaPlacesProvinceAlbumTypeIdentifier,
                                        JVQuillaPlacesCityAlbumTypeIdentifier,
                                        JVQuillaPlacesPointOfInterestAlbumTypeIdentifier};
  // Code that looks for the stem inside an identifier can recognise a place type without knowing
  // each one, which holds as long as no other identifier contains it.
  std::string stem = JVQuillaPlacesTypeIdentifierStem;
  EXPECT_TRUE(stem.ends_with("Places"));
  std::set<std::string> seen;
  for (const char* type : kAllTypes) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(seen.insert(type).second);
    // Comparing the two truth values checks both directions: a place type without the stem fails,
    // and so does another type that has it.
    EXPECT_EQ(std::string(type).find(stem) != std::string::npos, places.count(type) == 1);
  }
  EXPECT_TRUE(JVIdentifierEquals(std::string(JVQuillaAlbumTypeIdentifier), JVQuillaAlbumTypeIdentifier));
  EXPECT_FALSE(JVIdentifierEquals(std::nullopt, JVQuillaAlbumTypeIdentifier));
  // A missing identifier does not equal a null one, so two absent values never count as a match.
  EXPECT_FALSE(JVIdentifierEquals(std::nullopt, nullptr));
}

// Sorts by one key path and returns the IDs in the resulting order, which makes a failed
// comparison readable. The IDs are read by key path too, so T has to answer to "ID" as well as to
// the path being sorted by.
template <class T>
std::vector<std::string> idsSortedBy(const std::vector<Ref<T>>& items, const std::string& keyPath, bool ascending) {
  std::vector<std::string> ids;
  for (const auto& item : platform::SortDescriptor::sortedArrayUsingDescriptors(
           items, {makeRef<platform::SortDescriptor>(keyPath, ascending)})) {
    ids.push_back(platform::valueForKeyPath(Value(item), "ID").stringValue());
  }
  return ids;
}

TEST(JVMediaGroup, SortsByKeyPathsThroughTheDeclaredGetters) {
  std::vector<Ref<JVMediaGroup>> events;
  // The dates arrive as 300, 200, 400, which is neither rising nor falling, so an unsorted list
  // fails in both directions.
  for (auto [id, seconds] : {std::pair{"summer", 300.0}, {"spring", 200.0}, {"winter", 400.0}}) {
    auto g = makeRef<JVMediaGroup>(JVQuillaEventAlbumTypeIdentifier);
    g->setID(id);
    g->setName(std::string(id) + " event");
    // Stored as an attribute, the date is reached in two steps: "attributes" gives the dictionary
    // and "projectDate" the value in it.
    g->setAttributeForKey(Value(Date(seconds)), "projectDate");
    events.push_back(g);
  }
  EXPECT_EQ(idsSortedBy(events, "attributes.projectDate", true),
            (std::vector<std::string>{"spring", "summer", "winter"}));
  EXPECT_EQ(idsSortedBy(events, "attributes.projectDate", false),
            (std::vector<std::string>{"winter", "summer", "spring"}));
  EXPECT_EQ(platform::valueForKeyPath(Value(events[0]), "typeIdentifier"), Value(JVQuillaEventAlbumTypeIdentifier));

  std::vector<Ref<JVMediaObject>> photos;
  // By rating the order is c (1), b (3), a (5), and by name it is a, b, c, so the two sorts below
  // cannot pass by giving the same result.
  for (auto [id, rating] : {std::pair{"b", 3}, {"a", 5}, {"c", 1}}) {
    // The id also serves as the name, which the last sort uses.
    auto o = makeRef<JVMediaObject>(JVMediaTypeImage, id);
    o->setID(id);
    o->setSourceProperties(Value::dictionary({{JVQuillaRatingKey, rating}}));
    photos.push_back(o);
  }
  // The path is joined at run time because its second part is the rating key constant.
  EXPECT_EQ(idsSortedBy(photos, std::string("sourceProperties.") + JVQuillaRatingKey, true),
            (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(idsSortedBy(photos, "name", true), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(JVMediaObject, AnAttributeIsItsOwnValueElseItsSourceProperty) {
  auto o = makeRef<JVMediaObject>(JVMediaTypeImage, "x");
  // "both" exists here and as an attribute, so it shows which one wins; "showInLibrary" exists
  // here alone and shows the fallback.
  o->setSourceProperties(Value::dictionary({{"showInLibrary", true}, {"both", "source"}}));
  o->setAttributeForKey(Value("attribute"), "both");
  o->setAttributeForKey(Value(1), "gone");
  // Storing nil takes the attribute away again. The lookup then falls through to the source
  // properties, which have no "gone", and the answer is nil.
  o->setAttributeForKey(Value(), "gone");
  const std::pair<const char*, Value> cases[] = {
      {"showInLibrary", Value(true)}, {"both", Value("attribute")}, {"gone", Value()}, {"missing", Value()}};
  for (const auto& [key, expected] : cases) EXPECT_EQ(o->attributeForKey(key), expected) << key;
  // A value that is not a dictionary leaves the object with no source properties, so later lookups
  // never meet a value of the wrong kind.
  o->setSourceProperties(Value("not a dictionary"));
  EXPECT_EQ(o->sourceProperties(), Value());
}

TEST(JVMediaObject, TheResolvedPathIsTheRealFileOrNil) {
  TempDir dir;
  // The stream is a temporary, so the file is written and closed before the link to it is made.
  std::ofstream(dir.at("photo.jpg")) << "x";
  std::filesystem::create_symlink(dir.at("photo.jpg"), dir.at("alias.jpg"));
  // The expected path is made canonical because the temporary folder may itself be reached through
  // a symbolic link, as on macOS.
  std::string real = std::filesystem::canonical(dir.at("photo.jpg"));
  // A link and its target resolve to the same real path. A path with no file behind it, an empty
  // path and no path at all give nil, so a caller has one failure value to test for.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {dir.at("photo.jpg"), real},
      {dir.at("alias.jpg"), real},
      {dir.at("missing.jpg"), std::nullopt},
      {std::string(), std::nullopt},
      {std::nullopt, std::nullopt}};
  for (const auto& [path, expected] : cases) {
    auto o = makeRef<JVMediaObject>(JVMediaTypeImage, "x");
    o->setPath(path);
    EXPECT_EQ(o->aliasResolvedPath(), expected) << path.value_or("(nil)");
  }
}

TEST(JVMediaGroup, GroupsSharingAnArraySeeEachOthersObjects) {
  auto event = makeRef<JVMediaGroup>(JVQuillaEventAlbumTypeIdentifier);
  auto lastViewed = makeRef<JVMediaGroup>(JVQuillaLastViewedEventAlbumTypeIdentifier);
  // A new group has no array yet. Sharing has to come after the first addMediaObjects, or there
  // would be nothing to share.
  EXPECT_EQ(event->internalMediaObjectsArray(), nullptr);
  auto first = makeRef<JVMediaObject>(JVMediaTypeImage, "1");
  auto second = makeRef<JVMediaObject>(JVMediaTypeMovie, "2");
  event->addMediaObjects({first});
  // Hands over the array itself and not its contents, so an object added through either group
  // shows up in both.
  lastViewed->setInternalMediaObjectsArray(event->internalMediaObjectsArray());
  lastViewed->addMediaObjects({second});
  // The second object was added through lastViewed, yet event lists it, after its own.
  EXPECT_EQ(event->mediaObjects(), (JVMediaGroup::Objects{first, second}));

  lastViewed->setMediaObjects({first});  // an array of its own
  // Replacing the list ends the sharing: event keeps both objects, although lastViewed now holds
  // one.
  EXPECT_EQ(event->mediaObjects(), (JVMediaGroup::Objects{first, second}));
  EXPECT_EQ(lastViewed->mediaObjects(), JVMediaGroup::Objects{first});
}

}  // namespace
