// The plug-in's life cycle and options, its loads and the results they publish.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <limits>
#include <thread>

#include "host/JVMediaBrowserConstants.h"
#include "library/LibraryTestSupport.h"
#include "library/entities/WZNoteEntity.h"
#include "library/model/WZNote.h"
#include "platform/ApplicationLookup.h"
#include "platform/Exception.h"
#include "plugin/JVMediaManager+Internal.h"
#include "plugin/JVQuillanPlugin.h"
#include "plugin/PluginTestSupport.h"
#include "tools/fixture/LibraryFixture.h"

using namespace plugintest;
using platform::Date;
using platform::Path;

namespace {

// A plug-in whose tree is built by a stand-in: it fills the load's results with `objects`
// media objects named after the load, or throws.
class StandInTreePlugin : public JVQuillanPlugin {
 public:
  using JVQuillanPlugin::JVQuillanPlugin;
  // Stands in for the tree building step of performLoadData(). The number of the call becomes part
  // of each object's name, so a test can tell which load produced the results it holds.
  Ref<JVMediaGroup> rootGroup() override {
    int n = ++trees;
    // Thrown after the call is counted but before any results are touched, so a failing load has
    // added nothing.
    if (throws.load()) throw platform::Exception("TestException", "no tree");
    unloadMasterImageList();
    // The objects go into the results of the running load. Readers use loadResults() instead,
    // which keeps the previous results when a load fails.
    JVLoadResults& results = loadingResults();
    for (int i = 0; i < objects; ++i) {
      std::string uuid = "uuid-" + std::to_string(i);
      auto object = makeRef<JVMediaObject>(JVMediaTypeImage, "load " + std::to_string(n));
      results.masterImageList[uuid] = object;
      // The ids run from 1 while the uuids run from 0, so id 1 belongs to "uuid-0".
      results.versionUuidForId[i + 1] = uuid;
    }
    return makeRef<JVMediaGroup>(JVQuillaRootGroupTypeIdentifier);
  }
  std::atomic<bool> throws{false};
  std::atomic<int> trees{0};
  int objects = 64;
};

// A library written by the fixture builder, its album XML named by the shared preferences,
// and a plug-in made over it with a recording watcher and recorded sleeps.
class PluginTest : public testing::Test {
 protected:
  // The recorder takes the place of real sleeping, so no test waits. Both services have to be set
  // before makePlugin() hands them to a plug-in.
  void SetUp() override {
    services_.pathWatcher = watcher_;
    services_.sleepMicroseconds = [this](uint64_t us) {
      sleeps_.push_back(us);
      // Gets the number of sleeps so far, this one included, so a test can act at a chosen one.
      if (onSleep_) onSleep_(sleeps_.size());
    };
  }

  // Writes a fixture library into the library folder and names its "AlbumData.xml" in the
  // shared preferences.
  void writeLibrary(libraryfixture::Options options = {}) {
    libraryfixture::LibraryBuilder builder(options);
    // An ASSERT in a helper leaves only the helper: if the library cannot be written, the
    // preferences stay unwritten and the test body still goes on.
    ASSERT_TRUE(library_.write(builder));
    // Names "AlbumData.xml" at the top of the library, while the plug-in ends up with the file
    // that albumXmlPath() gives, in the shared folder.
    host_.writePreferences({Path::fileURLWithPath(library_.path() + "/AlbumData.xml")});
  }
  std::string albumXmlPath() const { return library_.path() + "/VeloraShared/AlbumData2.xml"; }

  // The library database opens the fixture's library file.
  void openFixtureDatabases() {
    // 110 lies above the lowest version that the plug-in opens, which is 84, so loads get past the
    // version check.
    services_.libraryVersionNumberForPath = [](const std::string&) { return int64_t{110}; };
    services_.makeLibraryDatabase = [this](const std::string& path) -> Ref<QZN::WZDatabase> {
      auto db = makeRef<librarytest::TestLibraryDatabase>(path, 93,
                                                          std::vector{librarytest::tableClass<QZN::WZNoteEntity>(
                                                              "Library.tsdb", "WZNote", QZN::WZNote::staticClass())});
      // Keeping a reference lets a test ask whether the database was closed after the plug-in has
      // let go of it.
      made_.push_back(db);
      // The flag is read at each open, so a test can let some loads succeed and a later one fail.
      // The failing case hands out a database on a folder that does not exist, while made_ still
      // holds the other one.
      return failOpen_.load() ? makeRef<QZN::WZDatabase>(library_.path() + "/nowhere") : Ref<QZN::WZDatabase>(db);
    };
  }

  template <class P = JVQuillanPlugin>
  Ref<P> makePlugin() {
    // Changes to services_ have to come before this call.
    return makeRef<P>(nullptr, "test.plugin", services_);
  }

  HostFolder host_;
  librarytest::LibraryFolder library_;
  std::shared_ptr<RecordingWatcher> watcher_ = std::make_shared<RecordingWatcher>();
  JVPluginServices services_;
  std::vector<uint64_t> sleeps_;
  std::function<void(size_t)> onSleep_;
  std::vector<Ref<QZN::WZDatabase>> made_;
  std::atomic<bool> failOpen_{false};
};

// ===== init and options ========================================================================

TEST_F(PluginTest, InitTakesTheThreadPriorityOnlyFromZeroToOne) {
  struct Case {
    const char* name;
    Value stored;
    double priority;
  };
  // Both ends of the range are accepted; numbers outside it and values that are no number or text
  // give 0.5. "abc" is read as 0, which lies in the range, so it is kept and not replaced by the
  // default.
  for (const Case& c : std::vector<Case>{{"absent", Value(), 0.5},
                                         {"0", Value(0), 0.0},
                                         {"1", Value(1), 1.0},
                                         {"0.25", Value(0.25), 0.25},
                                         {"1.5", Value(1.5), 0.5},
                                         {"-1", Value(-1), 0.5},
                                         {"\"abc\" (its doubleValue is 0)", Value("abc"), 0.0},
                                         {"\"0.75\"", Value("0.75"), 0.75},
                                         {"an array", Value::array({Value(0.25)}), 0.5}}) {
    platform::ValueDictionary defaults;
    // For the absent case the key is not written at all, instead of being written with a nil
    // value.
    if (!c.stored.isNil()) defaults[Value(JVQuillanPlugin::kThreadPriorityDefaultKey)] = c.stored;
    host_.writeUserDefaults(Value::dictionary(std::move(defaults)));
    // The plug-in is made anew for each case because the setting is read at construction.
    EXPECT_EQ(makePlugin()->loadThreadPriority(), c.priority) << c.name;
  }
}

// Before any load the date is the distant future. Loads replace it with the album XML's date and
// an unload sets the distant past, so the three states can be told apart.
TEST_F(PluginTest, InitFindsTheLibraryAndSetsTheDistantFuture) {
  writeLibrary();
  auto plugin = makePlugin();
  EXPECT_EQ(plugin->dBasePath(), albumXmlPath());
  // Goes back from the album XML to the library folder, so the two path functions have to agree.
  EXPECT_EQ(JVQuillanPlugin::libraryPathForAlbumXmlPath(*plugin->dBasePath()), library_.path());
  EXPECT_EQ(plugin->modificationDate(), Date::distantFuture());
  EXPECT_EQ(plugin->topLevelContainerOrder().at(JVQuillaEventsFolderTypeIdentifier), 0);
  EXPECT_EQ(plugin->topLevelContainerOrder().at(JVQuillaFlaggedAlbumTypeIdentifier), 7);
  EXPECT_EQ(plugin->countryCodesByName().size(), 34u);
  EXPECT_EQ(plugin->countryCodesByName().at("United Kingdom"), "GB");
}

// Each case sets a starting state, clears the request count and applies the new attributes. An
// option asks for a load only if its value changed, whereas a backup path in backup mode asks each
// time it is given.
TEST_F(PluginTest, ExtendedAttributesAskForALoadWhenAnOptionChanges) {
  const std::string backup = "/backup/Library/VeloraShared/AlbumData2.xml";
  // Holds the three options explicitly as false, so a case that names only one of them changes
  // just that one.
  const Value plain = Value::dictionary({{JVQuillaShowInvisibleItemsAttributeKey, false},
                                         {JVQuillaShowTrashAlbumAttributeKey, false},
                                         {JVQuillaShowSlideshowAlbumAttributeKey, false}});
  // The path counts only together with the mode flag. One of the cases below gives the path alone
  // and expects no effect.
  const Value inBackup = Value::dictionary(
      {{JVQuillaUseChronexDBasePathAttributeKey, true}, {JVQuillaChronexDBasePathAttributeKey, backup}});
  struct Case {
    const char* name;
    Value before;  // set first; its requests are not counted
    Value given;
    int requests;
    bool backupLibrary;  // the library is then the backup one, else the preferences' one
    bool rootMade;
  };
  writeLibrary();
  for (const Case& c : std::vector<Case>{
           {"the same values", plain, plain, 0, false, false},
           {"only show-trash changed", plain, Value::dictionary({{JVQuillaShowTrashAlbumAttributeKey, true}}), 1, false,
            false},
           {"show-invisible set for the first time", Value::dictionary(),
            Value::dictionary({{JVQuillaShowInvisibleItemsAttributeKey, true}}), 1, false, false},
           {"the keys absent", plain, Value::dictionary({{"SomethingElse", true}}), 0, false, false},
           {"nil", plain, Value(), 0, false, false},
           {"a backup library path", plain, inBackup, 1, true, true},
           {"the backup path again", inBackup, inBackup, 1, true, true},
           {"a path without the backup mode", plain,
            Value::dictionary({{JVQuillaChronexDBasePathAttributeKey, backup}}), 0, false, false},
           {"leaving the backup mode", inBackup, Value::dictionary({{JVQuillaUseChronexDBasePathAttributeKey, false}}),
            1, false, true},
       }) {
    auto plugin = makePlugin<CountingPlugin>();
    plugin->loadDataLock(true);
    plugin->setExtendedAttributes(c.before);
    // Setting the starting state may itself ask for a load; those requests must not count for the
    // case.
    plugin->requests = 0;
    Value optionsBefore = plugin->extendedAttributes();
    plugin->setExtendedAttributes(c.given);
    EXPECT_EQ(plugin->requests.load(), c.requests) << c.name;
    // Leaving the backup mode brings back the library named by the preferences, without their
    // being written again.
    EXPECT_EQ(plugin->dBasePath(), c.backupLibrary ? backup : albumXmlPath()) << c.name;
    // A root group is made on entering the backup mode and is still there after leaving it; the
    // plain options make none.
    EXPECT_EQ(static_cast<bool>(plugin->rootMediaGroup()), c.rootMade) << c.name;
    // Passing nil must leave the stored options as they were and not clear them.
    if (c.given.isNil()) {
      EXPECT_EQ(plugin->extendedAttributes(), optionsBefore) << c.name;
    }
  }
}

// ===== The library's location ==================================================================

TEST(PluginLocation, TheAlbumXmlPathOfThePreferences) {
  // Wraps a value under the key that the plug-in reads, so the cases can also pass something that
  // is no array.
  auto domain = [](Value list) { return Value::dictionary({{JVKivappsPrefsQuillaKey, std::move(list)}}); };
  struct Case {
    const char* name;
    Value domain;
    bool acceptPlainPaths;
    std::optional<std::string> path;
  };
  const std::string shared = "/F/VeloraShared/AlbumData2.xml";
  // Only the first entry of the list is looked at: if it cannot be used, the result is empty even
  // when a good one follows. An "AlbumData.xml" leads to the shared file beneath its folder, while
  // a file of another name is kept as it is. Plain paths count only when the flag allows them.
  for (const Case& c : std::vector<Case>{
           {"an AlbumData.xml", domain(Value::array({"file:///F/AlbumData.xml", "file:///G/AlbumData.xml"})), false,
            shared},
           {"the shared file itself", domain(Value::array({"file:///F/VeloraShared/AlbumData2.xml"})), false, shared},
           {"file://localhost", domain(Value::array({"file://localhost/F/AlbumData.xml"})), false, shared},
           {"a percent-encoded blank", domain(Value::array({"file:///My%20Pictures/Lib/AlbumData.xml"})), false,
            "/My Pictures/Lib/VeloraShared/AlbumData2.xml"},
           {"another file name", domain(Value::array({"file:///F/Other.xml"})), false, "/F/Other.xml"},
           {"an http URL", domain(Value::array({"http://example.org/F/AlbumData.xml"})), false, std::nullopt},
           {"a plain path at init", domain(Value::array({"/F/AlbumData.xml"})), false, std::nullopt},
           {"a plain path after a change", domain(Value::array({"/F/AlbumData.xml"})), true, shared},
           {"the key missing", Value::dictionary({{"Other", Value::array({"file:///F/AlbumData.xml"})}}), false,
            std::nullopt},
           {"an empty array", domain(Value::array()), false, std::nullopt},
           {"an empty first entry", domain(Value::array({"", "file:///F/AlbumData.xml"})), true, std::nullopt},
           {"a number first", domain(Value::array({7})), true, std::nullopt},
           {"no array", domain(Value("file:///F/AlbumData.xml")), false, std::nullopt},
           {"no domain", Value(), true, std::nullopt},
       }) {
    EXPECT_EQ(JVQuillanPlugin::albumXmlPathFromPreferences(c.domain, c.acceptPlainPaths), c.path) << c.name;
  }
  // Takes off two levels, the file name and the shared folder: "/F/VeloraShared/AlbumData2.xml"
  // gives "/F".
  EXPECT_EQ(JVQuillanPlugin::libraryPathForAlbumXmlPath(shared), "/F");
}

// The version has to be at least 9.0, and a file that is missing, damaged or without the key
// counts as not loadable. "10" shows that versions are compared by number, since as text it would
// sort before "9.0".
TEST_F(PluginTest, CanLoadDataReadsTheApplicationVersion) {
  struct Case {
    const char* name;
    std::optional<std::string> version;  // nullopt: no key
    bool damaged;
    bool missing;
    bool canLoad;
  };
  for (const Case& c : std::vector<Case>{{"8.9", "8.9", false, false, false},
                                         {"9.0", "9.0", false, false, true},
                                         {"10", "10", false, false, true},
                                         {"no key", std::nullopt, false, false, false},
                                         {"a damaged file", "9.0", true, false, false},
                                         {"no file", "9.0", false, true, false}}) {
    TempDir dir;
    std::string xml = dir.at("Lib/VeloraShared/AlbumData2.xml");
    writeAlbumXml(xml, c.version);
    if (c.damaged) {
      // Cut short after it was written, so the file exists but is no longer a complete property
      // list.
      ASSERT_TRUE(libraryfixture::truncateFile(xml, 40));
    }
    if (c.missing) std::filesystem::remove(xml);
    // Written before the plug-in is made, which finds its album XML at construction.
    host_.writePreferences({Path::fileURLWithPath(xml)});
    EXPECT_EQ(makePlugin()->canLoadData(), c.canLoad) << c.name;
  }
  host_.writePreferences({});
  EXPECT_FALSE(makePlugin()->canLoadData()) << "no library";
  // Overwrites the preferences file directly instead of through host_, which is why the defaults
  // are synchronized afterwards: otherwise values read earlier could still be in use.
  ASSERT_TRUE(libraryfixture::writeGarbage(host_.preferencesPath(), 300));
  platform::UserDefaults::standardUserDefaults().synchronize();
  auto plugin = makePlugin();
  EXPECT_FALSE(plugin->dBasePath()) << "damaged preferences";
  EXPECT_FALSE(plugin->canLoadData()) << "damaged preferences";
}

// ===== Loads ===================================================================================

TEST_F(PluginTest, BelowVersion84NothingIsOpenedAndNoLockTaken) {
  // The damaged version file matters only in the last round, where the plug-in has to find the
  // version itself.
  writeLibrary({.versionFile = libraryfixture::VersionFile{.form = libraryfixture::VersionFile::Form::Garbage}});
  openFixtureDatabases();
  // The lock that loads take, found by its name. Holding it in the test shows whether a load tries
  // to take it.
  std::mutex& loadLock = JVPluginManager::sharedPluginManager().loadLockForIdentifier("QuillanTessarelLoadingLock");
  // The empty entry removes the replaced version function, so the library's own version file is
  // read.
  for (std::optional<int64_t> version : std::vector<std::optional<int64_t>>{83, 0, std::nullopt}) {
    SCOPED_TRACE(version ? std::to_string(*version) : "the library's own, a damaged version file");
    if (version)
      services_.libraryVersionNumberForPath = [v = *version](const std::string&) { return v; };
    else
      services_.libraryVersionNumberForPath = nullptr;
    auto plugin = makePlugin();
    std::unique_lock held(loadLock);
    // Runs on another thread because this one holds the lock. A load that wanted the lock would
    // block, and the wait below would run into its limit instead of hanging.
    auto load = std::async(std::launch::async, [&] { return plugin->performLoadData(); });
    ASSERT_EQ(load.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "waited for the load lock";
    EXPECT_FALSE(load.get());
    held.unlock();
    EXPECT_TRUE(made_.empty());
    // A load refused for its version leaves the date as construction set it, unlike a load whose
    // open fails.
    EXPECT_EQ(plugin->modificationDate(), Date::distantFuture());
    EXPECT_FALSE(plugin->loadResults());
  }
  // The limit is inclusive: 83 is refused and 84 is opened.
  services_.libraryVersionNumberForPath = [](const std::string&) { return int64_t{84}; };
  EXPECT_TRUE(makePlugin()->performLoadData());
  EXPECT_EQ(made_.size(), 1u) << "version 84 opens";
}

// An open that fails is an ordinary result, not an exception: performLoadData() returns false,
// lets go of the database and the lock, and publishes nothing.
TEST_F(PluginTest, AFailingOpenReleasesTheLockAndSetsTheDate) {
  writeLibrary({.files = {}});  // no database files: the open fails
  services_.libraryVersionNumberForPath = [](const std::string&) { return int64_t{110}; };
  services_.makeLibraryDatabase = [this](const std::string& path) {
    auto db = makeRef<QZN::WZDatabase>(path);
    made_.push_back(db);
    return db;
  };
  auto plugin = makePlugin();
  // Taken before the load and compared at the end, since loading must not create or change files
  // in the library, not even when it fails.
  auto before = folderContents(library_.path());
  EXPECT_FALSE(plugin->performLoadData());
  ASSERT_EQ(made_.size(), 1u);
  EXPECT_FALSE(made_[0]->isOpen());
  EXPECT_EQ(made_[0]->databaseDirectoryPath(), library_.path() + "/Database");
  EXPECT_FALSE(plugin->database());
  std::mutex& loadLock = JVPluginManager::sharedPluginManager().loadLockForIdentifier("QuillanTessarelLoadingLock");
  // Succeeds only if the load has given the lock back. It is released at once because later loads
  // in this process use the same one.
  EXPECT_TRUE(loadLock.try_lock());
  loadLock.unlock();
  auto attributes = platform::FileManager::defaultManager().attributesOfItemAtPath(albumXmlPath());
  ASSERT_TRUE(attributes);
  // The date is taken from the album XML although nothing was loaded.
  EXPECT_EQ(plugin->modificationDate(), attributes->modificationDate);
  EXPECT_FALSE(plugin->loadResults());
  EXPECT_EQ(folderContents(library_.path()), before);
}

// The exception reaches the caller, but only after the database is closed and the lock released. A
// leftover lock would block each later load in the process.
TEST_F(PluginTest, AThrowingTreeClosesTheDatabaseAndReleasesTheLock) {
  writeLibrary();
  openFixtureDatabases();
  auto before = folderContents(library_.path());
  auto plugin = makePlugin<StandInTreePlugin>();
  plugin->throws = true;
  EXPECT_THROW(plugin->performLoadData(), platform::Exception);
  ASSERT_EQ(made_.size(), 1u);
  EXPECT_FALSE(made_[0]->isOpen());
  EXPECT_FALSE(plugin->database());
  std::mutex& loadLock = JVPluginManager::sharedPluginManager().loadLockForIdentifier("QuillanTessarelLoadingLock");
  EXPECT_TRUE(loadLock.try_lock());
  loadLock.unlock();
  // Here the date stays as construction set it, whereas a failed open sets it to the file's date.
  EXPECT_EQ(plugin->modificationDate(), Date::distantFuture());
  EXPECT_FALSE(plugin->loadResults());
  EXPECT_EQ(folderContents(library_.path()), before);
}

// Goes the way a host does: register, request data, read the tree, shut down. The other load tests
// call performLoadData() directly.
TEST_F(PluginTest, AHostLoadsTheFixtureLibraryIntoATree) {
  writeLibrary();
  openFixtureDatabases();
  auto before = folderContents(library_.path());
  auto plugin = makePlugin();
  JVPluginManager::sharedPluginManager().registerPlugin(plugin);
  EXPECT_EQ(JVMediaBrowser::requestData(*plugin, 60), JVMediaManager::LoadWait::kNewRoot);
  Ref<JVMediaGroup> root = plugin->rootMediaGroup();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->typeIdentifier(), JVQuillaRootGroupTypeIdentifier);
  EXPECT_EQ(root->sourcePluginIdentifier(), "test.plugin");
  EXPECT_TRUE(plugin->loadResults());
  auto attributes = platform::FileManager::defaultManager().attributesOfItemAtPath(albumXmlPath());
  ASSERT_TRUE(attributes);
  EXPECT_EQ(plugin->modificationDate(), attributes->modificationDate);
  ASSERT_TRUE(JVMediaBrowser::shutDown(*plugin, 60));
  ASSERT_EQ(made_.size(), 1u);
  // Checked only after the shutdown, when the database must be closed and no longer held by the
  // plug-in.
  EXPECT_FALSE(made_[0]->isOpen());
  EXPECT_FALSE(plugin->database());
  EXPECT_EQ(plugin->modificationDate(), Date::distantPast()) << "set by the unload";
  EXPECT_EQ(folderContents(library_.path()), before);
}

// A reader thread goes through the results while two loads replace them and a third fails.
// Published results must not change, since readers hold them without a lock.
TEST_F(PluginTest, HostThreadsReadPublishedResultsWhileLoadsReplaceThem) {
  writeLibrary();
  openFixtureDatabases();
  auto plugin = makePlugin<StandInTreePlugin>();
  // The first load is finished before the reader starts, so the reader finds results from its
  // first pass on.
  ASSERT_TRUE(plugin->performLoadData());
  std::shared_ptr<const JVLoadResults> first = plugin->loadResults();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->masterImageList.size(), 64u);

  std::atomic<bool> done{false};
  std::atomic<int> wrongNames{0};
  // Makes the loads wait until the reader has finished one pass, so that they really run beside
  // it.
  std::latch reading(1);
  std::thread reader([&] {
    bool told = false;
    while (!done.load()) {
      // Taking its own shared pointer in each pass keeps these results alive while the loop runs,
      // even if a load replaces them meanwhile.
      std::shared_ptr<const JVLoadResults> results = plugin->loadResults();
      for (const auto& [uuid, object] : results->masterImageList) {
        std::optional<std::string> name = object->name();
        // Searching backwards from position 0 can only match at the start, so this checks the
        // prefix "load ".
        if (!name || name->rfind("load ", 0) != 0) ++wrongNames;
      }
      // The latch may be counted down only once, as its count must not fall below zero.
      if (!told) {
        reading.count_down();
        told = true;
      }
    }
  });
  reading.wait();
  ASSERT_TRUE(plugin->performLoadData());
  ASSERT_TRUE(plugin->performLoadData());
  std::shared_ptr<const JVLoadResults> third = plugin->loadResults();
  EXPECT_NE(third, first);
  // Set only now, so the two loads before it succeed and this one fails at the open, before a tree
  // is built.
  failOpen_ = true;
  EXPECT_FALSE(plugin->performLoadData());
  done = true;
  // The reader uses locals of this test, so it has to end before they go, and its count is final
  // only after the join.
  reader.join();
  EXPECT_EQ(wrongNames.load(), 0);
  EXPECT_EQ(plugin->loadResults(), third) << "a failed load keeps the last results";
  // The names come from the count of trees, so "load 3" shows that the last good load is the one
  // still published.
  EXPECT_EQ(third->masterImageList.at("uuid-0")->name(), "load 3");
  EXPECT_EQ(first->masterImageList.at("uuid-0")->name(), "load 1") << "a reader's snapshot stays whole";
}

// The events are moved, not copied: the first Events folder loses its children to projectGroups().
// A second Events folder and ordinary albums keep theirs.
TEST_F(PluginTest, FinishedLoadingTakesTheChildrenOfTheFirstEventsFolder) {
  auto group = [](const char* type, const char* id, JVMediaGroup::Groups children = {}) {
    auto g = makeRef<JVMediaGroup>(type);
    g->setID(id);
    g->setChildGroups(std::move(children));
    return g;
  };
  auto a1 = group(JVQuillaEventAlbumTypeIdentifier, "a1");
  auto a2 = group(JVQuillaEventAlbumTypeIdentifier, "a2");
  auto b1 = group(JVQuillaEventAlbumTypeIdentifier, "b1");
  auto album = group(JVQuillaAlbumTypeIdentifier, "album", {group(JVQuillaAlbumTypeIdentifier, "inner")});
  auto eventsA = group(JVQuillaEventsFolderTypeIdentifier, "A", {a1, a2});
  auto eventsB = group(JVQuillaEventsFolderTypeIdentifier, "B", {b1});
  auto plugin = makePlugin();
  plugin->_finishedLoading({album, eventsA, eventsB});
  EXPECT_EQ(plugin->projectGroups(), (JVMediaGroup::Groups{a1, a2}));
  EXPECT_TRUE(eventsA->childGroups().empty());
  EXPECT_EQ(eventsB->childGroups(), JVMediaGroup::Groups{b1});
  EXPECT_EQ(album->childGroups().size(), 1u);
  // Without an Events folder in the list the earlier project groups stay, so they are not cleared
  // by such a load.
  plugin->_finishedLoading({album});
  EXPECT_EQ(plugin->projectGroups(), (JVMediaGroup::Groups{a1, a2})) << "without an Events folder nothing changes";
}

TEST_F(PluginTest, UnloadDropsTheTreeRefreshesTheWatchesAndSetsTheDistantPast) {
  auto plugin = makePlugin();
  plugin->loadDataLock(true);
  plugin->setRootMediaGroup(makeRef<JVMediaGroup>(JVQuillaRootGroupTypeIdentifier));
  plugin->unloadData();
  // The unload finishes on other threads, so the results may be checked only after they are done.
  ASSERT_TRUE(plugin->waitForThreads(60));
  EXPECT_FALSE(plugin->rootMediaGroup());
  // Exactly one refresh of the watches is expected, and no other call to the watcher.
  EXPECT_EQ(watcher_->calls(), std::vector<std::string>{"refreshAll"});
  EXPECT_EQ(plugin->modificationDate(), Date::distantPast());
}

TEST_F(PluginTest, Accessors) {
  auto plugin = makePlugin();
  EXPECT_EQ(plugin->uniqueID(), "Quilla Media Manager");
  // Browser types 0 to 3 each have a value of their own. Type 4, the first beyond them, and the
  // largest possible number both give 0, so an unknown type shows nothing.
  for (auto [browserType, mediaTypes] : std::vector<std::pair<uint64_t, uint64_t>>{
           {0, 1}, {1, 6}, {2, 4}, {3, 7}, {4, 0}, {std::numeric_limits<uint64_t>::max(), 0}}) {
    EXPECT_EQ(plugin->displayMediaTypesForBrowserType(browserType), mediaTypes) << browserType;
  }
  EXPECT_FALSE(plugin->appInstalled());
  // Registrations are shared by the whole process, so the test ends by undoing this one, which the
  // last check confirms.
  platform::ApplicationLookup::registerApplication(JVQuillanPlugin::kQuillaCreatorCode, host_.path());
  EXPECT_TRUE(plugin->appInstalled());
  platform::ApplicationLookup::registerApplication(JVQuillanPlugin::kQuillaCreatorCode, "");
  EXPECT_FALSE(plugin->appInstalled());
}

}  // namespace
