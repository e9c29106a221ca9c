// What folder and album groups show: sort rules, album XML key lists, events and the
// union of a folder's children, and sorts deferred until the events have their dates.
#include <gtest/gtest.h>

#include "host/JVMediaBrowserConstants.h"
#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/database/WZRatingIndexAccess.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZFolder.h"
#include "platform/Locale.h"
#include "plugin/JVQuillanPlugin.h"
#include "plugin/PluginTestSupport.h"
#include "store/VxModel.h"
#include "tools/fixture/LibraryFixture.h"

using namespace plugintest;
using JVMB_QUILLA::VxRidList;
using platform::Date;
using Objects = JVQuillanPlugin::Objects;

namespace {

// A media object as the media-object builder makes them, with the properties sorts read.
Ref<JVMediaObject> object(const std::string& name, double date, Value eventDate, Value rating, Value keywords,
                          Value shown = Value(1)) {
  // The name also serves as the ID, so the lists of UUIDs passed in the tests below can be read as
  // names.
  auto o = makeRef<JVMediaObject>(JVMediaTypeImage, name);
  o->setID(name);
  platform::ValueDictionary p{{Value(JVQuillaDateAsTimerIntervalKey), Value(date)},
                              {Value(JVQuillaRatingKey), rating},
                              {Value("showInLibrary"), shown}};
  // A nil event date or nil keywords leave the key out altogether, while a null rating is stored
  // as null. The sorts have to cope with both forms.
  if (!eventDate.isNil()) p[Value("projectDate")] = eventDate;
  if (!keywords.isNil()) p[Value("keywordNamesAsString")] = keywords;
  o->setSourceProperties(Value::dictionary(std::move(p)));
  return o;
}

std::string names(const Objects& objects) {
  // Joining the names lets one comparison check order, duplicates and missing objects together.
  std::string out;
  for (const auto& o : objects) out += (out.empty() ? "" : ",") + o->name().value_or("?");
  return out;
}

Ref<QZN::WZAlbum> album(const std::string& uuid, Value sortKeyPath, bool ascending = true, int32_t type = 1) {
  auto a = makeRef<QZN::WZAlbum>();
  // The values go straight into the album's cached fields, because the tests that use this helper
  // open no database.
  a->cacheUuid(Value(uuid));
  a->cacheSortKeyPath(std::move(sortKeyPath));
  a->cacheSortAscending(ascending);
  a->cacheAlbumType(type);
  return a;
}

// A plug-in whose running load holds the given objects, each under the id i + 1.
class LoadedPlugin {
 public:
  explicit LoadedPlugin(const Objects& objects) : plugin(makeRef<JVQuillanPlugin>(nullptr, "test.plugin")) {
    JVLoadResults& results = plugin->loadingResults();
    // An id leads to a UUID through versionUuidForId, and the UUID to its object through
    // masterImageList. Both tables must be filled for a key list to find anything.
    results.versionIdList = makeRef<VxRidList>();
    for (size_t i = 0; i < objects.size(); ++i) {
      std::string uuid = *objects[i]->ID();
      results.masterImageList[uuid] = objects[i];
      results.versionUuidForId[static_cast<int64_t>(i + 1)] = uuid;
      // Ids start at 1, so a text without a number, which reads as 0, names no object.
      results.versionIdList->setRid(i + 1);
    }
  }
  Ref<JVQuillanPlugin> plugin;
};

TEST(PluginSortRules, EveryRuleInBothDirections) {
  HostFolder host;
  const Value none;
  // Names compare by number: apple < img 2 < img 10 < zed.
  Objects objects{object("img 10", 30, Value(Date(100)), Value(2), Value("beta")),
                  object("img 2", 10, Value(Date(200)), Value::null(), none),
                  object("zed", 20, Value(Date(100)), Value(5), Value("Alpha")),
                  object("apple", 10, none, Value(2), none)};
  // A tie falls to the name in the same direction as the main key. By picture date, apple and img
  // 2 both have 10: ascending puts apple first, descending puts img 2 first.
  struct Case {
    const char* path;
    const char* ascending;
    const char* descending;
    // True for the paths that join projectDate to a second key, since those sorts depend on dates
    // that objects get only once the events are read.
    bool waits;
  } cases[] = {
      {"exifProperties.ImageDate", "apple,img 2,zed,img 10", "img 10,zed,img 2,apple", false},
      {"basicProperties.projectDate&exifProperties.ImageDate", "apple,zed,img 10,img 2", "img 2,img 10,zed,apple",
       true},
      {"basicProperties.VersionName", "apple,img 2,img 10,zed", "zed,img 10,img 2,apple", false},
      {"basicProperties.projectDate&basicProperties.VersionName", "apple,img 10,zed,img 2", "img 2,zed,img 10,apple",
       true},
      // Without keywords last in both directions; their tie keeps the given order.
      {"iptcProperties.Keywords", "zed,img 10,img 2,apple", "img 10,zed,img 2,apple", false},
      {"basicProperties.projectDate&iptcProperties.Keywords", "apple,zed,img 10,img 2", "img 2,img 10,zed,apple", true},
      // A null rating is absent: first ascending, last descending.
      {"basicProperties.MainRating", "img 2,apple,img 10,zed", "zed,img 10,apple,img 2", false},
      {"basicProperties.projectDate&basicProperties.MainRating", "apple,img 10,zed,img 2", "img 2,zed,img 10,apple",
       true},
      {"basicProperties.ProjectName", "apple,img 10,zed,img 2", "img 2,zed,img 10,apple", false},
      {"unknown.path", "img 10,img 2,zed,apple", "img 10,img 2,zed,apple", false},
      {"custom.default", "img 10,img 2,zed,apple", "img 10,img 2,zed,apple", false},
  };
  for (const Case& c : cases) {
    for (bool ascending : {true, false}) {
      // The direction is kept in the album, so each direction gets a new one.
      auto a = album("a", Value(c.path), ascending);
      JVQuillanPlugin::SortRule rule = JVQuillanPlugin::sortRuleForAlbum(a.get());
      // The descriptors are applied directly, which tests the rule apart from the decision to
      // defer a sort.
      EXPECT_EQ(names(platform::SortDescriptor::sortedArrayUsingDescriptors(objects, rule.descriptors)),
                ascending ? c.ascending : c.descending)
          << c.path << (ascending ? " ascending" : " descending");
      EXPECT_EQ(rule.waitsForEventDates, c.waits) << c.path;
    }
  }
  // No album: by name, ascending.
  EXPECT_EQ(names(platform::SortDescriptor::sortedArrayUsingDescriptors(
                objects, JVQuillanPlugin::sortRuleForAlbum(nullptr).descriptors)),
            "apple,img 2,img 10,zed");
  // No sort key path at all: no sort.
  EXPECT_TRUE(JVQuillanPlugin::sortRuleForAlbum(album("a", Value()).get()).descriptors.empty());
}

TEST(PluginContents, KeyListsKeepTheirOrderAndSkipWhatNamesNoShownObject) {
  HostFolder host;
  const Value none;
  Objects objects{object("one", 1, none, Value(0), none), object("two", 2, none, Value(0), none),
                  object("hidden", 3, none, Value(0), none, Value(0)),
                  object("nullShown", 4, none, Value(0), none, Value::null())};
  LoadedPlugin loaded(objects);  // ids 1..4
  // Traced in order: "2" is two, "99" has no object, the empty text and "abc" hold no number, "3"
  // is hidden, "4" is nullShown, "1" is one, the number 2 is two again, and null names nothing.
  // The repeated entry stays in the result.
  Value keyList = Value::array(
      {Value("2"), Value("99"), Value(""), Value("abc"), Value("3"), Value("4"), Value("1"), Value(2), Value::null()});
  // The contents are looked up by the album's UUID, so these keys must match the names given to
  // album() below.
  loaded.plugin->setAlbumContentsForTesting(Value::dictionary(
      {{Value("plain"), Value::dictionary({{Value("KeyList"), keyList}})},
       {Value("published"), Value::dictionary({{Value("KeyList"), keyList}})},
       {Value("prefix"), Value::dictionary({{Value("KeyList"), Value::array({Value("2abc"), Value("1")})}})},
       {Value("empty"), Value::dictionary({{Value("KeyList"), Value::array()}})}}));

  // The album XML's order wins over a name sort; NO and null "showInLibrary" only for type 7.
  EXPECT_EQ(names(loaded.plugin->mediaObjectsForAlbum(*album("plain", Value("basicProperties.VersionName")))),
            "two,one,two");
  EXPECT_EQ(names(loaded.plugin->mediaObjectsForAlbum(*album("published", Value(), true, 7))),
            "two,hidden,nullShown,one,two");
  // A piece is read as its integer value, as a text's integer value reads.
  EXPECT_EQ(names(loaded.plugin->mediaObjectsForAlbum(*album("prefix", Value()))), "two,one");
  // Listed with an empty key list: empty, not the database's content.
  EXPECT_EQ(names(loaded.plugin->mediaObjectsForAlbum(*album("empty", Value()))), "");
}

TEST(PluginContents, SortsWaitingForEventDatesAreDeferredUntilTheFirstObjectHasOne) {
  HostFolder host;
  const Value none;
  // Just the second object has an event date. Which of the two comes first in a request decides
  // between deferring and sorting.
  Objects objects{object("late", 30, none, Value(0), none), object("early", 10, Value(Date(5)), Value(0), none)};
  LoadedPlugin loaded(objects);
  auto waiting = album("waiting", Value("basicProperties.projectDate&exifProperties.ImageDate"));
  EXPECT_EQ(names(loaded.plugin->mediaObjectsForVersionUuidsSortForAlbum({"late", "early"}, waiting.get())),
            "late,early");
  // The deferred sort is recorded under the album's UUID with its descriptors, so that it can run
  // once the dates are there.
  Value deferred = loaded.plugin->albumsNeedSortForTesting()[Value("waiting")];
  ASSERT_TRUE(deferred.isDictionary());
  // The path names two keys, and the rule adds a third descriptor to them.
  EXPECT_EQ(deferred[Value("sortDescriptors")].count(), 3u);

  auto atOnce = album("atOnce", Value("basicProperties.projectDate&exifProperties.ImageDate"));
  // Now the first object has its event date, so the sort runs at once and moves the undated object
  // to the front.
  EXPECT_EQ(names(loaded.plugin->mediaObjectsForVersionUuidsSortForAlbum({"early", "late"}, atOnce.get())),
            "late,early");  // no event date comes first
  EXPECT_TRUE(loaded.plugin->albumsNeedSortForTesting()[Value("atOnce")].isNil());
}

TEST(PluginContents, GroupsByTypeAndTheChildrenOfFolders) {
  HostFolder host;
  const Value none;
  Objects objects{object("b", 1, none, Value(0), none), object("a", 2, none, Value(0), none),
                  object("c", 3, none, Value(0), none)};
  LoadedPlugin loaded(objects);
  auto childOne = makeRef<JVMediaGroup>(JVQuillaAlbumTypeIdentifier);
  // The two children share the object b, which shows below where duplicates are dropped and where
  // they stay.
  childOne->setMediaObjects({objects[2], objects[0]});
  auto childTwo = makeRef<JVMediaGroup>(JVTessaroProjectAlbumTypeIdentifier);
  childTwo->setMediaObjects({objects[0], objects[1]});
  auto parent = makeRef<JVMediaGroup>(JVQuillaFolderAlbumTypeIdentifier);
  parent->setChildGroups({childOne, childTwo});

  // The union of the children, each object once: without an implicit album, by name.
  auto folder = makeRef<QZN::WZFolder>();
  // Both types take their pictures from the child groups: c, b and b, a become a, b, c. Without a
  // group there are no children and the result is empty.
  for (int32_t type : {1, 3}) {
    folder->cacheFolderType(type);
    EXPECT_EQ(names(loaded.plugin->mediaObjectsForFolderInGroup(*folder, parent)), "a,b,c") << type;
    EXPECT_EQ(names(loaded.plugin->mediaObjectsForFolderInGroup(*folder, nullptr)), "") << type;
  }
  // The same group gives nothing for this type, so the folder's type decides whether the children
  // are read.
  folder->cacheFolderType(7);
  EXPECT_EQ(names(loaded.plugin->mediaObjectsForFolderInGroup(*folder, parent)), "");

  // The children's lists are joined in child order with duplicates kept, unlike the union above.
  EXPECT_EQ(names(JVQuillanPlugin::childPictures(parent)), "c,b,b,a");
  // Just the second child has the project album type, so the first one's objects are left out.
  EXPECT_EQ(names(JVQuillanPlugin::childProjectPictures(parent)), "b,a");

  auto any = album("any", Value());
  auto faces = makeRef<JVMediaGroup>(JVQuillaFacesAlbumTypeIdentifier);
  // The children stand in reverse here, so the expected result follows the order in this group and
  // not the order in which they were made.
  faces->setChildGroups({childTwo, childOne});
  EXPECT_EQ(names(*loaded.plugin->mediaObjectsForAlbumInGroup(*any, faces)), "b,a,c,b");
  // These types answer no list at all, which a caller can tell apart from an empty one.
  for (const char* later : {JVQuillaPlacesAlbumTypeIdentifier, JVQuillaLastViewedEventAlbumTypeIdentifier})
    EXPECT_FALSE(loaded.plugin->mediaObjectsForAlbumInGroup(*any, makeRef<JVMediaGroup>(later))) << later;
  // Checked before the next call, to show that asking for the library album's objects is what sets
  // it.
  EXPECT_FALSE(loaded.plugin->allPhotosAlbumForTesting());
  EXPECT_FALSE(
      loaded.plugin->mediaObjectsForAlbumInGroup(*any, makeRef<JVMediaGroup>(JVQuillaLibraryAlbumTypeIdentifier)));
  EXPECT_EQ(loaded.plugin->allPhotosAlbumForTesting(), any);
}

TEST(PluginContents, EventsFromTheRowIdIndexAndFromSqlAgree) {
  HostFolder host;
  // Both library versions run the same checks, so the two ways of reading an event's pictures must
  // give the same result.
  for (int64_t minor : {93, 91}) {
    libraryfixture::LibraryBuilder b({.minorVersion = minor});
    // The folder refers to this album by its UUID, so the album's row has to be added first. Its
    // sort key and direction give the event its order.
    int64_t implicit = b.addRow(
        "WZAlbum", {{"albumSubclass", 1}, {"sortKeyPath", "exifProperties.ImageDate"}, {"sortAscending", true}});
    int64_t event = b.addRow(
        "WZFolder",
        {{"folderType", 2}, {"name", Value::null()}, {"implicitAlbumUuid", b.value("WZAlbum", implicit, "uuid")}});
    // A second event whose picture is dated 500. If the selection by folder failed, that picture
    // would come first and change the event's date.
    int64_t other = b.addRow("WZFolder", {{"folderType", 2}, {"name", "Other"}});
    int64_t m = b.addRow("WZMaster", {{"type", "IMGT"}, {"imagePath", "a.jpg"}});
    b.addFile("Masters/a.jpg", platform::Bytes{'x'});
    auto version = [&](const char* name, double date, int64_t folder, bool shown = true) {
      return b.addRow("WZVersion", {{"name", name},
                                    {"masterId", m},
                                    {"masterUuid", b.value("WZMaster", m, "uuid")},
                                    {"showInLibrary", shown},
                                    {"imageDate", Date(date)},
                                    {"projectUuid", b.value("WZFolder", folder, "uuid")}});
    };
    // Added out of date order, so that the order of the rows cannot pass for a sort.
    version("third", 3000, event);
    version("first", 1000, event);
    version("second", 2000, event);
    version("elsewhere", 500, other);
    // The earliest picture of all is not shown. Counting it would make the event's date 100
    // instead of 1000.
    version("unshown", 100, event, false);
    librarytest::LibraryFolder library;
    ASSERT_TRUE(library.write(b));
    // The index is built from the ids of the versions just added, so it has to follow the last of
    // them.
    ScopedRatingIndex rating(b.ids("WZVersion"));
    auto db = makeRef<QZN::WZDatabase>(library.path());
    // The plug-in's own options are used, so the library is opened as the plug-in opens it.
    ASSERT_TRUE(db->openDatabaseWithOptions(JVQuillanPlugin::kLibraryOpenOptions)) << minor;
    auto plugin = makeRef<JVQuillanPlugin>(nullptr, "test.plugin");
    plugin->setDatabase(db);

    auto folder = platform::refCast<QZN::WZFolder>(JVMB_QUILLA::VxModel::modelForUuidFromDatabase(
        QZN::WZFolder::staticClass(), b.value("WZFolder", event, "uuid"), db.get()));
    ASSERT_TRUE(folder) << minor;
    // The group starts without a name, which lets the event's date become its name.
    auto group = makeRef<JVMediaGroup>(JVQuillaEventAlbumTypeIdentifier);
    EXPECT_EQ(names(plugin->mediaObjectsForFolderInGroup(*folder, group)), "first,second,third") << minor;
    // The event's date: the earliest picture date of what it shows, on the group and as its
    // name.
    EXPECT_EQ(group->attributes()[Value("projectDate")], Value(Date(1000))) << minor;
    // The expected text comes from the same locale formatter, so the check holds in whatever
    // locale the tests run.
    EXPECT_EQ(group->name(), platform::Locale::current(platform::Locale::Category::Time).mediumDateText(Date(1000)));
    auto named = makeRef<JVMediaGroup>(JVQuillaEventAlbumTypeIdentifier);
    // A name that is already there must survive the same call.
    named->setName("Kept");
    plugin->mediaObjectsForFolderInGroup(*folder, named);
    EXPECT_EQ(named->name(), "Kept");

    // The plug-in lets go of the database before it is closed, so it is not left holding a closed
    // one.
    plugin->setDatabase(nullptr);
    db->closeDatabase();
  }
}

}  // namespace
