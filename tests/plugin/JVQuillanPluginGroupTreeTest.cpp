// The group tree: group types, group attributes, and the tree a fixture library gives
// (the top-level order, what is left out, the events and their order, damaged trees).
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#include "host/JVMediaBrowserConstants.h"
#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/database/WZRatingIndexAccess.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZFolder.h"
#include "platform/Exception.h"
#include "platform/KeyedArchiver.h"
#include "platform/Path.h"
#include "platform/PropertyList.h"
#include "plugin/JVQuillanPlugin.h"
#include "plugin/PluginTestSupport.h"
#include "sql/VxKDatabaseManager.h"
#include "tools/fixture/LibraryFixture.h"

using namespace plugintest;
using JVMB_QUILLA::VxRidList;
using platform::Date;

namespace {

// Makes a folder that has only a cached uuid and folder type and no database, so a type lookup on
// it has to work from these two values.
Ref<QZN::WZFolder> folder(const std::string& uuid, int32_t type) {
  auto f = makeRef<QZN::WZFolder>();
  f->cacheUuid(Value(uuid));
  f->cacheFolderType(type);
  return f;
}

// The album counterpart of the folder maker. The service name matters only to the type 7 rows of
// the table below; the others leave it at a default Value.
Ref<QZN::WZAlbum> album(const std::string& uuid, int32_t subclass, int32_t type, Value service = Value()) {
  auto a = makeRef<QZN::WZAlbum>();
  a->cacheUuid(Value(uuid));
  a->cacheAlbumSubclass(subclass);
  a->cacheAlbumType(type);
  a->cacheServiceName(std::move(service));
  return a;
}

// The rows pin which property decides. For subclass 2 a known uuid picks the type, and with an
// ordinary uuid the album type does: 3 is published, 0 is smart. For subclass 3 the album type
// decides, with type 1 special only under the uuid lastImportAlbum. Type 7 splits further by
// service name and falls back to published. Type codes outside the known ones give a plain
// folder's or album's unknown or default identifier, as folder type 9 and album type 12 show.
TEST(PluginGroupTypes, EveryKindOfContainer) {
  struct Case {
    Ref<platform::Object> object;
    const char* type;
  } cases[] = {
      {folder("LibraryFolder", 1), JVQuillaLibraryAlbumTypeIdentifier},
      {folder("f", 2), JVQuillaEventAlbumTypeIdentifier},
      {folder("f", 3), JVQuillaFolderAlbumTypeIdentifier},
      {folder("BuiltinSmartAlbums", 1), JVQuillaLibraryAlbumTypeIdentifier},
      {folder("AllProjectsItem", 1), JVQuillaEventsFolderTypeIdentifier},
      {folder("f", 1), JVQuillaFolderAlbumTypeIdentifier},
      {folder("f", 9), JVUnknownGroupTypeIdentifier},
      {album("a", 1, 0), JVQuillaAlbumTypeIdentifier},
      {album("allPhotosAlbum", 2, 0), JVQuillaLibraryAlbumTypeIdentifier},
      {album("peopleAlbum", 2, 0), JVQuillaFacesAlbumTypeIdentifier},
      {album("lastNMonthsAlbum", 2, 0), JVQuillaMonthAlbumTypeIdentifier},
      {album("allPlacedPhotosAlbum", 2, 0), JVQuillaPlacesAlbumTypeIdentifier},
      {album("peopleFilterBarAlbum", 2, 0), JVQuillaLastViewedFaceSmartAlbumTypeIdentifier},
      {album("eventFilterBarAlbum", 2, 0), JVQuillaLastViewedEventAlbumTypeIdentifier},
      {album("flaggedAlbum", 2, 0), JVQuillaFlaggedAlbumTypeIdentifier},
      {album("a", 2, 3), JVQuillaPublishedAlbumTypeIdentifier},
      {album("a", 2, 0), JVQuillaSmartAlbumTypeIdentifier},
      {album("a", 3, 0), JVQuillaAlbumTypeIdentifier},
      {album("lastImportAlbum", 3, 1), JVQuillaSpecialAlbumTypeIdentifier},
      {album("a", 3, 1), JVQuillaAlbumTypeIdentifier},
      {album("a", 3, 2), JVQuillaBookTypeIdentifier},
      {album("a", 3, 3), JVTessaroWebGalleryTypeIdentifier},
      {album("a", 3, 4), JVTessaroWebJournalTypeIdentifier},
      {album("a", 3, 5), JVTessaroLightTableTypeIdentifier},
      {album("a", 3, 6), JVTessaroImportTypeIdentifier},
      {album("a", 3, 8), JVQuillaSlideShowAlbumTypeIdentifier},
      {album("a", 3, 7, Value("QZHRSSServiceKey")), JVQuillaSubscribedAlbumTypeIdentifier},
      {album("a", 3, 7, Value("QZHPublishServiceFlickr")), JVQuillaFlickrAlbumTypeIdentifier},
      {album("a", 3, 7, Value("QZHPublishServiceFacebook")), JVQuillaFacebookAlbumTypeIdentifier},
      {album("a", 3, 7, Value("QZHPublishServiceNimbo")), JVQuillaPublishedAlbumTypeIdentifier},
      {album("a", 3, 7), JVQuillaPublishedAlbumTypeIdentifier},
      {album("a", 3, 12), JVQuillaAlbumTypeIdentifier},
      {album("a", 4, 0), JVUnknownGroupTypeIdentifier},
      {makeRef<JVMediaGroup>("x"), JVUnknownGroupTypeIdentifier},
  };
  int row = 0;
  for (const Case& c : cases) EXPECT_EQ(JVQuillanPlugin::groupTypeIdentifierForObject(c.object), c.type) << row++;
}

// Calls the attribute builder directly, with a null container and a plug-in that has been given no
// database, so what comes out derives from the group's own properties and the key photo uuid
// passed in.
TEST(PluginGroupAttributes, TheBuilderByCase) {
  HostFolder host;
  auto plugin = makeRef<JVQuillanPlugin>(nullptr, "test.plugin");
  // The ID is what the key list and the key photo comparison work with, so each object gets a
  // distinct one.
  auto photo = [](const char* id) {
    auto o = makeRef<JVMediaObject>(JVMediaTypeImage, id);
    o->setID(id);
    return o;
  };
  // No name: the parent id goes too; earlier attributes win over the type code.
  auto unnamed = makeRef<JVMediaGroup>(JVQuillaAlbumTypeIdentifier);
  unnamed->setID("g");
  unnamed->setParentID("p");
  // Sets the type key beforehand, so the builder has a value it must leave alone.
  unnamed->setAttributes(Value::dictionary({{Value(JVQuillaAlbumTypeKey), Value("kept")}}));
  plugin->addPasteboardAttributesAndKeyPhotoForContainerToGroupKeyPhotoUuid(nullptr, *unnamed, Value());
  // Compares the whole dictionary, which also proves what is absent: no parent key although the
  // parent ID is p, and no key list or key photo for a group with no objects. The count is still
  // written, as 0.
  EXPECT_EQ(unnamed->attributes(), Value::dictionary({{Value(JVQuillaAlbumIDKey), Value("g")},
                                                      {Value(JVQuillaAlbumTypeKey), Value("kept")},
                                                      {Value(JVQuillaPhotoCountKey), Value(0)}}));

  // An event: the type code less 200, the key list, a key photo not shown replaced by the
  // first object, the event's keys.
  auto event = makeRef<JVMediaGroup>(JVQuillaEventAlbumTypeIdentifier);
  event->setID("e");
  event->setName("Trip");
  event->setParentID("AllProjectsItem");
  event->setModificationDate(Date(1234.5));
  event->setMediaObjects({photo("u1"), photo("u2")});
  // The uuid elsewhere matches neither u1 nor u2, so the key photo has to fall back to u1.
  plugin->addPasteboardAttributesAndKeyPhotoForContainerToGroupKeyPhotoUuid(nullptr, *event, Value("elsewhere"));
  Value a = event->attributes();
  // The expected code is computed from the same identifier lookup the group types use, so the test
  // pins the offset of 200 and the conversion to text, not the code itself.
  EXPECT_EQ(a[Value(JVQuillaAlbumTypeKey)],
            Value(std::to_string(
                JVMediaGroup::mediaGroupTypeForIdentifier(std::string(JVQuillaEventAlbumTypeIdentifier)) - 200)));
  EXPECT_EQ(a[Value(JVQuillaParentKey)], Value("AllProjectsItem"));
  EXPECT_EQ(a[Value(JVQuillaPhotoCountKey)], Value(2));
  EXPECT_EQ(a[Value(JVQuillaKeyListKey)], Value::array({Value("u1"), Value("u2")}));
  EXPECT_EQ(a[Value(JVQuillaKeyListStringKey)], Value("u1,u2"));
  EXPECT_EQ(a[Value(JVQuillaKeyPhotoKey)], Value("u1"));
  EXPECT_EQ(a[Value(JVQuillaEventIDKey)], Value("e"));
  EXPECT_EQ(a[Value(JVQuillaEventNameKey)], Value("Trip"));
  // The date set above comes back as a bare number of seconds, not as a Date.
  EXPECT_EQ(a[Value("RollDateAsTimerInterval")], Value(1234.5));
  // A key photo among the objects stays.
  plugin->addPasteboardAttributesAndKeyPhotoForContainerToGroupKeyPhotoUuid(nullptr, *event, Value("u2"));
  // This second call runs on a group whose attributes already hold u1 from the first one. The key
  // photo is therefore replaced on a repeat call, unlike the type code, where the earlier value
  // wins.
  EXPECT_EQ(event->attributes()[Value(JVQuillaKeyPhotoKey)], Value("u2"));
}

// A fixture library with the built-in folders and albums, opened as a load opens it, and a
// plug-in whose album XML is the library's.
class GroupTreeTest : public testing::Test {
 protected:
  // The row made here is the root that the tests hang their folders and albums from. Its row id is
  // kept in library_, and add() turns such an id into the uuid the link columns need.
  GroupTreeTest() : b_({.minorVersion = 93}) {
    library_ = b_.addRow("WZFolder", {{"uuid", "LibraryFolder"}, {"folderType", 1}, {"name", "Library"}});
  }
  // The plug-in lets go of the database before it is closed. Both checks are needed because a test
  // can end before load() has set either member, and the plug-in may already be set when load()
  // throws.
  ~GroupTreeTest() override {
    if (plugin_) plugin_->setDatabase(nullptr);
    if (db_) db_->closeDatabase();
  }
  // Reads the uuid back from the builder, which lets tests refer to rows they added without naming
  // a uuid.
  Value uuidOf(const char* table, int64_t id) { return b_.value(table, id, "uuid"); }
  // Adds a row under a parent folder, given by row id. Folders and albums keep that link in
  // different columns, parentFolderUuid and folderUuid, so the table name picks the column. The
  // parent must be a WZFolder row, since its uuid is looked up there.
  int64_t add(const char* table, libraryfixture::Row row, int64_t parent) {
    row.emplace_back(std::string(table) == "WZFolder" ? "parentFolderUuid" : "folderUuid", uuidOf("WZFolder", parent));
    return b_.addRow(table, row);
  }
  // Adds a picture shown in the library. The first call also makes the one master and its file,
  // which later versions share; a test that uses master_ itself must call this first. An event of
  // 0 means the picture belongs to no event and gets a null project.
  int64_t version(const char* name, double date, int64_t event) {
    if (!master_) {
      master_ = b_.addRow("WZMaster", {{"type", "IMGT"}, {"imagePath", "a.jpg"}});
      b_.addFile("Masters/a.jpg", platform::Bytes{'x'});
    }
    return b_.addRow("WZVersion", {{"name", name},
                                   {"masterId", master_},
                                   {"masterUuid", uuidOf("WZMaster", master_)},
                                   {"showInLibrary", true},
                                   {"imageDate", Date(date)},
                                   {"projectUuid", event ? uuidOf("WZFolder", event) : Value::null()}});
  }
  // Writes the library, opens it and returns the tree. The order matters: afterWrite runs once the
  // files exist but before anything opens them, so a test can damage them there, and the plug-in
  // must have its database before rootGroup() is asked for. Rows added to the builder after this
  // call do not reach the files. The checks are EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  Ref<JVMediaGroup> load(const std::function<void()>& afterWrite = {}) {
    EXPECT_TRUE(folder_.write(b_));
    if (afterWrite) afterWrite();
    host_.writePreferences({platform::Path::fileURLWithPath(folder_.path() + "/AlbumData.xml")});
    rating_.emplace(b_.ids("WZVersion"));
    db_ = makeRef<QZN::WZDatabase>(folder_.path());
    EXPECT_TRUE(db_->openDatabaseWithOptions(JVQuillanPlugin::kLibraryOpenOptions));
    plugin_ = makeRef<JVQuillanPlugin>(nullptr, "test.plugin");
    plugin_->setDatabase(db_);
    return plugin_->rootGroup();
  }
  // A null group and a group without an ID give different words, so a failed comparison tells them
  // apart instead of crashing.
  static std::vector<std::string> ids(const JVMediaGroup::Groups& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g ? g->ID().value_or("nil") : "null");
    return out;
  }
  static std::vector<std::string> names(const JVMediaGroup::Objects& objects) {
    std::vector<std::string> out;
    for (const auto& o : objects) out.push_back(o->name().value_or("?"));
    return out;
  }

  // Members are destroyed in reverse order, so the plug-in and database references go before the
  // rating index, the folder on disk and the host settings they were set up with.
  HostFolder host_;
  libraryfixture::LibraryBuilder b_;
  librarytest::LibraryFolder folder_;
  // Row ids in the builder. A master_ of 0 means that version() has not made the shared master
  // yet.
  int64_t library_ = 0, master_ = 0;
  std::optional<ScopedRatingIndex> rating_;
  Ref<QZN::WZDatabase> db_;
  Ref<JVQuillanPlugin> plugin_;
};

TEST_F(GroupTreeTest, TheTopLevelOrderTheEventsAndWhatIsLeftOut) {
  // The events folder names this album as its implicit album, and the events take their sort rule
  // from it. With no sort key path and ascending order they go by date.
  int64_t implicit = b_.addRow("WZAlbum", {{"albumSubclass", 1}, {"sortAscending", true}});
  int64_t events = add(
      "WZFolder", {{"uuid", "AllProjectsItem"}, {"folderType", 1}, {"implicitAlbumUuid", uuidOf("WZAlbum", implicit)}},
      library_);
  // Alpha is added first and also comes first by name, but its picture is the later one, so only
  // sorting by date can put Beta in front.
  int64_t alpha = add("WZFolder", {{"folderType", 2}, {"name", "Alpha"}}, events);
  int64_t beta = add("WZFolder", {{"folderType", 2}, {"name", "Beta"}}, events);
  // No picture names this event as its project, which is why it is missing from the tree.
  add("WZFolder", {{"folderType", 2}, {"name", "Empty"}}, events);
  int64_t late = version("late", 2000, alpha);
  int64_t early = version("early", 1000, beta);
  // Built-in albums, met in walk order after the user's own; folders come before albums.
  int64_t trip = add("WZAlbum", {{"albumSubclass", 3}, {"albumType", 0}, {"name", "Trip"}}, library_);
  // Has no contents either, yet stays in the tree: leaving out empty ones applies to events, not
  // to ordinary folders.
  int64_t plain = add("WZFolder", {{"folderType", 1}, {"name", "Plain"}}, library_);
  // The four built-in albums are added in the reverse of the order expected below, so a tree that
  // merely kept the order of the rows would fail.
  add("WZAlbum", {{"uuid", "flaggedAlbum"}, {"albumSubclass", 2}}, library_);
  add("WZAlbum", {{"uuid", "lastNMonthsAlbum"}, {"albumSubclass", 2}}, library_);
  add("WZAlbum", {{"uuid", "lastImportAlbum"}, {"albumSubclass", 3}, {"albumType", 1}}, library_);
  add("WZAlbum", {{"uuid", "allPhotosAlbum"}, {"albumSubclass", 2}}, library_);
  // Left out: books and slide shows, the trash, an unset last viewed event.
  add("WZAlbum", {{"albumSubclass", 3}, {"albumType", 2}}, library_);
  add("WZAlbum", {{"albumSubclass", 3}, {"albumType", 8}}, library_);
  add("WZAlbum", {{"albumSubclass", 3}, {"albumType", 9}}, library_);
  add("WZAlbum", {{"uuid", "trashAlbum"}, {"albumSubclass", 2}}, library_);
  // No lastEmptyEventUuid property is set in this test, so this album has no event to show. The
  // test of the publishing accounts sets it and expects the group.
  add("WZAlbum", {{"uuid", "eventFilterBarAlbum"}, {"albumSubclass", 2}}, library_);
  // The album has no membership rows, so its pictures can come only from this list. The list runs
  // against row order, since late was added before early.
  b_.addAlbumXmlEntry(uuidOf("WZAlbum", trip).stringValue(), std::to_string(early) + "," + std::to_string(late));

  Ref<JVMediaGroup> root = load();
  ASSERT_TRUE(root);
  const std::string tripId = uuidOf("WZAlbum", trip).stringValue(), plainId = uuidOf("WZFolder", plain).stringValue();
  std::vector<std::string> top = ids(root->childGroups());
  // Six fixed groups plus the folder Plain and the album Trip. It must be an ASSERT because the
  // lines below index and slice the list on the strength of this size. The places group is among
  // the six although no row was added for it.
  ASSERT_EQ(top.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(top.begin(), top.begin() + 6),
            (std::vector<std::string>{"AllProjectsItem", "allPhotosAlbum", "allPlacedPhotosAlbum", "lastImportAlbum",
                                      "lastNMonthsAlbum", "flaggedAlbum"}));
  // Then the user's own, in the library folder's arranged order.
  EXPECT_EQ(std::set<std::string>(top.begin() + 6, top.end()), (std::set<std::string>{plainId, tripId}));
  // Events by their date (the empty one left out), each dated by its earliest picture.
  Ref<JVMediaGroup> eventsGroup = root->childGroups().front();
  // Beta holds the picture dated 1000 and Alpha the one dated 2000.
  EXPECT_EQ(ids(eventsGroup->childGroups()), (std::vector<std::string>{uuidOf("WZFolder", beta).stringValue(),
                                                                       uuidOf("WZFolder", alpha).stringValue()}));
  EXPECT_EQ(eventsGroup->childGroups().front()->attributes()[Value("projectDate")], Value(Date(1000)));
  // The album XML's order.
  Ref<JVMediaGroup> tripGroup = root->childGroups()[top[6] == tripId ? 6 : 7];
  EXPECT_EQ(names(tripGroup->mediaObjects()), (std::vector<std::string>{"early", "late"}));
  // The published results keep the events.
  EXPECT_EQ(ids(plugin_->loadingResults().eventsFolderContents).size(), 2u);
  // Host queries walk the published tree.
  plugin_->setRootMediaGroup(root);
  JVMediaGroup::Groups all = plugin_->mediaGroups();
  EXPECT_EQ(all.front(), root);
  EXPECT_EQ(std::count(all.begin(), all.end(), eventsGroup), 1);
}

// Loads one library and then rebuilds the tree once per case, changing only the sort rule held by
// the implicit album in memory.
TEST_F(GroupTreeTest, TheEventsSortByTheAllProjectsAlbumsRule) {
  struct Case {
    Value sortKeyPath;
    bool ascending;
    std::vector<std::string> order;
  } cases[] = {
      {Value(), true, {"Beta", "Alpha"}},  // by date
      {Value(), false, {"Alpha", "Beta"}},
      {Value("basicProperties.ProjectName"), true, {"Alpha", "Beta"}},
      {Value("basicProperties.ProjectName"), false, {"Beta", "Alpha"}},
  };
  int64_t implicit = b_.addRow("WZAlbum", {{"albumSubclass", 1}});
  int64_t events = add(
      "WZFolder", {{"uuid", "AllProjectsItem"}, {"folderType", 1}, {"implicitAlbumUuid", uuidOf("WZAlbum", implicit)}},
      library_);
  int64_t alpha = add("WZFolder", {{"folderType", 2}, {"name", "Alpha"}}, events);
  int64_t beta = add("WZFolder", {{"folderType", 2}, {"name", "Beta"}}, events);
  version("late", 2000, alpha);
  version("early", 1000, beta);
  add("WZAlbum", {{"uuid", "allPhotosAlbum"}, {"albumSubclass", 2}}, library_);
  load();
  // Fetches the album through the same database the plug-in uses. The test relies on the plug-in
  // seeing the values cached on this object when it next builds the tree.
  Ref<QZN::WZAlbum> rule = platform::refCast<QZN::WZAlbum>(JVMB_QUILLA::VxModel::modelForUuidFromDatabase(
      QZN::WZAlbum::staticClass(), uuidOf("WZAlbum", implicit), db_.get()));
  ASSERT_TRUE(rule);
  // Names and dates run in opposite directions: Alpha has the later date, 2000, and Beta the
  // earlier, 1000. Changing either the key path or the direction alone therefore flips the
  // expected order, so neither can be ignored unnoticed.
  for (const Case& c : cases) {
    rule->cacheSortKeyPath(c.sortKeyPath);
    rule->cacheSortAscending(c.ascending);
    Ref<JVMediaGroup> root = plugin_->rootGroup();
    std::vector<std::string> order;
    for (const auto& g : root->childGroups().front()->childGroups()) order.push_back(g->name().value_or("?"));
    EXPECT_EQ(order, c.order) << c.sortKeyPath.stringValue() << " " << c.ascending;
  }
}

TEST_F(GroupTreeTest, DamagedTreesAndMissingPieces) {
  // The library folder is its own parent: its walk meets it again and leaves it out.
  ASSERT_TRUE(b_.setValue("WZFolder", library_, "parentFolderUuid", Value("LibraryFolder")));
  add("WZAlbum", {{"uuid", "allPhotosAlbum"}, {"albumSubclass", 2}}, library_);
  // A second group of the Photos type follows the fixed groups; Photos is the all-photos
  // album's group.
  add("WZFolder", {{"uuid", "BuiltinSmartAlbums"}, {"folderType", 1}}, library_);
  Ref<JVMediaGroup> root = load();
  ASSERT_TRUE(root);
  EXPECT_EQ(ids(root->childGroups()),
            (std::vector<std::string>{"allPhotosAlbum", "allPlacedPhotosAlbum", "BuiltinSmartAlbums"}));
  EXPECT_TRUE(plugin_->loadingResults().eventsFolderContents.empty());  // no Events folder
}

// The folder alone has the Photos type, but no album with the uuid allPhotosAlbum exists to fill
// the place. The load is expected to throw rather than return a tree without it.
TEST_F(GroupTreeTest, APhotosGroupWithoutTheAllPhotosAlbumFailsTheLoad) {
  add("WZFolder", {{"uuid", "BuiltinSmartAlbums"}, {"folderType", 1}}, library_);
  EXPECT_THROW(load(), platform::Exception);
}

}  // namespace

namespace {

TEST_F(GroupTreeTest, FacesAndPlaces) {
  add("WZAlbum", {{"uuid", "allPhotosAlbum"}, {"albumSubclass", 2}}, library_);
  add("WZAlbum", {{"uuid", "peopleAlbum"}, {"albumSubclass", 2}}, library_);
  int64_t one = version("one", 1000, 0);
  int64_t two = version("two", 2000, 0);
  // The id lies above the 32-bit range, so it would come out as 705032704 if cut to 32 bits, and
  // the face row that refers to it would no longer match. It reuses the master made by the
  // version() calls above, so it has to follow them.
  int64_t big = b_.addRow("WZVersion", {{"modelId", int64_t{5000000000}},
                                        {"name", "big"},
                                        {"masterId", master_},
                                        {"masterUuid", uuidOf("WZMaster", master_)},
                                        {"showInLibrary", true}});
  // Persons by manual order, then name without case; one without a name; two of one name.
  struct Person {
    const char* name;
    int64_t order, key;
  } persons[] = {{"bob", 2, 1}, {"Carol", 1, 2}, {"alice", 1, 3}, {nullptr, 1, 4}, {"Carol", 3, 5}};
  for (const Person& p : persons)
    b_.addRow("WZFaceName",
              {{"name", p.name ? Value(p.name) : Value::null()}, {"manualOrder", p.order}, {"faceKey", p.key}});
  // The row for bob on picture two is not marked as named, so bob shows only picture one. The row
  // with key 4 belongs to the nameless person and produces no group.
  struct Face {
    int64_t version, key, index;
    bool named;
  } faces[] = {{one, 1, 0, true},  {one, 2, 1, true}, {two, 3, 0, true}, {one, 5, 2, true},
               {two, 1, 3, false}, {big, 3, 4, true}, {two, 4, 5, true}};
  for (const Face& f : faces)
    b_.addRow("WZVersionFaceContent",
              {{"versionId", f.version}, {"faceKey", f.key}, {"faceIndex", f.index}, {"isNamed", f.named}});
  // Places: a city without a province stays outside the tree; a county is not shown.
  auto place = [&](const char* name, int32_t type) {
    return b_.addRow("WZPlace", {{"defaultName", name}, {"type", type}, {"userDefined", true}});
  };
  int64_t france = place("France", 1), brittany = place("Brittany", 2), brest = place("Brest", 16),
          paris = place("Paris", 16), tower = place("Tower", 43), lighthouse = place("Lighthouse", 45),
          county = place("Finistere", 4);
  for (int64_t p : {france, brittany, brest, lighthouse, county})
    b_.addRow("WZPlaceForVersion", {{"versionId", one}, {"placeId", p}});
  // This picture has a country and a city but nothing of type 2 between them. Paris and Tower thus
  // get no group in the tree, yet both names still appear in the picture's places attribute.
  for (int64_t p : {france, paris, tower}) b_.addRow("WZPlaceForVersion", {{"versionId", two}, {"placeId", p}});

  Ref<JVMediaGroup> root = load();
  ASSERT_TRUE(root);
  EXPECT_EQ(ids(root->childGroups()),
            (std::vector<std::string>{"allPhotosAlbum", "peopleAlbum", "allPlacedPhotosAlbum"}));
  Ref<JVMediaGroup> facesGroup = root->childGroups()[1];
  std::vector<std::string> people;
  for (const auto& g : facesGroup->childGroups())
    people.push_back(*g->name() + ":" + [&] {
      std::string shown;
      for (const auto& o : g->mediaObjects()) shown += *o->name() + " ";
      return shown;
    }());
  // Without a sort album, each person's versions by name.
  EXPECT_EQ(people, (std::vector<std::string>{"alice:big two ", "Carol:one ", "bob:one ", "Carol:one "}));
  // The parent group strings together its persons' pictures in their order and keeps repeats:
  // picture one appears three times, for Carol, bob and the second Carol.
  EXPECT_EQ(names(facesGroup->mediaObjects()), (std::vector<std::string>{"big", "two", "one", "one", "one"}));
  // Searches by name because the list is keyed by uuid, which the test does not know. Gives an
  // empty reference when no name matches.
  auto objectNamed = [&](const std::string& name) {
    for (const auto& [uuid, o] : plugin_->loadingResults().masterImageList)
      if (o->name() == name) return o;
    return Ref<JVMediaObject>();
  };
  Value onesFaces = objectNamed("one")->attributeForKey(JVQuillaFacesAttributeKey);
  // The attribute is keyed by person name, so three named faces, bob at 0 and Carol at 1 and 2,
  // make two entries.
  EXPECT_EQ(onesFaces.count(), 2u);
  EXPECT_EQ(onesFaces[Value("Carol")][Value("index")], Value(2));  // the later person of the name
  EXPECT_EQ(objectNamed("big")->attributeForKey(JVQuillaFacesAttributeKey)[Value("alice")][Value("index")], Value(4));

  Ref<JVMediaGroup> placesGroup = root->childGroups()[2];
  // A lambda cannot refer to itself by name, so it receives itself as the second argument. Each
  // child is followed by a space, which explains the spaces before the closing brackets in the
  // expected text.
  auto tree = [](const Ref<JVMediaGroup>& g, auto&& self) -> std::string {
    std::string out = g->name().value_or("?");
    if (!g->childGroups().empty()) {
      out += "(";
      for (const auto& c : g->childGroups()) out += self(c, self) + " ";
      out += ")";
    }
    return out;
  };
  EXPECT_EQ(tree(placesGroup->childGroups().front(), tree), "France(Brittany(Brest(Lighthouse ) ) )");
  EXPECT_EQ(placesGroup->childGroups().size(), 1u);
  EXPECT_EQ(names(placesGroup->mediaObjects()), (std::vector<std::string>{"one", "two"}));
  // The names run from the narrowest place to the widest, and the county linked to this picture is
  // missing here as well as in the tree.
  EXPECT_EQ(objectNamed("one")->attributeForKey(JVQuillaPlacesAttributeKey),
            Value::array({Value("Lighthouse"), Value("Brest"), Value("Brittany"), Value("France")}));
  EXPECT_EQ(objectNamed("two")->attributeForKey(JVQuillaPlacesAttributeKey),
            Value::array({Value("Tower"), Value("Paris"), Value("France")}));
}

}  // namespace

namespace {

TEST_F(GroupTreeTest, WithoutTheFaceTablesTheFacesGroupIsEmptyAndTheConnectionFree) {
  add("WZAlbum", {{"uuid", "allPhotosAlbum"}, {"albumSubclass", 2}}, library_);
  add("WZAlbum", {{"uuid", "peopleAlbum"}, {"albumSubclass", 2}}, library_);
  b_.addRow("WZFaceName", {{"name", "bob"}, {"faceKey", 1}});
  // The table is dropped after the library is written and before it is opened. The ASSERT inside
  // the lambda leaves only the lambda, so the load would still go on after a failure.
  Ref<JVMediaGroup> root = load([&] { ASSERT_TRUE(folder_.exec("Library.tsdb", "drop table WZVersionFaceContent")); });
  ASSERT_TRUE(root);
  Ref<JVMediaGroup> faces = root->childGroups()[1];
  ASSERT_EQ(faces->ID(), "peopleAlbum");
  // The person bob is read from WZFaceName, which still exists, so his group is there; only its
  // pictures are missing.
  ASSERT_EQ(faces->childGroups().size(), 1u);
  EXPECT_TRUE(faces->childGroups()[0]->mediaObjects().empty());
  EXPECT_TRUE(faces->mediaObjects().empty());
  Ref<JVMB_QUILLA::VxKDatabaseManager> connection = db_->databaseManagerForName("Library.tsdb");
  bool locked = false;
  // The attempt is made from another thread because a lock left held by this one might simply be
  // granted to it again. Trying instead of waiting makes a lock left behind fail the test rather
  // than hang it.
  std::thread other([&] {
    locked = connection->tryLockDatabase();
    if (locked) connection->unlockDatabase();
  });
  // Joining first also makes the plain bool readable here without further synchronisation.
  other.join();
  EXPECT_TRUE(locked);
}

}  // namespace

namespace {

// A host's load of a fixture library through the standard library database and rating
// index: the tree, its events and their objects, and the published results.
TEST(PluginLoad, AHostBrowsesTheFixtureTree) {
  HostFolder host;
  libraryfixture::LibraryBuilder b({.minorVersion = 93});
  int64_t library = b.addRow("WZFolder", {{"uuid", "LibraryFolder"}, {"folderType", 1}});
  Value libraryUuid = b.value("WZFolder", library, "uuid");
  int64_t events =
      b.addRow("WZFolder", {{"uuid", "AllProjectsItem"}, {"folderType", 1}, {"parentFolderUuid", libraryUuid}});
  int64_t trip = b.addRow(
      "WZFolder", {{"folderType", 2}, {"name", "Trip"}, {"parentFolderUuid", b.value("WZFolder", events, "uuid")}});
  b.addRow("WZAlbum", {{"uuid", "allPhotosAlbum"}, {"albumSubclass", 2}, {"folderUuid", libraryUuid}});
  int64_t m = b.addRow("WZMaster", {{"type", "IMGT"}, {"imagePath", "a.jpg"}});
  b.addJpeg("Masters/a.jpg", 8, 8);
  // Both pictures have the same date and are added as b, then a. The expected order a, b therefore
  // cannot come from the dates or from the order of the rows.
  for (const char* name : {"b", "a"})
    b.addRow("WZVersion", {{"name", name},
                           {"masterId", m},
                           {"masterUuid", b.value("WZMaster", m, "uuid")},
                           {"showInLibrary", true},
                           {"mainRating", 1},
                           {"imageDate", Date(1000)},
                           {"projectUuid", b.value("WZFolder", trip, "uuid")}});
  librarytest::LibraryFolder folder;
  ASSERT_TRUE(folder.write(b));
  host.writePreferences({platform::Path::fileURLWithPath(folder.path() + "/AlbumData.xml")});
  // The services stand in for the host's surroundings: a recording watcher, and a version number
  // fixed at 110 for whatever path is asked. They have to be filled in before the plug-in is
  // constructed with them.
  JVPluginServices services;
  services.pathWatcher = std::make_shared<RecordingWatcher>();
  services.libraryVersionNumberForPath = [](const std::string&) { return int64_t{110}; };
  auto plugin = makeRef<JVQuillanPlugin>(nullptr, "test.plugin", services);
  // Unlike the tests above, this one never calls rootGroup() itself; the tree comes from a request
  // through the browser, and the test reads the published root and results afterwards.
  JVPluginManager::sharedPluginManager().registerPlugin(plugin);
  ASSERT_EQ(JVMediaBrowser::requestData(*plugin, 60), JVMediaManager::LoadWait::kNewRoot);
  Ref<JVMediaGroup> root = plugin->rootMediaGroup();
  ASSERT_TRUE(root);
  ASSERT_FALSE(root->childGroups().empty());
  Ref<JVMediaGroup> eventsGroup = root->childGroups().front();
  EXPECT_EQ(eventsGroup->ID(), "AllProjectsItem");
  ASSERT_EQ(eventsGroup->childGroups().size(), 1u);
  std::vector<std::string> shown;
  for (const auto& o : eventsGroup->childGroups()[0]->mediaObjects()) shown.push_back(o->name().value_or("?"));
  EXPECT_EQ(shown, (std::vector<std::string>{"a", "b"}));
  std::shared_ptr<const JVLoadResults> results = plugin->loadResults();
  ASSERT_TRUE(results);
  // Two entries although both versions share one master, so the list counts versions and not
  // master files.
  EXPECT_EQ(results->masterImageList.size(), 2u);
  EXPECT_EQ(results->eventsFolderContents.size(), 1u);
  ASSERT_TRUE(JVMediaBrowser::shutDown(*plugin, 60));
}

}  // namespace

namespace {

TEST_F(GroupTreeTest, PublishingAccountsAndTheLastViewedEvent) {
  add("WZAlbum", {{"uuid", "allPhotosAlbum"}, {"albumSubclass", 2}}, library_);
  add("WZAlbum", {{"uuid", "eventFilterBarAlbum"}, {"albumSubclass", 2}}, library_);
  int64_t events = add("WZFolder", {{"uuid", "AllProjectsItem"}, {"folderType", 1}}, library_);
  int64_t trip = add("WZFolder", {{"folderType", 2}, {"name", "Trip"}}, events);
  int64_t shown = version("shown", 1000, trip);
  // Names Trip as the event that the album eventFilterBarAlbum stands for.
  b_.setAdminProperty("lastEmptyEventUuid", uuidOf("WZFolder", trip), "database.Quilla");
  // Adds a type 7 album inside the events folder and lists the one picture in the album XML. The
  // service and account name decide whether it is shown and under which account group.
  auto publishing = [&](const char* service, Value account) {
    int64_t album = add("WZAlbum",
                        {{"albumSubclass", 3},
                         {"albumType", 7},
                         {"name", "Shared"},
                         {"serviceName", service},
                         {"serviceAccountName", std::move(account)}},
                        events);
    b_.addAlbumXmlEntry(uuidOf("WZAlbum", album).stringValue(), std::to_string(shown));
    return album;
  };
  // Two albums with the same service and account must share one account group instead of making
  // two.
  publishing("QZHPublishServiceFlickr", Value("acct1"));
  publishing("QZHPublishServiceFlickr", Value("acct1"));
  publishing("QZHPublishServiceFacebook", Value("acct2"));  // no configuration: not shown
  publishing("QZHPublishServiceFlickr", Value::null());     // no account: left out, with a warning
  // Ties the service and the account identifier acct1 to the display name Alice. Only this account
  // is configured, which is why acct2 gives no group.
  Value configurations =
      Value::array({Value::dictionary({{Value("QZHAccountTypeKey"), Value("QZHPublishServiceFlickr")},
                                       {Value("QZHAccountIdentifierKey"), Value("acct1")},
                                       {Value("QZHAccountDisplayNameKey"), Value("Alice")}})});
  std::optional<platform::Bytes> archive = platform::KeyedArchiver::archivedDataWithRootObject(configurations);
  ASSERT_TRUE(archive);
  b_.setAdminProperty("Configuration", Value::data(*archive), "WebAccounts");
  // Has to exist before the load, since the warning checked at the end is written while the tree
  // is built.
  LogCapture log;
  Ref<JVMediaGroup> root = load();
  ASSERT_TRUE(root);
  // The group ID joins the service and the display name with an underscore; the identifier acct1
  // does not appear in it.
  const std::string account = "QZHPublishServiceFlickr_Alice";
  EXPECT_EQ(ids(root->childGroups()),
            (std::vector<std::string>{"AllProjectsItem", "allPhotosAlbum", "allPlacedPhotosAlbum",
                                      "eventFilterBarAlbum", account}));
  Ref<JVMediaGroup> accountGroup = root->childGroups().back();
  EXPECT_EQ(accountGroup->name(), "Alice");
  EXPECT_EQ(accountGroup->childGroups().size(), 2u);
  // Each of the two albums lists the same picture, and the account group keeps both occurrences.
  EXPECT_EQ(names(accountGroup->mediaObjects()), (std::vector<std::string>{"shown", "shown"}));
  Ref<JVMediaGroup> lastViewed = root->childGroups()[3];
  // The album row has no name of its own; the group takes the name and the pictures of the event
  // it points to.
  EXPECT_EQ(lastViewed->name(), "Trip");
  EXPECT_EQ(names(lastViewed->mediaObjects()), (std::vector<std::string>{"shown"}));
  bool warned = false;
  // Looks for the exact line among whatever else was logged, so other messages do not disturb the
  // test.
  for (const std::string& line : log.lines())
    warned |= line == "WARNING: missing serviceAccountName for service QZHPublishServiceFlickr album Shared";
  EXPECT_TRUE(warned);
}

}  // namespace

namespace {

// The album XML is outside input: entries that do not fit are skipped, a damaged file reads
// as none, and the albums then show what the library holds.
class AlbumXmlTest : public GroupTreeTest {
 protected:
  // Builds the same library for both tests and varies only the album XML. Listed has no membership
  // row and Textless has one, so the pictures each album shows reveal whether the XML or the
  // library rows were used.
  void check(bool damaged) {
    add("WZAlbum", {{"uuid", "allPhotosAlbum"}, {"albumSubclass", 2}}, library_);
    int64_t listed = add("WZAlbum", {{"albumSubclass", 3}, {"albumType", 0}, {"name", "Listed"}}, library_);
    int64_t textless = add("WZAlbum", {{"albumSubclass", 3}, {"albumType", 0}, {"name", "Textless"}}, library_);
    int64_t v = version("v", 1000, 0);
    b_.addRow("WZAlbumVersion", {{"albumId", textless}, {"versionId", v}});
    const std::string listedUuid = uuidOf("WZAlbum", listed).stringValue(),
                      textlessUuid = uuidOf("WZAlbum", textless).stringValue();
    // The file is replaced through the hook of load(), after the library is on disk and before it
    // is opened.
    Ref<JVMediaGroup> root = load([&] {
      std::string xml = folder_.path() + "/VeloraShared/AlbumData2.xml";
      if (damaged) {
        ASSERT_TRUE(libraryfixture::writeGarbage(xml, 300));
        return;
      }
      // A key list is text made of version row ids, here a single one.
      const Value keys(std::to_string(v));
      // The one usable entry stands between bad ones: a missing GUID, a GUID that is a number, a
      // key list that is a number, and an item that is no dictionary. Reading has to carry on past
      // a bad entry to reach it.
      Value list =
          Value::array({Value::dictionary({{Value("KeyListString"), keys}}),  // no GUID
                        Value::dictionary({{Value("GUID"), Value(5)}, {Value("KeyListString"), keys}}),
                        Value::dictionary({{Value("GUID"), Value(listedUuid)}, {Value("KeyListString"), keys}}),
                        Value::dictionary({{Value("GUID"), Value(textlessUuid)}, {Value("KeyListString"), Value(12)}}),
                        Value("no entry")});
      ASSERT_TRUE(platform::PropertyList::writeFile(
          Value::dictionary({{Value("Application Version"), Value("9.6.1")}, {Value("List of Albums"), list}}), xml,
          platform::PropertyList::Format::Xml));
    });
    ASSERT_TRUE(root);
    // The lookup by ID goes through the published tree, so the root must be set before it.
    plugin_->setRootMediaGroup(root);
    Ref<JVMediaGroup> listedGroup = plugin_->mediaGroupForID(listedUuid);
    Ref<JVMediaGroup> textlessGroup = plugin_->mediaGroupForID(textlessUuid);
    // Both groups must exist even when the file is damaged, because the albums themselves come
    // from the library and the XML supplies only their pictures.
    ASSERT_TRUE(listedGroup && textlessGroup);
    const std::vector<std::string> none, justV{"v"};
    // Listed: its key list; without the album XML its membership rows, of which it has none.
    EXPECT_EQ(names(listedGroup->mediaObjects()), damaged ? none : justV);
    // A key list that is no text shows empty; without the album XML the membership rows show.
    EXPECT_EQ(names(textlessGroup->mediaObjects()), damaged ? justV : none);
  }
};

TEST_F(AlbumXmlTest, EntriesThatDoNotFitAreSkipped) { check(false); }
TEST_F(AlbumXmlTest, ADamagedFileReadsAsNone) { check(true); }

}  // namespace
