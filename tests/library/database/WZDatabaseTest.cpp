// The library database on fixture libraries: the version file, the open of the four files
// (present, missing, damaged), the admin properties, the close, the keyword index, the
// volume cache and the rating-index seam.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <sstream>
#include <thread>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/database/WZRatingIndexAccess.h"
#include "library/model/WZImageProxyState.h"
#include "library/model/WZKeyword.h"
#include "library/model/WZKeywordIndex.h"
#include "library/model/WZThumbnailGroup.h"
#include "library/model/WZVolumeCache.h"
#include "platform/PropertyList.h"
#include "store/VxAdminDataEntity.h"
#include "store/VxRidList.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

namespace fs = std::filesystem;
using libraryfixture::DbFile;
using libraryfixture::LibraryBuilder;
using libraryfixture::Options;
using libraryfixture::VersionFile;
using librarytest::LibraryFolder;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using QZN::WZDatabase;

// Checks the library database on libraries that a builder writes into a temp folder, in most cases
// with one file or property altered first. A test writes the library, opens it by path, looks at
// the managers, entities, indexes and caches the open made, and closes it. Several tests compare
// the bytes of the Database folder before and after, to show that an open left the files alone.
// Keyword index, volume cache and thumbnail groups are reached through an open database. The
// rating index comes from a process-wide factory, which its test sets and resets.
constexpr JVMB_QUILLA::VxDatabaseOptions kPlugInOptions = 0x30;

// Reads in binary so that comparisons are byte for byte; a file that cannot be opened reads as an
// empty string.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file of the "Database" folder by name, with its bytes.
std::map<std::string, std::string> databaseFiles(const LibraryFolder& folder) {
  std::map<std::string, std::string> files;
  // Looks at the folder's own regular files and does not go into subfolders. Comparing two such
  // maps shows a file added, removed or changed.
  for (const auto& e : fs::directory_iterator(folder.path() + "/Database"))
    if (e.is_regular_file()) files[e.path().filename().string()] = contents(e.path().string());
  return files;
}

// ----- version file ---------------------------------------------------------------------

TEST(WZDatabaseVersion, TheOpenReadsTheVersionFileOrKeepsTheInitialNumbers) {
  // A file that reads as a dictionary sets both numbers, so a missing minor key gives 0. A damaged
  // or missing file leaves the initial 110 and 93.
  struct Case {
    const char* name;
    bool write;
    std::optional<VersionFile> file;
    int64_t major, minor;
  } cases[] = {
      {"both keys", true, VersionFile{VersionFile::Form::Xml, 110, 93}, 110, 93},
      {"binary, older minor", true, VersionFile{VersionFile::Form::Binary, 110, 91}, 110, 91},
      {"no minor key", true, VersionFile{VersionFile::Form::Xml, 110, std::nullopt}, 110, 0},
      {"garbage", true, VersionFile{VersionFile::Form::Garbage, 110, 93}, 110, 93},
      {"missing", false, std::nullopt, 110, 93},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryFolder dir;
    Options options;
    // Differs from the initial 93 on purpose: where 93 is expected, the number cannot have come
    // from the library's own 91.
    options.minorVersion = 91;
    options.writeVersionFile = c.write;
    options.versionFile = c.file;
    LibraryBuilder builder(options);
    ASSERT_TRUE(dir.write(builder));
    auto db = makeRef<WZDatabase>(dir.path());
    ASSERT_TRUE(db->openDatabaseWithOptions(kPlugInOptions));
    EXPECT_EQ(db->schemaMajorVersion(), c.major);
    EXPECT_EQ(db->schemaMinorVersion(), c.minor);
    db->closeDatabase();
  }
}

TEST(WZDatabaseVersion, LibraryVersionNumberThroughALinkTheFallbackOrNeither) {
  LibraryFolder dir;
  Options options;
  // Not the initial 110, so 87 can only come from the file behind the link.
  options.majorVersion = 87;
  LibraryBuilder builder(options);
  ASSERT_TRUE(dir.write(builder));
  storetest::TempDir other;
  fs::create_symlink(dir.path(), other.path() + "/link");
  EXPECT_EQ(WZDatabase::libraryVersionNumberForPath(other.path() + "/link"), 87);

  // The fallback: a folder without the usual version file, but with a Tessaro.tslib inside that
  // holds DataModelVersion.plist.
  fs::create_directories(other.path() + "/old/Tessaro.tslib");
  ASSERT_TRUE(platform::PropertyList::writeFile(Value::dictionary({{"DatabaseVersion", 47}}),
                                                other.path() + "/old/Tessaro.tslib/DataModelVersion.plist",
                                                platform::PropertyList::Format::Xml));
  EXPECT_EQ(WZDatabase::libraryVersionNumberForPath(other.path() + "/old"), 47);
  // This folder holds just "link" and "old". Neither is searched for a version, so the answer is
  // 0, the same as for a missing folder.
  EXPECT_EQ(WZDatabase::libraryVersionNumberForPath(other.path()), 0);
  EXPECT_EQ(WZDatabase::libraryVersionNumberForPath(other.path() + "/missing"), 0);
}

// Versions 1 to 74 are valid, and 0 and 75 are the first ones outside. The number has to be stored
// as a number: the text "3" is refused although 3 is in range.
TEST(WZDatabaseVersion, ProjectFolderVersions) {
  struct Case {
    const char* name;
    Value version;
    bool hidden;
    bool valid;
  } cases[] = {
      {"0", Value(0), false, false},   {"1", Value(1), false, true},       {"74", Value(74), false, true},
      {"75", Value(75), false, false}, {"hidden 3", Value(3), true, true}, {"a text", Value("3"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storetest::TempDir dir;
    // The folder file counts under its hidden name too, as the "hidden 3" case shows.
    std::string file = dir.path() + (c.hidden ? "/.Info.tsfolder" : "/Info.tsfolder");
    ASSERT_TRUE(platform::PropertyList::writeFile(Value::dictionary({{"version", c.version}}), file,
                                                  platform::PropertyList::Format::Xml));
    EXPECT_EQ(WZDatabase::projectAtPathIsValid(dir.path()), c.valid);
  }
  // With no folder file at all the folder is not a project.
  storetest::TempDir empty;
  EXPECT_FALSE(WZDatabase::projectAtPathIsValid(empty.path()));
}

// ----- open and close -------------------------------------------------------------------

TEST(WZDatabaseOpen, ARequiredFileMissingFailsWithNothingOpen) {
  // Library and Properties are the two files an open cannot do without; each is left out in turn
  // while the other files are present.
  for (DbFile missing : {DbFile::Library, DbFile::Properties}) {
    SCOPED_TRACE(libraryfixture::fileName(missing));
    LibraryFolder dir;
    Options options;
    options.files = libraryfixture::kAllFiles;
    options.files.erase(missing);
    LibraryBuilder builder(options);
    ASSERT_TRUE(dir.write(builder));
    auto db = makeRef<WZDatabase>(dir.path());
    EXPECT_FALSE(db->openDatabaseWithOptions(kPlugInOptions));
    EXPECT_FALSE(db->isOpen());
    // Library or Properties may be in place when the other one is missing, so the failure has to
    // drop whatever was opened up to then.
    EXPECT_EQ(db->databaseManager(), nullptr);
    EXPECT_EQ(db->versionEntity(), nullptr);
    // The failed open must not leave a new, empty file where the missing one belongs.
    EXPECT_FALSE(fs::exists(dir.databaseFile(libraryfixture::fileName(missing))));
  }
}

TEST(WZDatabaseOpen, ADamagedLibraryFileFailsWithoutAWrite) {
  LibraryFolder dir;
  LibraryBuilder builder;
  ASSERT_TRUE(dir.write(builder));
  { std::ofstream(dir.databaseFile("Library.tsdb"), std::ios::binary | std::ios::trunc) << "not a database at all"; }
  // Taken after the damage is done, so the comparison at the end covers the open alone.
  auto before = databaseFiles(dir);
  auto db = makeRef<WZDatabase>(dir.path());
  bool opened = db->openDatabaseWithOptions(kPlugInOptions);
  // An open that succeeds against expectation is closed first, so that the checks below do not run
  // on an open database.
  if (opened) db->closeDatabase();
  EXPECT_FALSE(opened);
  EXPECT_FALSE(db->isOpen());
  EXPECT_EQ(databaseFiles(dir), before);
}

TEST(WZDatabaseOpen, OptionalFilesMissing) {
  LibraryFolder dir;
  Options options;
  // Just the required pair; the faces and image proxy files are absent.
  options.files = {DbFile::Library, DbFile::Properties};
  LibraryBuilder builder(options);
  ASSERT_TRUE(dir.write(builder));
  auto db = makeRef<WZDatabase>(dir.path());
  ASSERT_TRUE(db->openDatabaseWithOptions(kPlugInOptions));
  // Without the faces file its manager and both its entities are null. The image proxy side
  // differs: the manager is null, but its two entities exist and can be queried.
  EXPECT_EQ(db->facesDatabaseManager(), nullptr);
  EXPECT_EQ(db->faceNameEntity(), nullptr);
  EXPECT_EQ(db->detectedFaceEntity(), nullptr);
  EXPECT_EQ(db->imageProxyDatabaseManager(), nullptr);
  ASSERT_NE(db->imageProxyStateEntity(), nullptr);
  ASSERT_NE(db->ipImageProxyStateEntity(), nullptr);
  // The query on a table without a file behind it answers that no row exists.
  EXPECT_FALSE(
      JVMB_QUILLA::VxModel::modelExistsFromDatabaseWhere(QZN::WZImageProxyState::staticClass(), db.get(), "modelId>0"));
  // The entities of the library file do not depend on the optional files.
  EXPECT_NE(db->versionEntity(), nullptr);
  EXPECT_NE(db->charIndexEntity(), nullptr);
  db->closeDatabase();
}

TEST(WZDatabaseOpen, AReadOnlyOpenAndCloseWritesNothing) {
  LibraryFolder dir;
  LibraryBuilder builder;
  builder.setAdminProperty("databaseUuid", Value());  // removed: the open makes one in memory
  ASSERT_TRUE(dir.write(builder));
  auto before = databaseFiles(dir);
  {
    // The block ends the database's life before the folder is compared, so writes from its
    // destruction would show as well as those from the close.
    auto db = makeRef<WZDatabase>(dir.path());
    ASSERT_TRUE(db->openDatabaseWithOptions(kPlugInOptions));
    EXPECT_TRUE(db->readOnly());
    // The stored uuid was removed above, so this one was made by the open. The comparison at the
    // end shows that it did not reach the disk.
    EXPECT_FALSE(db->uuid().empty());
    EXPECT_NE(db->facesDatabaseManager(), nullptr);
    EXPECT_NE(db->detectedFaceEntity(), nullptr);
    EXPECT_NE(db->faceNameEntity(), nullptr);
    EXPECT_EQ(db->libraryPath(), dir.path());
    EXPECT_EQ(db->versionsDirectoryPath(), dir.path() + "/Database/Versions");
    EXPECT_EQ(db->mastersDirectoryPath(), dir.path() + "/Masters");
    EXPECT_TRUE(db->openDatabaseWithOptions(0));  // open already: nothing read, still read-only
    EXPECT_TRUE(db->readOnly());
    db->closeDatabase();
  }
  EXPECT_EQ(databaseFiles(dir), before);
}

TEST(WZDatabaseOpen, CloseDropsTheIndexesAndCachesOnce) {
  LibraryFolder dir;
  LibraryBuilder builder;
  ASSERT_TRUE(dir.write(builder));
  auto db = makeRef<WZDatabase>(dir.path());
  ASSERT_TRUE(db->openDatabaseWithOptions(kPlugInOptions));
  // Both exist while the database is open, which makes the nulls below the work of the close.
  EXPECT_NE(db->keywordIndex(), nullptr);
  EXPECT_NE(db->volumeCache(), nullptr);
  db->closeDatabase();
  EXPECT_FALSE(db->isOpen());
  EXPECT_EQ(db->keywordIndex(), nullptr);
  EXPECT_EQ(db->ratingIndex(), nullptr);
  EXPECT_EQ(db->volumeCache(), nullptr);
  EXPECT_EQ(db->versionEntity(), nullptr);
  EXPECT_NE(db->versionIdsForMasterId(), nullptr);  // lasts until the database goes
  // A second close finds the database closed already and changes nothing.
  db->closeDatabase();
  EXPECT_FALSE(db->isOpen());
}

// In an older library the list of trashed versions comes from an admin property. When the property
// is missing or its bytes cannot be decoded, the caller gets an empty list and not null.
TEST(WZDatabaseOpen, VersionIdsInTrashBelowTheRowIdIndexesReadTheAdminBlob) {
  struct Case {
    const char* name;
    std::optional<platform::Bytes> blob;  // nullopt: the derived blob is removed
  } cases[] = {{"missing", std::nullopt}, {"undecodable", platform::Bytes{0x07, 0xff, 0xff}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryFolder dir;
    Options options;
    // 91 is below the 93 with which the version table has its row-id indexes, so the admin
    // property is what gets read.
    options.minorVersion = 91;
    LibraryBuilder builder(options);
    // An empty Value takes the property out of the library; the other case stores three bytes that
    // do not decode.
    builder.setAdminProperty("versionIdsInTrash", c.blob ? Value::data(*c.blob) : Value());
    ASSERT_TRUE(dir.write(builder));
    auto db = makeRef<WZDatabase>(dir.path());
    ASSERT_TRUE(db->openDatabaseWithOptions(kPlugInOptions));
    Ref<JVMB_QUILLA::VxRidList> trash = db->versionIdsInTrash();
    ASSERT_NE(trash, nullptr);
    EXPECT_TRUE(trash->isEmpty());
    db->closeDatabase();
  }
}

// ----- the rating-index seam ------------------------------------------------------------

class FakeRatingIndex : public QZN::WZRatingIndexAccess {
 public:
  // Atomic, so the counts hold whichever thread makes the calls.
  std::atomic<int> loads{0}, saves{0};
  void loadIndexes() override { ++loads; }
  void saveIndexes() override { ++saves; }
  // The fake has no lists to give; null from all three getters is enough for a test that counts
  // loads and saves.
  Ref<JVMB_QUILLA::VxRidList> indexForRatingOrMore(int64_t) override { return nullptr; }
  Ref<JVMB_QUILLA::VxRidList> allVersionIds() override { return nullptr; }
  Ref<JVMB_QUILLA::VxRidList> blankMasterVersionIds() override { return nullptr; }
};

TEST(WZDatabaseOpen, TheRatingIndexLoadsAtOpenAndAWritableCloseSavesNoLists) {
  // The test keeps its own Ref so that the counts can be read after the database is gone.
  Ref<FakeRatingIndex> fake = makeRef<FakeRatingIndex>();
  // Has to be in place before the database opens, as that is when the index is loaded. The factory
  // returns this same object for whichever database asks.
  QZN::WZRatingIndexAccess::setFactory([fake](WZDatabase*) { return fake; });
  LibraryFolder dir;
  LibraryBuilder builder;
  ASSERT_TRUE(dir.write(builder));
  {
    auto db = makeRef<WZDatabase>(dir.path());
    // Options 0 open the library for writing, unlike kPlugInOptions. A read-only close could not
    // show that the lists stay unsaved by choice.
    ASSERT_TRUE(db->openDatabaseWithOptions(0));
    EXPECT_FALSE(db->readOnly());
    EXPECT_EQ(db->ratingIndex(), fake);
    db->closeDatabase();
  }
  // The factory serves the whole process; left in place, it would hand the fake to the databases
  // of later tests.
  QZN::WZRatingIndexAccess::setFactory(nullptr);
  EXPECT_EQ(fake->loads.load(), 1);
  EXPECT_EQ(fake->saves.load(), 0);
  // With no factory a new database has no rating index, which also shows that the reset took
  // effect.
  EXPECT_EQ(makeRef<WZDatabase>(dir.path())->ratingIndex(), nullptr);
}

// Runs in a child process, so that whatever initialize() sets up for the process does not reach
// the other tests.
TEST(WZDatabaseDeathTest, TheNoDatabasePlaceholderIsALibraryDatabaseAfterInitialize) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // refCast gives null when the placeholder is of another type, and the child then exits with 1.
  EXPECT_EXIT(
      {
        WZDatabase::initialize();
        std::exit(platform::refCast<WZDatabase>(JVMB_QUILLA::VxDatabase::noDatabase()) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// ----- keyword index --------------------------------------------------------------------

TEST(WZKeywordIndex, FindsANameUnderItsParent) {
  LibraryFolder dir;
  LibraryBuilder builder;
  // Three records share the name Paris: two without a parent and one under France. The name alone
  // does not identify a keyword; the parent has to match too.
  int64_t root1 = builder.addRow("WZKeyword", {{"uuid", builder.makeUuid()}, {"name", "Paris"}});
  builder.addRow("WZKeyword", {{"uuid", builder.makeUuid()}, {"name", "Paris"}});
  int64_t france = builder.addRow("WZKeyword", {{"uuid", builder.makeUuid()}, {"name", "France"}});
  int64_t child = builder.addRow("WZKeyword", {{"uuid", builder.makeUuid()}, {"name", "Paris"}, {"parentId", france}});
  ASSERT_TRUE(dir.write(builder));
  auto db = makeRef<WZDatabase>(dir.path());
  ASSERT_TRUE(db->openDatabaseWithOptions(kPlugInOptions));
  Ref<QZN::WZKeywordIndex> index = db->keywordIndex();
  // Opening the database does not build the index; the first lookup does.
  EXPECT_FALSE(index->hasIndexLoaded());

  // Two records fit this lookup, so the test checks that the parent is empty and not which of the
  // two came back.
  Ref<QZN::WZKeyword> root = index->keywordIndexedByNameWithParentId("Paris", Value());
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->parentId().isNilOrNull());
  Ref<QZN::WZKeyword> under = index->keywordIndexedByNameWithParentId("Paris", Value(france));
  ASSERT_NE(under, nullptr);
  EXPECT_EQ(under->modelId(), child);
  // A parent that exists but has no child of that name gives null; the search does not fall back
  // to a Paris elsewhere.
  EXPECT_EQ(index->keywordIndexedByNameWithParentId("Paris", Value(root1)), nullptr);
  EXPECT_EQ(index->keywordIndexedByNameWithParentId("Lyon", Value()), nullptr);

  // A snapshot stays as it was; removing a name's last record removes the name.
  std::optional<JVMB_QUILLA::VxModelSet> snapshot = index->keywordsIndexedByName("Paris");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->size(), 3u);
  // Takes out one of the three records. The set handed out earlier keeps 3, while a new request
  // sees the 2 root records.
  index->removeKeywordFromByNameIndexForName(under, "Paris");
  EXPECT_EQ(snapshot->size(), 3u);
  EXPECT_EQ(index->keywordsIndexedByName("Paris")->size(), 2u);
  Ref<QZN::WZKeyword> franceRecord = index->keywordIndexedByNameWithParentId("France", Value());
  ASSERT_NE(franceRecord, nullptr);
  index->removeKeywordFromByNameIndexForName(franceRecord, "France");
  // The name's only record is gone, so the result is no set at all, not an empty one.
  EXPECT_FALSE(index->keywordsIndexedByName("France"));

  // Dropped, it is built again from the table on the next lookup.
  index->dropByNameIndex();
  EXPECT_FALSE(index->hasIndexLoaded());
  // France was removed from the index but not from the table, so the rebuilt index has it again.
  EXPECT_NE(index->keywordIndexedByNameWithParentId("France", Value()), nullptr);
  EXPECT_TRUE(index->hasIndexLoaded());
  db->closeDatabase();
}

// ----- volume cache ---------------------------------------------------------------------

TEST(WZVolumeCache, SetsAreFetchedOnceUntilCleared) {
  LibraryFolder dir;
  LibraryBuilder builder;
  // One volume, and it is online: the offline set is empty and the online set has one member.
  builder.addRow("WZVolume", {{"uuid", builder.makeUuid()}, {"name", "Disk"}, {"isOffline", false}});
  ASSERT_TRUE(dir.write(builder));
  auto db = makeRef<WZDatabase>(dir.path());
  ASSERT_TRUE(db->openDatabaseWithOptions(kPlugInOptions));
  Ref<QZN::WZVolumeCache> cache = db->volumeCache();

  EXPECT_FALSE(cache->volumesOffline(true));  // nothing fetched: nil the first time
  // The second request gives the set that the first one stored. It is present but empty, which a
  // caller must tell apart from nil.
  std::optional<JVMB_QUILLA::VxModelSet> again = cache->volumesOffline(true);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
  ASSERT_TRUE(cache->volumesOffline(false));
  EXPECT_EQ(cache->volumesOffline(false)->size(), 1u);
  // Drops the stored sets, so the next request behaves like the first one and gives nil again.
  cache->clearOnlineOfflineCache();
  EXPECT_FALSE(cache->volumesOffline(true));  // read again

  cache->setVolumePathForUuid("/mnt/disk", "u1");
  EXPECT_EQ(cache->volumePathForUuid("u1"), "/mnt/disk");
  // An empty uuid is no key: the path is not stored.
  cache->setVolumePathForUuid("/mnt/other", "");
  EXPECT_FALSE(cache->volumePathForUuid(""));
  // Setting no path removes the entry.
  cache->setVolumePathForUuid(std::nullopt, "u1");
  EXPECT_FALSE(cache->volumePathForUuid("u1"));
  db->closeDatabase();
}

}  // namespace

namespace {

// ----- thumbnail groups -----------------------------------------------------------------

TEST(WZThumbnailGroup, EqualUuidsAreEqualAndTwoThreadsGetOneObject) {
  // Two separate objects are equal when both the database uuid and the group match, and equal
  // objects must share a hash. The same group in another database is a different one.
  auto a = makeRef<QZN::WZThumbnailGroup>("db", "g");
  auto b = makeRef<QZN::WZThumbnailGroup>("db", "g");
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(makeRef<QZN::WZThumbnailGroup>("other", "g").get()));

  LibraryFolder dir;
  LibraryBuilder builder;
  ASSERT_TRUE(dir.write(builder));
  auto db = makeRef<WZDatabase>(dir.path());
  ASSERT_TRUE(db->openDatabaseWithOptions(kPlugInOptions));
  // An empty group name has no object.
  EXPECT_EQ(db->thumbnailGroupObjectForGroup(""), nullptr);
  // Both threads must arrive before either goes on, so that their first requests for "g1" overlap
  // as closely as possible.
  std::latch start(2);
  Ref<QZN::WZThumbnailGroup> first, second;
  std::thread t1([&] {
    start.arrive_and_wait();
    first = db->thumbnailGroupObjectForGroup("g1");
  });
  std::thread t2([&] {
    start.arrive_and_wait();
    second = db->thumbnailGroupObjectForGroup("g1");
  });
  // Each thread writes its own Ref; the joins make both results readable here without a lock.
  t1.join();
  t2.join();
  ASSERT_NE(first, nullptr);
  // Compares identity and not just equal uuids: the thread that comes second must get the object
  // the first one made.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->databaseUuid(), db->uuid());
  db->closeDatabase();
}

}  // namespace

namespace {

TEST(WZDatabaseOpen, VersionIdsInTrashFromTheRowIdIndexAreACopy) {
  LibraryFolder dir;
  LibraryBuilder builder;  // minor version 93: the version table has its row-id indexes
  // One version in the trash and one outside it, so the list must hold exactly the first one's row
  // id.
  int64_t trashed = builder.addRow("WZVersion", {{"uuid", builder.makeUuid()}, {"isInTrash", true}});
  builder.addRow("WZVersion", {{"uuid", builder.makeUuid()}, {"isInTrash", false}});
  ASSERT_TRUE(dir.write(builder));
  auto db = makeRef<WZDatabase>(dir.path());
  ASSERT_TRUE(db->openDatabaseWithOptions(kPlugInOptions));
  Ref<JVMB_QUILLA::VxRidList> trash = db->versionIdsInTrash();
  ASSERT_NE(trash, nullptr);
  EXPECT_EQ(trash->count(), 1u);
  EXPECT_TRUE(trash->isSet(static_cast<uint64_t>(trashed)));
  // Changes the returned list by setting the next row id. The following request still counts 1, so
  // callers may alter their list without touching the index.
  trash->setRid(static_cast<uint64_t>(trashed) + 1);
  EXPECT_EQ(db->versionIdsInTrash()->count(), 1u);
  EXPECT_TRUE(db->hasTrash());
  db->closeDatabase();
}

}  // namespace
