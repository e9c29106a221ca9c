// The plug-in's group icons, root icon, country flags, badges and group display answers, over
// a bundle folder of placeholder images.

#include <gtest/gtest.h>

#include <fstream>

#include "host/JVMediaBrowserImageManager.h"
#include "host/JVMediaObject.h"
#include "library/model/WZPlace.h"
#include "platform/ApplicationLookup.h"
#include "platform/StringsTableTestSupport.h"
#include "plugin/JVMediaManager+Internal.h"
#include "tests/plugin/PluginTestSupport.h"

namespace {

using plugintest::makeRef;
using plugintest::Ref;
using plugintest::Value;

// The icon images the bundle holds in these tests.
constexpr const char* kImages[] = {"sl-icon_album",
                                   "sl-icon_events",
                                   "sl-icon_photos",
                                   "sl-icon_smartAlbum",
                                   "sl-icon_people",
                                   "sl-icon_cal",
                                   "sl-icon_printer",
                                   "sl-icon_lastimport",
                                   "sl-icon_event",
                                   "sl-icon_Nimbo",
                                   "MBQuillaSubscriptions",
                                   "sl-icon_subscribedAlbum",
                                   "sl-icon_flag",
                                   "MBQuillaSelectedEvent",
                                   "sl-icon_folder",
                                   "sl-icon_facebook",
                                   "sl-icon_flickr",
                                   "sl-icon_slideshow",
                                   "sl-icon_book",
                                   "sl-icon_places",
                                   "sl-icon-small_places_country",
                                   "sl-icon-small_places_province",
                                   "sl-icon-small_places_city",
                                   "sl-icon-small_places_userdefined",
                                   "MBQuillaPublishedBadge",
                                   "MBQuillaPublishedBadgeH",
                                   "MBQuillaPublishedBadgeD",
                                   "flag-overlay-small",
                                   "hide-overlay-small",
                                   "country_flag_icon_FR"};

// The bundle folder holds a placeholder for each name in kImages and nothing else. Two absences
// matter to the tests: there is no "MBQuillanLibrary", so the root icon starts out missing, and no
// "country_flag_icon_DE", so Germany has no flag. Adding either name to kImages would break those
// tests. plugin_ is declared last, so it is destroyed before the folders and tables it was made
// over.
class PluginIconsTest : public ::testing::Test {
 protected:
  // The images and the English strings are written before the plug-in is made, so it never sees a
  // half-filled bundle.
  PluginIconsTest() {
    for (const char* name : kImages) image(name);
    // Only the four count words are defined, singular and plural for events and faces. The item
    // count test compares against these values.
    ScopedStringsTables::write(tables_.pluginRoot(), "en",
                               "\"eventString\" = \"event\";\n\"eventsString\" = \"events\";\n"
                               "\"faceString\" = \"face\";\n\"facesString\" = \"faces\";\n");
    plugin_ = makeRef<JVQuillanPlugin>(JVBundle::createWithPath(bundle_.path()), "test.plugin");
  }
  // A placeholder image of the bundle.
  void image(const std::string& name) {
    // Creating a folder that already exists does nothing, so a test can call image() again later
    // to add one more file to the same bundle.
    std::filesystem::create_directories(bundle_.at("Resources"));
    // One byte is no real PNG, so the tests over this bundle can check names and set sizes, but
    // not pixels or a size read from the file.
    std::ofstream(bundle_.at("Resources/" + name + ".png")) << "x";
  }
  // A missing image becomes the text "nil", so a case table can expect "no image" with the same
  // string comparison as a name.
  static std::string nameOf(const Ref<JVImage>& image) { return image ? image->name() : "nil"; }
  static Ref<JVMediaGroup> group(const char* type) { return makeRef<JVMediaGroup>(type); }
  // The two values are stored as given, so a test can pass a boolean, a number, a text, null or an
  // empty Value and see how the badge code reads it.
  static Ref<JVMediaObject> photo(Value flagged, Value hidden) {
    auto o = makeRef<JVMediaObject>(1, "photo");
    o->setAttributeForKey(flagged, JVQuillaFlaggedKey);
    o->setAttributeForKey(hidden, JVQuillaHiddenKey);
    return o;
  }

  plugintest::HostFolder host_;
  ScopedStringsTables tables_;
  TempDir bundle_;
  Ref<JVQuillanPlugin> plugin_;
};

// Several types share one image, such as the events folder and the event album. The last three
// rows cover a type that is absent, unknown or empty, which fall back to the default folder image.
TEST_F(PluginIconsTest, GroupIconsByType) {
  // The type is optional so that "no type" and an empty type are separate cases.
  struct Case {
    std::optional<std::string> type;
    const char* image;
  };
  const Case cases[] = {
      {JVQuillaAlbumTypeIdentifier, "sl-icon_album"},
      {JVQuillaEventsFolderTypeIdentifier, "sl-icon_events"},
      {JVQuillaEventAlbumTypeIdentifier, "sl-icon_events"},
      {JVQuillaLibraryAlbumTypeIdentifier, "sl-icon_photos"},
      {JVQuillaSmartAlbumTypeIdentifier, "sl-icon_smartAlbum"},
      {JVQuillaLastViewedFaceSmartAlbumTypeIdentifier, "sl-icon_people"},
      {JVQuillaMonthAlbumTypeIdentifier, "sl-icon_cal"},
      {JVQuillaPrintingAlbumTypeIdentifier, "sl-icon_printer"},
      {JVQuillaSpecialAlbumTypeIdentifier, "sl-icon_lastimport"},
      {JVQuillaLastViewedEventAlbumTypeIdentifier, "sl-icon_event"},
      {JVQuillaPublishedAlbumTypeIdentifier, "sl-icon_Nimbo"},
      {JVQuillaRavletsAlbumTypeIdentifier, "MBQuillaSubscriptions"},
      {JVQuillaSubscribedAlbumTypeIdentifier, "sl-icon_subscribedAlbum"},
      {JVQuillaFlaggedAlbumTypeIdentifier, "sl-icon_flag"},
      {JVQuillaSelectedEventAlbumTypeIdentifier, "MBQuillaSelectedEvent"},
      {JVQuillaFolderAlbumTypeIdentifier, "sl-icon_folder"},
      {JVQuillaFacebookAlbumTypeIdentifier, "sl-icon_facebook"},
      {JVQuillaFacebookProjectTypeIdentifier, "sl-icon_facebook"},
      {JVQuillaFlickrAlbumTypeIdentifier, "sl-icon_flickr"},
      {JVQuillaFlickrProjectTypeIdentifier, "sl-icon_flickr"},
      {JVQuillaCirrioWebGalleryProjectTypeIdentifier, "sl-icon_Nimbo"},
      {JVQuillaFacesAlbumTypeIdentifier, "sl-icon_people"},
      {JVQuillaSlideShowAlbumTypeIdentifier, "sl-icon_slideshow"},
      {JVQuillaBookTypeIdentifier, "sl-icon_book"},
      {JVQuillaPlacesAlbumTypeIdentifier, "sl-icon_places"},
      {JVQuillaPlacesCountryAlbumTypeIdentifier, "sl-icon-small_places_country"},
      {JVQuillaPlacesProvinceAlbumTypeIdentifier, "sl-icon-small_places_province"},
      {JVQuillaPlacesCityAlbumTypeIdentifier, "sl-icon-small_places_city"},
      {JVQuillaPlacesPointOfInterestAlbumTypeIdentifier, "sl-icon-small_places_userdefined"},
      {std::nullopt, JVMediaBrowserImageManager::kDefaultFolderImageName},
      {"org.example.unknown", JVMediaBrowserImageManager::kDefaultFolderImageName},
      {"", JVMediaBrowserImageManager::kDefaultFolderImageName},
  };
  for (const Case& c : cases) {
    // The type is added to the failure message because shared image names alone would not tell
    // which row failed.
    EXPECT_EQ(nameOf(plugin_->iconForMediaGroupTypeIdentifier(c.type)), c.image) << c.type.value_or("nil");
  }
}

// The first two lookups run while the bundle lacks the root image. A miss must not be remembered,
// or the lookup after image() would still give nothing.
TEST_F(PluginIconsTest, RootIconIsRetriedUntilAnImageExistsThenKept) {
  EXPECT_FALSE(plugin_->rootMediaGroupIcon());
  EXPECT_FALSE(plugin_->iconForMediaGroupTypeIdentifier(std::string(JVQuillaRootGroupTypeIdentifier)));
  image("MBQuillanLibrary");
  Ref<JVImage> icon = plugin_->rootMediaGroupIcon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->name(), "MBQuillanLibrary");
  // The placeholder file has no image data, so the 16 by 16 size can't have come from it and must
  // be set on the icon.
  EXPECT_EQ(icon->size(), (JVSize{16, 16}));
  EXPECT_TRUE(icon->scalesWhenResized());
  // The root type goes through the general type lookup and must give the same icon that
  // rootMediaGroupIcon() returned, not a folder image.
  EXPECT_EQ(plugin_->iconForMediaGroupTypeIdentifier(std::string(JVQuillaRootGroupTypeIdentifier)), icon);
}

// A photo gets one badge at most. The flag wins over the hide mark, and a photo listed in the
// Flagged album alone gets none, as a flag there would say nothing new.
TEST_F(PluginIconsTest, ThumbnailBadges) {
  // The thumbnail spans x 10 to 110 and y 20 to 100. The flag starts at x 10 - 7 = 3 and y 100 -
  // 14 = 86; the hide mark starts at x 110 - 12 = 98 and the same y. Both therefore reach past the
  // thumbnail's edges. A thumbnail with a non-zero origin shows that the offset is added in.
  const JVRect thumb{10, 20, 100, 80};
  const JVRect flagRect{3, 86, 22, 22};
  const JVRect hideRect{98, 86, 27, 30};
  Ref<JVMediaGroup> flagged = group(JVQuillaFlaggedAlbumTypeIdentifier);
  Ref<JVMediaGroup> album = group(JVQuillaAlbumTypeIdentifier);
  struct Case {
    const char* name;
    Value flaggedValue, hiddenValue;
    JVMediaManager::Groups groups;
    std::optional<std::pair<const char*, JVRect>> badge;
  };
  // The number 1 counts as set, while null, an empty Value and the text "YES" don't. The "Flagged
  // alone" row is also hidden, so it shows that leaving out the flag doesn't bring in the hide
  // mark. Adding a second group to the selection brings the flag back.
  const Case cases[] = {
      {"hidden", Value(false), Value(true), {album}, std::pair{"hide-overlay-small", hideRect}},
      {"flagged", Value(true), Value(false), {album}, std::pair{"flag-overlay-small", flagRect}},
      {"flagged and hidden", Value(1), Value(1), {album}, std::pair{"flag-overlay-small", flagRect}},
      {"flagged in Flagged alone", Value(true), Value(true), {flagged}, std::nullopt},
      {"flagged in Flagged and another",
       Value(true),
       Value(),
       {flagged, album},
       std::pair{"flag-overlay-small", flagRect}},
      {"null flag", Value::null(), Value::null(), {album}, std::nullopt},
      {"text flag", Value("YES"), Value(), {album}, std::nullopt},
      {"neither", Value(), Value(), {album}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto badges = plugin_->badgeInfoForMediaObjectInMediaGroupsThumbnailRect(photo(c.flaggedValue, c.hiddenValue),
                                                                             c.groups, thumb);
    // Without a badge the answer is no list at all, rather than an empty one.
    if (!c.badge) {
      EXPECT_FALSE(badges) << c.name;
      continue;
    }
    ASSERT_TRUE(badges && badges->size() == 1) << c.name;
    EXPECT_EQ(nameOf((*badges)[0].icon), c.badge->first) << c.name;
    EXPECT_EQ((*badges)[0].rect, c.badge->second) << c.name;
  }
  // Once the flag image is gone, a photo that is both flagged and hidden gets no badge: the choice
  // of the flag is made first, and a missing image doesn't fall through to the hide mark. The
  // earlier cases already loaded this image, so the call also shows that it isn't kept.
  std::filesystem::remove(bundle_.at("Resources/flag-overlay-small.png"));
  EXPECT_FALSE(
      plugin_->badgeInfoForMediaObjectInMediaGroupsThumbnailRect(photo(Value(true), Value(true)), {album}, thumb));
}

// The mode picks the image variant: 1 gives the name ending in H, 3 the one ending in D, and 0 and
// 2 the plain one. A published album with a child group gets no badge, nor does an ordinary album.
TEST_F(PluginIconsTest, PublishedBadgesAndPreviewOrigin) {
  struct Case {
    const char* type;
    bool withChild;
    uint64_t mode;
    const char* badge;
  };
  const Case cases[] = {
      {JVQuillaPublishedAlbumTypeIdentifier, false, 1, "MBQuillaPublishedBadgeH"},
      {JVQuillaSubscribedAlbumTypeIdentifier, false, 3, "MBQuillaPublishedBadgeD"},
      {JVQuillaFacebookAlbumTypeIdentifier, false, 0, "MBQuillaPublishedBadge"},
      {JVQuillaFlickrAlbumTypeIdentifier, false, 2, "MBQuillaPublishedBadge"},
      {JVQuillaPublishedAlbumTypeIdentifier, true, 1, "nil"},
      {JVQuillaAlbumTypeIdentifier, false, 1, "nil"},
  };
  for (const Case& c : cases) {
    Ref<JVMediaGroup> g = group(c.type);
    if (c.withChild) g->addChildGroup(group(JVQuillaAlbumTypeIdentifier));
    EXPECT_EQ(nameOf(plugin_->badgeIconForMediaGroupInMode(g, c.mode)), c.badge) << c.type << " " << c.mode;
  }
  // A null group is a valid argument and gives no badge.
  EXPECT_FALSE(plugin_->badgeIconForMediaGroupInMode(nullptr, 1));
  auto badge = makeRef<JVImage>("b", std::nullopt, JVSize{40, 20});
  // The origin keeps 5 units from the left edge and from the far end of the height: x is 5 and y
  // is 300 - 20 - 5 = 275. The badge's width of 40 plays no part.
  EXPECT_EQ(plugin_->originForFlagBadgeImageInPreviewImageWithSize(badge, {500, 300}), (JVPoint{5, 275}));
}

// Count words exist for a single events or faces group. One item takes the singular, while 0 and 2
// take the plural.
TEST_F(PluginIconsTest, ItemCountsChildrenAndSkimming) {
  Ref<JVMediaGroup> events = group(JVQuillaEventsFolderTypeIdentifier);
  Ref<JVMediaGroup> faces = group(JVQuillaFacesAlbumTypeIdentifier);
  Ref<JVMediaGroup> emptyFaces = group(JVQuillaFacesAlbumTypeIdentifier);
  // The child is what separates faces from emptyFaces: a faces group without children gets no
  // count text.
  faces->addChildGroup(group(JVQuillaAlbumTypeIdentifier));
  Ref<JVMediaGroup> album = group(JVQuillaAlbumTypeIdentifier);
  auto text = [&](JVMediaManager::Groups groups, uint64_t count) {
    return plugin_->displayItemCountStringForMediaGroupsWithItemCount(groups, count).value_or("nil");
  };
  EXPECT_EQ(text({events}, 1), "event");
  EXPECT_EQ(text({events}, 0), "events");
  EXPECT_EQ(text({faces}, 1), "face");
  EXPECT_EQ(text({faces}, 2), "faces");
  EXPECT_EQ(text({emptyFaces}, 2), "nil");
  EXPECT_EQ(text({album}, 1), "nil");
  // Two groups give no text even when both are events groups, so the selection must hold exactly
  // one.
  EXPECT_EQ(text({events, events}, 1), "nil");
  EXPECT_EQ(text({}, 1), "nil");

  EXPECT_FALSE(plugin_->shouldDisplayChildGroupsForMediaGroup(events));
  // This group does have a child, so the answer depends on its type and not on whether there is
  // something to show.
  EXPECT_FALSE(plugin_->shouldDisplayChildGroupsForMediaGroup(faces));
  EXPECT_FALSE(plugin_->shouldDisplayChildGroupsForMediaGroup(group(JVQuillaEventAlbumTypeIdentifier)));
  EXPECT_TRUE(plugin_->shouldDisplayChildGroupsForMediaGroup(album));
  EXPECT_TRUE(plugin_->mediaGroupSupportsSkimming(events));
  EXPECT_TRUE(plugin_->mediaGroupSupportsSkimming(faces));
  EXPECT_FALSE(plugin_->mediaGroupSupportsSkimming(album));
  EXPECT_FALSE(plugin_->mediaGroupSupportsSkimming(nullptr));
  EXPECT_EQ(plugin_->mediaTypesSupported(), 7u);
}

}  // namespace

namespace {

// The icon is found in steps: place id to English name, name to country code, code to flag image.
// Id 7 goes to "France", then FR, then "country_flag_icon_FR". A break at any of these steps gives
// the general country icon.
TEST_F(PluginIconsTest, CountryFlagsThroughTheLoadsCountryNames) {
  // The names are put straight into the load results, so no library has to be opened for this
  // test.
  plugin_->loadingResults().englishCountryNames =
      std::unordered_map<int64_t, std::string>{{7, "France"}, {8, "Germany"}, {9, "Atlantis"}};
  struct Case {
    uint64_t placeId;
    const char* image;
    bool logsMissing;
  };
  const Case cases[] = {
      {7, "country_flag_icon_FR", false},
      {8, "sl-icon-small_places_country", true},    // no flag image in the bundle
      {9, "sl-icon-small_places_country", false},   // no country code
      {10, "sl-icon-small_places_country", false},  // no name
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the line logged for id 8 from showing up in the cases
    // after it.
    plugintest::LogCapture log;
    auto place = makeRef<QZN::WZPlace>();
    place->setModelId(c.placeId);
    EXPECT_EQ(nameOf(plugin_->iconForCountryPlace(*place)), c.image) << c.placeId;
    // The whole log is compared, so the rows that expect silence are checked too. Only a known
    // code without an image is reported; a missing name or code is not.
    EXPECT_EQ(log.lines(), c.logsMissing ? std::vector<std::string>{"Missing icon for name: country_flag_icon_DE"}
                                         : std::vector<std::string>{})
        << c.placeId;
  }
}

}  // namespace

namespace {

// A missing file and an empty path both give no kind text instead of an error text.
TEST(PluginFileKindTest, KindTextOfAFileOrNil) {
  TempDir dir;
  std::ofstream(dir.at("note.txt")) << "plain words\n";
  std::optional<std::string> kind = JVQuillanPlugin::humanReadableFileType(dir.at("note.txt"));
  ASSERT_TRUE(kind);
  // Only the word "text" is looked for, which leaves the rest of the wording open.
  EXPECT_NE(kind->find("text"), std::string::npos) << *kind;
  EXPECT_FALSE(JVQuillanPlugin::humanReadableFileType(dir.at("missing")));
  EXPECT_FALSE(JVQuillanPlugin::humanReadableFileType(""));
}

}  // namespace

namespace {

// The bundle resources made at build time hold every image and text the plug-in names.
TEST(PluginBundleResourcesTest, EveryNamedImageAndTextIsThere) {
  plugintest::HostFolder host;
  TempDir bundle;
  // The link lets the plug-in read the built resources through the usual bundle layout without
  // copying them.
  std::filesystem::create_directory_symlink(QUILLAN_BUNDLE_RESOURCES, bundle.at("Resources"));
  ScopedStringsTables tables;
  platform::StringsTable::setResourceRoots(QUILLAN_BUNDLE_RESOURCES, "");
  auto plugin = makeRef<JVQuillanPlugin>(JVBundle::createWithPath(bundle.path()), "test.plugin");
  // kImages serves both as the placeholder list and as the list of required images, so a name
  // added there must also have a real image in the built resources.
  for (const char* name : kImages) {
    Ref<JVImage> image = JVMediaManagerInternal::iconNamed(*plugin, name);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->size(), (JVSize{16, 16})) << name;
  }
  // Every country code the plug-in can derive from a name needs its flag image. Without it the
  // country gets the general icon and a log line, as for id 8 in the country flag test.
  for (const auto& [country, code] : plugin->countryCodesByName()) {
    EXPECT_TRUE(JVMediaManagerInternal::iconNamed(*plugin, "country_flag_icon_" + code)) << country;
  }
  // This name carries its own extension. The plug-in uses the file as the thumbnail of audio
  // objects.
  EXPECT_TRUE(JVMediaManagerInternal::iconNamed(*plugin, "audio.tiff"));
  EXPECT_TRUE(plugin->rootMediaGroupIcon());
  for (const char* key : {"QuillaApplicationName", "OpenQuilla", "OpenInQuilla", "ShowInFileViewer", "eventString",
                          "eventsString", "faceString", "facesString"}) {
    EXPECT_TRUE(plugin->localizedString(key)) << key;
  }
}

}  // namespace
