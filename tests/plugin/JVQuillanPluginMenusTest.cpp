// The plug-in's context menus, the scripts they send to the photo application and the
// reveal of a file, over hand-built groups and objects and the host's recorders.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "host/JVMediaBrowserUtilities.h"
#include "host/JVMediaObject.h"
#include "platform/NotificationCenter.h"
#include "platform/StringsTableTestSupport.h"
#include "platform/Workspace.h"
#include "tests/plugin/PluginTestSupport.h"

namespace {

using platform::Menu;
using platform::MenuItem;
using plugintest::makeRef;
using plugintest::Ref;
using plugintest::Value;

// The head shared by the expected scripts: it brings minimized windows back and activates the
// application. It leaves the tell block open, so each case appends its select lines and then
// "\nend tell".
constexpr const char* kPrelude =
    "tell application \"Quilla\"\n"
    "repeat with thisWindow in windows\n if (miniaturized of thisWindow) then\n set miniaturized of thisWindow to "
    "false\n end if\n end repeat\n activate \n";

// Fixture for the menu tests. Scripts, selections and notifications are recorded in process-wide
// places, so the constructor clears the first two and the destructor takes the observer away
// again.
class PluginMenusTest : public ::testing::Test {
 protected:
  // The preferences must be written before the plug-in is made, because it looks up its library
  // while being constructed. The strings only have to be there when a menu is built.
  PluginMenusTest() {
    ScopedStringsTables::write(tables_.pluginRoot(), "en",
                               "\"OpenQuilla\" = \"Open Quilla\";\n\"OpenInQuilla\" = \"Open in Quilla\";\n"
                               "\"ShowInFileViewer\" = \"Show File\";\n\"QuillaApplicationName\" = \"Quilla\";\n");
    // Names an album XML inside the "Lib" folder, which makes that folder the library. The reveal
    // tests depend on this when they place files inside or outside library().
    host_.writePreferences({platform::Path::fileURLWithPath(library() + "/AlbumData.xml")});
    plugin_ = makeRef<JVQuillanPlugin>(nullptr, "test.plugin");
    JVMediaBrowserUtilities::clearExecutedScripts();
    platform::Workspace::clearSelections();
    // Only notifications sent by this plug-in are counted. The handler writes to posts_ through
    // `this`, so it must not outlive the fixture.
    observer_ = platform::NotificationCenter::defaultCenter().addObserverForName(
        JVQuillanPlugin::kWillOpenOrRevealNotification, plugin_.get(), [this](const auto&) { ++posts_; });
  }
  // The default center lives longer than the fixture; without the removal a later post would call
  // a handler whose fixture is gone.
  ~PluginMenusTest() override { platform::NotificationCenter::defaultCenter().removeObserver(observer_); }

  std::string library() const { return host_.at("Lib"); }

  // A nil model id leaves the attribute out altogether, so group(type) gives a group that has no
  // "modelId" at all.
  static Ref<JVMediaGroup> group(const char* type, Value modelId = Value()) {
    auto g = makeRef<JVMediaGroup>(type);
    if (!modelId.isNil()) g->setAttributeForKey(modelId, "modelId");
    return g;
  }
  static Ref<JVMediaObject> photo(Value modelId, std::optional<std::string> path = std::nullopt) {
    auto o = makeRef<JVMediaObject>(1, "photo");
    o->setAttributeForKey(modelId, "modelId");
    o->setPath(path);
    return o;
  }
  // A file at `path`, its folders made.
  static std::string file(const std::string& path) {
    // An ofstream does not create folders, so the parents come first. The temporary stream is
    // closed at the end of its statement, so the file is complete when the path is returned.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
    return path;
  }
  // Joins title and action into one string for each item, so one comparison checks the items,
  // their order and what they call.
  std::vector<std::string> titles(const Ref<Menu>& menu) const {
    std::vector<std::string> t;
    for (const auto& item : menu->items()) t.push_back(item->title() + " -> " + item->action());
    return t;
  }
  // The scripts sent when the menu's first item is chosen.
  std::vector<std::string> open(const Ref<Menu>& menu) {
    // Clearing first means the result holds only the scripts of this one choice, not those of an
    // earlier case.
    JVMediaBrowserUtilities::clearExecutedScripts();
    // Requires that the item exists and its action was handled. An empty result therefore means
    // that the action sent nothing, not that there was no item to choose.
    EXPECT_TRUE(menu && menu->itemAtIndex(0) && menu->itemAtIndex(0)->sendAction());
    return JVMediaBrowserUtilities::executedScripts();
  }

  ScopedStringsTables tables_;
  plugintest::HostFolder host_;
  Ref<JVQuillanPlugin> plugin_;
  Ref<platform::NotificationObserver> observer_;
  int posts_ = 0;
};

// Covers which select statement each kind of group and photo gets. Model ids appear with 2^32
// added: 9 becomes 4294967296 + 9 = 4294967305, and -3 becomes 4294967293.
TEST_F(PluginMenusTest, OpenSendsTheScriptSelectingTheAlbumOrPhoto) {
  auto album = group(JVQuillaAlbumTypeIdentifier, Value(9));
  auto faces = group(JVQuillaFacesAlbumTypeIdentifier);
  auto events = group(JVQuillaEventsFolderTypeIdentifier);
  auto months = group(JVQuillaMonthAlbumTypeIdentifier);
  auto place = group(JVQuillaPlacesCityAlbumTypeIdentifier);
  // The root has an Events folder without an id first and an album with id -3 second. The script
  // expected for the root names the second one.
  auto root = group(JVQuillaRootGroupTypeIdentifier);
  root->addChildGroup(group(JVQuillaEventsFolderTypeIdentifier));
  root->addChildGroup(group(JVQuillaAlbumTypeIdentifier, Value(int64_t{-3})));
  plugin_->setRootMediaGroup(root);
  auto five = photo(Value(5));

  struct Case {
    const char* name;
    Ref<Menu> menu;
    std::string script;
  };
  // A photo in Faces or in a place is selected through the photo library album, while one in an
  // album or in Events is selected through that group. Model id 7.9 loses its fraction before 2^32
  // is added, giving 4294967303.
  const Case cases[] = {
      {"album", plugin_->contextMenuForMediaGroup(album), " select album id 4294967305"},
      {"months", plugin_->contextMenuForMediaGroup(months), " select album id (id of last months album)"},
      {"place", plugin_->contextMenuForMediaGroup(place), " select album id (id of places album)"},
      {"root opens its second child", plugin_->contextMenuForMediaGroup(root), " select album id 4294967293"},
      {"photo in Faces", plugin_->contextMenuForMediaObjectInMediaGroup(five, faces),
       " select photo library album\nselect photo id 4294967301"},
      {"photo in a place", plugin_->contextMenuForMediaObjectInMediaGroup(five, place),
       " select photo library album\nselect photo id 4294967301"},
      {"photo in an album", plugin_->contextMenuForMediaObjectInMediaGroup(five, album),
       " select album id 4294967305\nselect photo id 4294967301"},
      {"photo in Events", plugin_->contextMenuForMediaObjectInMediaGroup(five, events),
       " select album id (id of events album)\nselect photo id 4294967301"},
      {"photo without a group", plugin_->contextMenuForMediaObjectInMediaGroup(five, nullptr),
       " select photo library album\nselect photo id 4294967301"},
      {"fraction cut", plugin_->contextMenuForMediaObjectInMediaGroup(photo(Value(7.9)), nullptr),
       " select photo library album\nselect photo id 4294967303"},
  };
  for (const Case& c : cases) {
    posts_ = 0;
    // Comparing with a one-element vector also fails if a choice sends two scripts.
    EXPECT_EQ(open(c.menu), std::vector<std::string>{kPrelude + c.script + "\nend tell"}) << c.name;
    EXPECT_EQ(posts_, 1) << c.name;
  }
}

// An id goes into a script only if it is a finite number of a size that a double holds exactly.
// Otherwise the whole action is dropped, with a log line in place of the script and the
// notification.
TEST_F(PluginMenusTest, AnIdThatIsNoExactNumberSendsNoScript) {
  auto album = group(JVQuillaAlbumTypeIdentifier, Value(9));
  struct Case {
    const char* name;
    Value modelId;
  };
  // The text case contains a quote and line breaks that would end the tell block and add a
  // statement if the value were pasted in as it is. The value 2^60 is a whole number, but lies
  // beyond the range in which doubles can tell neighbouring integers apart.
  const Case cases[] = {
      {"missing", Value()},
      {"null", Value::null()},
      {"text", Value("5\"\nend tell\ndo shell script \"x")},
      {"flag", Value(true)},
      {"NaN", Value(std::nan(""))},
      {"infinite", Value(std::numeric_limits<double>::infinity())},
      {"beyond 2^53", Value(std::ldexp(1.0, 60))},
  };
  for (const Case& c : cases) {
    posts_ = 0;
    // Made anew in each round, so the line count below belongs to one case only.
    plugintest::LogCapture log;
    EXPECT_TRUE(open(plugin_->contextMenuForMediaObjectInMediaGroup(photo(c.modelId), album)).empty()) << c.name;
    EXPECT_TRUE(open(plugin_->contextMenuForMediaGroup(group(JVQuillaAlbumTypeIdentifier, c.modelId))).empty())
        << c.name;
    // A good photo id does not make up for a bad album id: the action does not fall back to the
    // photo library album.
    EXPECT_TRUE(open(plugin_->contextMenuForMediaObjectInMediaGroup(photo(Value(5)),
                                                                    group(JVQuillaAlbumTypeIdentifier, c.modelId)))
                    .empty())
        << c.name;
    // No notification may go out for a script that is not sent, so the id has to be checked before
    // posting.
    EXPECT_EQ(posts_, 0) << c.name;
    // Three menu choices were made in this round, and each one that is refused logs one line.
    EXPECT_EQ(log.lines().size(), 3u) << c.name;
  }
  // The lower limit itself, -2^53, is still accepted: -9007199254740992 + 4294967296 =
  // -9007194959773696, which a double holds exactly.
  EXPECT_EQ(JVQuillanPlugin::scriptIDForModelIdValue(Value(std::ldexp(-1.0, 53))), std::ldexp(-1.0, 53) + 4294967296.0);
}

// Tells apart three outcomes for a group: a menu with an item, a menu without items, and no menu
// at all. Callers have to handle the last two differently.
TEST_F(PluginMenusTest, GroupMenus) {
  auto root = group(JVQuillaRootGroupTypeIdentifier);
  plugin_->setRootMediaGroup(root);
  EXPECT_EQ(titles(plugin_->contextMenuForMediaGroup(root)),
            std::vector<std::string>{"Open Quilla -> contextMenuOpen"});
  Ref<Menu> album = plugin_->contextMenuForMediaGroup(group(JVQuillaAlbumTypeIdentifier, Value(1)));
  ASSERT_TRUE(album);
  EXPECT_EQ(album->title(), "Group Context Menu");
  EXPECT_FALSE(album->autoenablesItems());
  EXPECT_EQ(titles(album), std::vector<std::string>{"Open in Quilla -> contextMenuOpen"});
  // Choosing an item calls its action on its target, so without the plug-in as target
  // contextMenuOpen would not be reached.
  EXPECT_EQ(album->itemAtIndex(0)->target().get(), plugin_.get());
  EXPECT_EQ(album->itemAtIndex(0)->keyEquivalent(), "");
  // The account groups do get a menu, but an empty one; the last viewed event and a null group
  // further down get none.
  for (const char* account : {JVQuillaFacebookProjectTypeIdentifier, JVQuillaFlickrProjectTypeIdentifier,
                              JVQuillaCirrioWebGalleryProjectTypeIdentifier}) {
    Ref<Menu> menu = plugin_->contextMenuForMediaGroup(group(account));
    ASSERT_TRUE(menu) << account;
    EXPECT_EQ(menu->numberOfItems(), 0u) << account;
  }
  EXPECT_FALSE(plugin_->contextMenuForMediaGroup(group(JVQuillaLastViewedEventAlbumTypeIdentifier)));
  EXPECT_FALSE(plugin_->contextMenuForMediaGroup(nullptr));

  // Replaces the table with one that lacks "OpenInQuilla". The menu built next then has no item,
  // which also shows that titles are looked up for each menu and not kept from construction.
  ScopedStringsTables::write(tables_.pluginRoot(), "en", "\"OpenQuilla\" = \"Open Quilla\";\n");
  EXPECT_EQ(plugin_->contextMenuForMediaGroup(group(JVQuillaAlbumTypeIdentifier))->numberOfItems(), 0u);
}

// The reveal item needs a path that leads to an existing file outside the library folder. The open
// item is there in each case and comes first, which open() and the reveal test rely on.
TEST_F(PluginMenusTest, ObjectMenusOfferRevealOnlyForFilesOutsideTheLibrary) {
  auto album = group(JVQuillaAlbumTypeIdentifier, Value(9));
  const std::string open = "Open in Quilla -> contextMenuOpen";
  const std::string reveal = "Show File -> contextMenuReveal";
  struct Case {
    const char* name;
    std::optional<std::string> path;
    std::vector<std::string> items;
  };
  // The files are created while this table is being initialized, so they exist before the first
  // menu is built. "Lib2" starts with the same characters as "Lib", so a plain prefix comparison
  // would wrongly take it as inside.
  const Case cases[] = {
      {"inside the library", file(library() + "/Masters/a.jpg"), {open}},
      {"unknown path", host_.at("missing.jpg"), {open}},
      {"no path", std::nullopt, {open}},
      {"a sibling folder sharing the name's start", file(library() + "2/x.jpg"), {open, reveal}},
      {"elsewhere", file(host_.at("Pictures/b.jpg")), {open, reveal}},
  };
  for (const Case& c : cases) {
    Ref<Menu> menu = plugin_->contextMenuForMediaObjectInMediaGroup(photo(Value(1), c.path), album);
    ASSERT_TRUE(menu) << c.name;
    EXPECT_EQ(menu->title(), "Object Context Menu");
    EXPECT_EQ(titles(menu), c.items) << c.name;
  }
  // Without an object there is no menu, even though the group is a valid one.
  EXPECT_FALSE(plugin_->contextMenuForMediaObjectInMediaGroup(nullptr, album));
}

// Observers must hear of the reveal before the file is selected, so the order is checked as well
// as the result.
TEST_F(PluginMenusTest, RevealSelectsTheFileAfterTheNotification) {
  std::string path = file(host_.at("Pictures/b.jpg"));
  // Starts at -1 so that a handler that never ran (-1), a selection before the post (0) and the
  // right order (1) can be told apart.
  int postsAtSelection = -1;
  // The handler refers to local variables of this test, so the previous one is put back as soon as
  // the action has run.
  auto previous = platform::Workspace::setSelectionHandler([&](const auto&) { postsAtSelection = posts_; });
  Ref<Menu> menu = plugin_->contextMenuForMediaObjectInMediaGroup(photo(Value(1), path), nullptr);
  ASSERT_EQ(menu->numberOfItems(), 2u);
  EXPECT_TRUE(menu->itemAtIndex(1)->sendAction());
  platform::Workspace::setSelectionHandler(previous);
  // The expected path comes from the resolved path of an equal object, so a difference between the
  // raw and the resolved form of the temporary folder does not matter.
  const std::vector<platform::Workspace::Selection> selected{{*photo(Value(1), path)->aliasResolvedPath(), ""}};
  EXPECT_EQ(platform::Workspace::selections(), selected);
  EXPECT_EQ(postsAtSelection, 1);

  // Without a resolved path nothing is posted or selected.
  platform::Workspace::clearSelections();
  posts_ = 0;
  // Built by hand, because the plug-in leaves the reveal item out of its menu when the file does
  // not exist. This reaches the action's own check.
  auto item = makeRef<MenuItem>("Show File", "contextMenuReveal", "");
  item->setTarget(plugin_);
  item->setRepresentedObject(Value(photo(Value(1), host_.at("gone.jpg"))));
  // The action counts as handled even though it finds no file and does nothing.
  EXPECT_TRUE(item->sendAction());
  EXPECT_TRUE(platform::Workspace::selections().empty());
  EXPECT_EQ(posts_, 0);
}

// These functions are static, so no fixture or plug-in is needed.
TEST(PluginScriptNamesTest, VirtualTypesAndFolderPrefixes) {
  struct TypeCase {
    std::optional<std::string> type;
    bool isVirtual;
  };
  // Virtual types are those whose photos are selected through the photo library album in the
  // scripts. Months and Events are not among them, and neither is a missing type.
  const TypeCase types[] = {
      {std::nullopt, false},
      {JVQuillaFacesAlbumTypeIdentifier, true},
      {JVQuillaFacebookProjectTypeIdentifier, true},
      {JVQuillaFlickrProjectTypeIdentifier, true},
      {JVQuillaCirrioWebGalleryProjectTypeIdentifier, true},
      {JVQuillaPlacesAlbumTypeIdentifier, true},
      {JVQuillaPlacesPointOfInterestAlbumTypeIdentifier, true},
      {JVQuillaMonthAlbumTypeIdentifier, false},
      {JVQuillaEventsFolderTypeIdentifier, false},
      {JVQuillaAlbumTypeIdentifier, false},
  };
  for (const TypeCase& c : types)
    EXPECT_EQ(JVQuillanPlugin::isVirtualMediaGroupType(c.type), c.isVirtual) << c.type.value_or("nil");

  struct PathCase {
    const char* path;
    const char* folder;
    bool inside;
  };
  // The match has to begin at the start of the path and end at a folder boundary. The folder
  // counts as inside itself, and a trailing slash on it changes nothing.
  const PathCase paths[] = {
      {"/p/Lib/x.jpg", "/p/Lib", true},
      {"/p/Lib", "/p/Lib", true},
      {"/p/Lib/x.jpg", "/p/Lib/", true},
      {"/p/Lib2/x.jpg", "/p/Lib", false},
      {"/q/p/Lib/x.jpg", "/p/Lib", false},
      {"/p/Li", "/p/Lib", false},
      {"/p/x.jpg", "", false},
  };
  for (const PathCase& c : paths)
    EXPECT_EQ(JVQuillanPlugin::pathIsInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
  // The same offset as in the scripts: 17 + 4294967296.
  EXPECT_EQ(JVQuillanPlugin::orvaneScriptIDForXMLID(17), 4294967313.0);
}

TEST_F(PluginMenusTest, TitleAndDeprecatedEntryPoints) {
  plugintest::LogCapture log;
  EXPECT_EQ(plugin_->rootMediaGroupTitle(), "Quilla");
  EXPECT_EQ(plugin_->displayName(), "Quilla");
  EXPECT_EQ(plugin_->displayImage(), plugin_->rootMediaGroupIcon());
  // Exactly two lines are expected, in call order. The current methods, which are called here as
  // well, must therefore log nothing themselves.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Call to deprecated method JVQuillaPlugin::displayName. Please update your code to "
                             "use JVQuillaPlugin:rootMediaGroupTitle:",
                             "Call to deprecated method JVQuillaPlugin::displayImage. Please update your code "
                             "to use JVQuillaPlugin:rootMediaGroupIcon:"}));
}

}  // namespace
