// Masters: where the file lies, the alias blob, the versions relation and its prefetch, the
// flush rule; import groups: folders, paths, lookups and the dates of stored names.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/database/FileAlias.h"
#include "library/database/WZDatabase.h"
#include "library/database/WZVolume.h"
#include "library/model/WZImportGroup.h"
#include "library/model/WZMaster.h"
#include "library/model/WZVersion.h"
#include "platform/Calendar.h"
#include "platform/KeyedArchiver.h"
#include "platform/ScopedEnv.h"
#include "platform/StringsTableTestSupport.h"
#include "platform/TimeZone.h"
#include "store/DatabaseTestSupport.h"
#include "store/VxRelationshipCache.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

using JVMB_QUILLA::VxModelSet;
using libraryfixture::LibraryBuilder;
using librarytest::LibraryFolder;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using QZN::WZDatabase;
using QZN::WZImportGroup;
using QZN::WZMaster;
using QZN::WZVersion;

constexpr JVMB_QUILLA::VxDatabaseOptions kReadOnly = 0x30;

Value text(const char* s) { return Value(std::string(s)); }

// A library written by the builder and opened read-only; records by uuid.
class MasterTest : public ::testing::Test {
 protected:
  // Writes the builder's rows to dir_ and opens the result, returning null if either step fails,
  // so callers wrap it in ASSERT_TRUE. db_ is assigned before the open is tried, so TearDown also
  // closes a database whose open failed. Add rows first, because the file is written here from
  // what the builder holds at that moment.
  Ref<WZDatabase> open(LibraryBuilder& builder) {
    if (!dir_.write(builder)) return nullptr;
    db_ = makeRef<WZDatabase>(dir_.path());
    if (!db_->openDatabaseWithOptions(kReadOnly)) return nullptr;
    return db_;
  }
  // Runs before the members are destroyed, so the database is closed while its folder and the
  // event log still exist. db_ is null when the library could not be written or the test never
  // called open().
  void TearDown() override {
    if (db_) db_->closeDatabase();
  }
  template <class T>
  Ref<T> record(const std::string& uuid) {
    return platform::refCast<T>(
        JVMB_QUILLA::VxUuidModel::modelForUuidFromDatabase(T::staticClass(), Value(uuid), db_.get()));
  }

  dbtest::EventLog log_;  // before the database it traces
  LibraryFolder dir_;
  Ref<WZDatabase> db_;
};

TEST_F(MasterTest, FilePathsOfManagedAndReferencedMasters) {
  LibraryBuilder b;
  std::string offline = b.makeUuid(), online = b.makeUuid(), mounted = b.makeUuid();
  b.addRow("WZVolume", {{"uuid", offline}, {"name", "Off"}, {"isOffline", true}});
  b.addRow("WZVolume", {{"uuid", online}, {"name", "On"}, {"isOffline", false}});
  b.addRow("WZVolume", {{"uuid", mounted}, {"name", "Mounted"}, {"isOffline", false}});
  // One row per case. A path of nullopt means masterFilePath() must return nil, and isAvailable()
  // must agree with that. Being offline is a separate answer: the absolute referenced master sits
  // on an offline volume, yet it has a path and counts as available.
  struct Case {
    const char* what;
    Value imagePath;
    bool reference;
    std::string volume;
    std::optional<std::string> path;  // below the library folder when relative
    bool offline;
  } cases[] = {
      {"absolute managed", text("/abs/a.jpg"), false, "", "/abs/a.jpg", false},
      {"absolute referenced", text("/abs/b.jpg"), true, offline, "/abs/b.jpg", true},
      {"managed", text("2009/01/02/a.jpg"), false, "", "Masters/2009/01/02/a.jpg", false},
      {"empty", text(""), false, "", std::nullopt, false},
      {"NULL", Value(), false, "", std::nullopt, false},
      {"offline volume", text("x/a.jpg"), true, offline, std::nullopt, true},
      {"online volume without a path", text("x/a.jpg"), true, online, std::nullopt, false},
      {"no volume record", text("x/a.jpg"), true, "missing", std::nullopt, true},
      {"mounted volume", text("x/a.jpg"), true, mounted, "/media/Mounted/x/a.jpg", false},
  };
  std::vector<std::string> uuids;
  for (const Case& c : cases) {
    uuids.push_back(b.makeUuid());
    libraryfixture::Row row{{"uuid", uuids.back()}, {"imagePath", c.imagePath}, {"fileIsReference", c.reference}};
    // An empty volume leaves the column out of the row altogether. The value "missing" is written,
    // but no WZVolume row carries it, and such a master is expected to count as offline.
    if (!c.volume.empty()) row.push_back({"fileVolumeUuid", c.volume});
    b.addRow("WZMaster", row);
  }
  ASSERT_TRUE(open(b));
  // The mount point is set on the volume record at run time and is not part of the rows. It has to
  // outlive this temporary reference, because the mounted case below builds
  // "/media/Mounted/x/a.jpg" from it. The online volume gets no path, so its master has none
  // either, although it is not offline.
  record<QZN::WZVolume>(mounted)->setPath(text("/media/Mounted"));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    Ref<WZMaster> m = record<WZMaster>(uuids[i]);
    ASSERT_TRUE(m);
    Value path = m->masterFilePath();
    if (!c.path) {
      EXPECT_TRUE(path.isNil()) << path.description();
    } else {
      // Relative expectations are completed with the library folder, so "Masters/2009/01/02/a.jpg"
      // is compared as dir_.path() + "/Masters/2009/01/02/a.jpg". Reading front() is fine because
      // a path given in the table is not empty.
      EXPECT_EQ(path.stringValue(), c.path->front() == '/' ? *c.path : dir_.path() + "/" + *c.path);
    }
    EXPECT_EQ(m->isOffline(), c.offline);
    EXPECT_EQ(m->isAvailable(), c.path.has_value());
  }
}

// A library with one import group of 2009/01/02 12:34:56 and masters in it.
class ImportedMastersTest : public MasterTest {
 protected:
  // Only fills the builder; each test adds its masters and then calls open(b_). The date columns
  // are strings with leading zeros, and together they give the folder name: "2009", "01", "02" and
  // "123456" become "20090102-123456".
  void SetUp() override {
    group_ = b_.makeUuid();
    b_.addRow("WZImportGroup", {{"uuid", group_},
                                {"importYear", "2009"},
                                {"importMonth", "01"},
                                {"importDay", "02"},
                                {"importTime", "123456"},
                                {"name", "2009-01-02 @ 12:34:56 PM"}});
  }
  // Puts the caller's columns after the three fixed ones and returns the new uuid, which record()
  // takes once the library is open.
  std::string addMaster(const libraryfixture::Row& more) {
    std::string uuid = b_.makeUuid();
    libraryfixture::Row row{{"uuid", uuid}, {"importGroupUuid", group_}, {"fileName", "a.jpg"}};
    row.insert(row.end(), more.begin(), more.end());
    b_.addRow("WZMaster", row);
    return uuid;
  }

  LibraryBuilder b_;
  std::string group_;
};

TEST_F(ImportedMastersTest, ManagedFoldersStayInsideTheImportGroupsFolder) {
  std::string inside = addMaster({{"imagePath", "2009/01/02/20090102-123456/a.jpg"}});
  std::string outside = addMaster({{"imagePath", "/elsewhere/deep/down/a.jpg"}});
  ASSERT_TRUE(open(b_));
  Ref<WZImportGroup> group = record<WZImportGroup>(group_);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->folderName(), "20090102-123456");
  EXPECT_EQ(group->relativePath(), "2009/01/02/20090102-123456");
  std::string masters = db_->mastersDirectoryPath();
  EXPECT_EQ(group->mastersPath(), masters + "/2009/01/02/20090102-123456");

  Ref<WZMaster> m = record<WZMaster>(inside);
  EXPECT_EQ(m->importGroupName().stringValue(), "2009-01-02 @ 12:34:56 PM");
  // An empty prefix adds no folder of its own, so the file lies directly in the group's folder. A
  // prefix of "p" becomes one more folder between the group's folder and the file name. The first
  // call gives an absolute path, the second one relative to the masters folder.
  EXPECT_EQ(m->managedImagePathWithPathPrefix("").stringValue(), *group->mastersPath() + "/a.jpg");
  EXPECT_EQ(m->relativeManagedImagePathWithPathPrefix("p").stringValue(), group->relativePath() + "/p/a.jpg");
  std::set<std::string> folders = m->allManagedMasterDirectoryPaths();
  EXPECT_TRUE(folders.empty()) << "the file lies in the group's folder itself";
  std::string deeper = addMaster({});
  (void)deeper;
  // The folders "deep" and "down" are not reported, since the file does not lie under the group's
  // folder. An imported master may therefore have no managed folders for two reasons: it lies
  // directly in the group's folder, or elsewhere.
  EXPECT_TRUE(record<WZMaster>(outside)->allManagedMasterDirectoryPaths().empty());
  EXPECT_EQ(m->libraryRelativeFilePath().stringValue(), "Masters/2009/01/02/20090102-123456/a.jpg");
  EXPECT_EQ(m->extension(), "JPG");
}

TEST_F(ImportedMastersTest, FoldersBetweenTheFileAndTheGroupsFolder) {
  std::string nested = addMaster({{"imagePath", "2009/01/02/20090102-123456/Y/M/D/F/a.jpg"}});
  ASSERT_TRUE(open(b_));
  std::string base = db_->mastersDirectoryPath() + "/2009/01/02/20090102-123456";
  // Four folders lie strictly between the group's folder and the file, and each is listed with its
  // full path. Neither the group's folder itself nor the file is part of the result.
  EXPECT_EQ(record<WZMaster>(nested)->allManagedMasterDirectoryPaths(),
            (std::set<std::string>{base + "/Y", base + "/Y/M", base + "/Y/M/D", base + "/Y/M/D/F"}));
}

TEST_F(ImportedMastersTest, ImportGroupPathsForPrefixes) {
  ASSERT_TRUE(open(b_));
  Ref<WZImportGroup> group = record<WZImportGroup>(group_);
  // For each prefix in turn the paths run from the deepest folder up to the year, four levels in
  // all. The prefix itself is not listed, so code working through the result does not reach the
  // root folder.
  std::vector<std::string> paths = group->allImportGroupPathsForPathPrefixes({"/P", "/Q"});
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/P/2009/01/02/20090102-123456", "/P/2009/01/02", "/P/2009/01", "/P/2009",
                                      "/Q/2009/01/02/20090102-123456", "/Q/2009/01/02", "/Q/2009/01", "/Q/2009"}));
  std::vector<std::string> all = group->allImportGroupPaths();
  // Three root folders times four levels make 12 paths. The blocks start at 0, 4 and 8, for
  // versions, previews and masters in that order.
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all[0], db_->versionsDirectoryPath() + "/2009/01/02/20090102-123456");
  EXPECT_EQ(all[4], db_->previewsDirectoryPath() + "/2009/01/02/20090102-123456");
  EXPECT_EQ(all[8], db_->mastersDirectoryPath() + "/2009/01/02/20090102-123456");
}

TEST_F(ImportedMastersTest, ImportGroupsByNameAndByFolderName) {
  ASSERT_TRUE(open(b_));
  ScopedEnv tz("TZ", "Europe/Paris");
  // The symbols are shared state that outlasts the test, so the previous ones are kept and put
  // back at the end. Fixing AM and PM makes the stored name "12:34:56 PM" independent of the
  // machine's language.
  std::optional<platform::DateSymbols> previous =
      platform::Calendar::setUserSymbols(platform::DateSymbols{{}, {}, {"AM", "PM"}});
  Ref<WZImportGroup> group = record<WZImportGroup>(group_);
  EXPECT_EQ(WZImportGroup::importGroupForGroupNameFromDatabase(text("2009-01-02 @ 12:34:56 PM"), db_.get()), group);
  EXPECT_FALSE(WZImportGroup::importGroupForGroupNameFromDatabase(Value(), db_.get()));
  Value names = WZImportGroup::allImportGroupNamesFromDatabase(db_.get());
  ASSERT_TRUE(names.setIf() || names.arrayIf());

  // A project of this database stands for its database.
  auto project = librarytest::cachedRecord<QZN::WZFolder>(*db_, 900, "project");
  ASSERT_TRUE(project);
  // The form stored names have, as the English table gives it.
  ScopedStringsTables tables;
  ScopedStringsTables::write(tables.pluginRoot(), "en", "\"importSessionFormat\" = \"%Y-%m-%d @ %I:%M:%S %p\";");
  EXPECT_EQ(WZImportGroup::importGroupForFolderNameProject(text("20090102-123456"), project.get()), group);
  // A full folder name has 15 characters: eight digits, a dash and six digits. One character too
  // few, letters among the digits, or nil all give no group.
  EXPECT_FALSE(WZImportGroup::importGroupForFolderNameProject(text("20090102-12345"), project.get()));  // 14
  EXPECT_FALSE(WZImportGroup::importGroupForFolderNameProject(text("20090102-1234xx"), project.get()));
  EXPECT_FALSE(WZImportGroup::importGroupForFolderNameProject(Value(), project.get()));
  platform::Calendar::setUserSymbols(previous);
}

TEST(WZImportGroup, NamesAndTheirDates) {
  struct Upgrade {
    const char* name;
    const char* upgraded;
  } upgrades[] = {{"Foo - bar", "Foo"}, {"Foo", "Foo"}, {" -x", ""}, {"a -b -c", "a"}};
  // The name is cut at the first " -", together with what follows. "a -b -c" therefore gives "a"
  // and not "a -b", and " -x" leaves an empty name. A name without that pair comes back unchanged.
  for (const Upgrade& u : upgrades) EXPECT_EQ(WZImportGroup::upgradeImportGroupName(u.name), u.upgraded) << u.name;

  ScopedEnv tz("TZ", "UTC");
  std::optional<platform::DateSymbols> previous =
      platform::Calendar::setUserSymbols(platform::DateSymbols{{}, {}, {"AM", "PM"}});
  platform::Calendar utc(platform::TimeZone::named("UTC"));
  // Both accepted forms must give this same instant: 01:04:05 PM is hour 13, and "02.01.2009" is
  // read day first, as 2 January. TZ is set to UTC so that the parsed names and this calendar
  // agree on the zone.
  std::optional<platform::Date> pm = utc.dateFromComponents({2009, 1, 2, 13, 4, 5});
  EXPECT_EQ(WZImportGroup::calendarDateFromImportGroupName("2009-01-02 @ 01:04:05 PM"), pm);
  EXPECT_EQ(WZImportGroup::calendarDateFromImportGroupName("02.01.2009, um 01:04:05 PM"), pm);
  EXPECT_FALSE(WZImportGroup::calendarDateFromImportGroupName("2009-01-02 01:04:05 PM"));  // neither form
  // The whole name has to match. A correct date followed by more text is refused, not read as far
  // as it goes.
  EXPECT_FALSE(WZImportGroup::calendarDateFromImportGroupName("2009-01-02 @ 01:04:05 PM and more"));
  platform::Calendar::setUserSymbols(previous);
}

TEST_F(MasterTest, FileAliasFromTheBlob) {
  // Registered before anything is archived, because the blob made below contains a FileAlias and
  // the masters later decode it by its class.
  QZN::FileAlias::registerArchiving();
  auto alias = makeRef<QZN::FileAlias>(platform::Bytes{1, 2, 3});
  std::optional<platform::Bytes> valid = platform::KeyedArchiver::archivedDataWithRootObject(Value(alias));
  ASSERT_TRUE(valid);
  // A well-formed archive whose root is an array instead of an alias. It separates the check of
  // the root's type from the handling of bytes that are no archive at all.
  std::optional<platform::Bytes> other =
      platform::KeyedArchiver::archivedDataWithRootObject(Value::array({text("not an alias")}));
  ASSERT_TRUE(other);
  LibraryBuilder b;
  struct Case {
    const char* what;
    Value blob;
    bool reference;
    bool alias;
    bool loaded;  // fileAliasDataIsLoaded once read
  } cases[] = {
      {"valid", Value::data(*valid), true, true, true},
      {"another root", Value::data(*other), true, false, true},
      {"garbage", Value::data(platform::Bytes{'x', 'y'}), true, false, true},
      {"empty", Value::data(platform::Bytes{}), true, false, true},
      {"NULL, referenced", Value(), true, false, true},
      {"NULL, managed", Value(), false, false, false},
  };
  std::vector<std::string> uuids;
  for (const Case& c : cases) {
    uuids.push_back(b.makeUuid());
    b.addRow("WZMaster", {{"uuid", uuids.back()}, {"fileAliasData", c.blob}, {"fileIsReference", c.reference}});
  }
  ASSERT_TRUE(open(b));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    Ref<WZMaster> m = record<WZMaster>(uuids[i]);
    ASSERT_TRUE(m);
    // Fetching the record alone must not load the blob; the call to fileAlias() below does. After
    // that call the data counts as loaded even when it was garbage, empty or NULL on a referenced
    // master. Only the managed master with NULL stays unloaded.
    EXPECT_FALSE(m->fileAliasDataIsLoaded());
    Ref<QZN::FileAlias> found = m->fileAlias();
    EXPECT_EQ(found != nullptr, cases[i].alias);
    if (found) {
      EXPECT_EQ(found->aliasRecord(), alias->aliasRecord());
    }
    EXPECT_EQ(m->fileAliasDataIsLoaded(), cases[i].loaded);
  }
}

// Masters with versions at a schema before and after the versions' "masterId".
class VersionsTest : public MasterTest, public ::testing::WithParamInterface<int64_t> {
 protected:
  // Master 1 has versions 2 and 1 and 1 (and an original and a trashed one), master 2 none.
  void build(LibraryBuilder& b) {
    // addRow returns the row's id, which serves as "masterId" here and is compared with modelId()
    // in the tests. The uuids are kept because record() looks masters up by them.
    m1_ = b.makeUuid();
    m2_ = b.makeUuid();
    int64_t id1 = b.addRow("WZMaster", {{"uuid", m1_}});
    b.addRow("WZMaster", {{"uuid", m2_}});
    auto version = [&](int64_t number, bool original, bool trash) {
      libraryfixture::Row row{
          {"masterUuid", m1_}, {"versionNumber", number}, {"isOriginal", original}, {"isInTrash", trash}};
      // The column is written only from minor version 90 on. Below that, a version is tied to its
      // master by "masterUuid" alone, so both ways of finding versions get tested with the same
      // data.
      if (GetParam() >= 90) row.push_back({"masterId", id1});
      return b.addRow("WZVersion", row);
    };
    v2_ = version(2, false, false);
    v1a_ = version(1, false, false);
    v1b_ = version(1, false, false);
    version(0, true, false);
    version(7, false, true);
  }
  std::string m1_, m2_;
  int64_t v2_ = 0, v1a_ = 0, v1b_ = 0;
};

TEST_P(VersionsTest, VersionsAreCachedAndPrefetchedAlike) {
  LibraryBuilder b(libraryfixture::Options{.minorVersion = GetParam()});
  build(b);
  ASSERT_TRUE(open(b));
  Ref<WZMaster> m1 = record<WZMaster>(m1_), m2 = record<WZMaster>(m2_);
  ASSERT_TRUE(m1 && m2);
  auto cache = db_->versionIdsForMasterId();
  // Fills the cache, which is keyed by the master's model id. Master 2 gets an entry as well,
  // holding an empty set: having an entry with no ids means "has none", while having no entry
  // means "not asked yet".
  WZMaster::prefetchRelationshipsForObjects(Value::set({text("versions")}), VxModelSet{m1, m2});
  ASSERT_TRUE(cache->hasCacheForKey(Value(m1->modelId())));
  ASSERT_TRUE(cache->hasCacheForKey(Value(m2->modelId())));
  EXPECT_EQ(cache->foreignKeysForKey(Value(m1->modelId()))->count(), 3u);
  EXPECT_EQ(cache->foreignKeysForKey(Value(m2->modelId()))->count(), 0u);  // known empty

  dbtest::EventLog& log = log_;
  // Tracing starts after the prefetch, so the log holds only what the calls below cause. The
  // version records themselves may still be read, which is why the loop looks for "masterUuid" and
  // does not demand an empty log.
  log.trace(db_->databaseManagerForName("Library.tsdb").get(), "Library");
  EXPECT_TRUE(m2->versions().empty());
  EXPECT_EQ(m1->versions().size(), 3u);
  for (const std::string& e : log.events()) EXPECT_EQ(e.find("masterUuid"), std::string::npos) << e;

  Ref<WZVersion> oldest = m1->oldestVersion();
  ASSERT_TRUE(oldest);
  // Two versions share the number 1, and the lower model id decides between them. The original has
  // number 0 but is not chosen, as it is not among versions().
  EXPECT_EQ(oldest->modelId(), static_cast<uint64_t>(std::min(v1a_, v1b_)));
  EXPECT_EQ(m1->versionCounter(), Value(8));  // the trashed one counts too
  // The counter is one above the highest number found: 7 + 1 = 8 for master 1, and 1 for a master
  // without versions. allVersions() then counts the original and the trashed one too, 3 + 1 + 1 =
  // 5.
  EXPECT_EQ(m2->versionCounter(), Value(1));
  EXPECT_EQ(m1->allVersions()->size(), 5u);
  EXPECT_TRUE(m2->anyVersion() == nullptr);
}

TEST_P(VersionsTest, AMasterWithoutVersionsIsAskedOnce) {
  LibraryBuilder b(libraryfixture::Options{.minorVersion = GetParam()});
  build(b);
  ASSERT_TRUE(open(b));
  Ref<WZMaster> m2 = record<WZMaster>(m2_);
  dbtest::EventLog& log = log_;
  log.trace(db_->databaseManagerForName("Library.tsdb").get(), "Library");
  EXPECT_TRUE(m2->versions().empty());
  // The first call has to reach the database, so the log grows. The second must leave its size
  // unchanged, which shows that an empty answer is remembered like a filled one.
  size_t first = log.events().size();
  EXPECT_GT(first, 0u);
  EXPECT_TRUE(m2->versions().empty());
  EXPECT_EQ(log.events().size(), first) << "asked again";
}

// 89 lies below the limit of 90 in build() and 92 above it, so each test runs once without and
// once with "masterId".
INSTANTIATE_TEST_SUITE_P(Schemas, VersionsTest, ::testing::Values(89, 92));

TEST_F(MasterTest, APrefetchWithoutAnyVersionKnowsEveryMasterEmpty) {
  LibraryBuilder b;
  std::string uuid = b.makeUuid();
  b.addRow("WZMaster", {{"uuid", uuid}});
  ASSERT_TRUE(open(b));
  Ref<WZMaster> m = record<WZMaster>(uuid);
  ASSERT_TRUE(m);
  // With no versions in the table the query returns no rows to sort by master, and the master must
  // still get its empty set. The relation names are passed as an array here and as a set
  // elsewhere; both must work.
  WZMaster::prefetchRelationshipsForObjects(Value::array({text("versions")}), VxModelSet{m});
  Ref<JVMB_QUILLA::VxForeignKeySet> ids = db_->versionIdsForMasterId()->foreignKeysForKey(Value(m->modelId()));
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->count(), 0u);
}

TEST_F(MasterTest, AFailingPrefetchCachesNothing) {
  LibraryBuilder b(libraryfixture::Options{.minorVersion = 89});
  std::string uuid = b.makeUuid();
  b.addRow("WZMaster", {{"uuid", uuid}});
  ASSERT_TRUE(open(b));
  Ref<WZMaster> m = record<WZMaster>(uuid);
  ASSERT_TRUE(m);
  // A schema that claims the versions' "masterId", which this file lacks: the query fails.
  db_->setSchemaMinorVersion(93);
  WZMaster::prefetchRelationshipsForObjects(Value::set({text("versions")}), VxModelSet{m});
  // A failed query says nothing about the versions. If it left an empty set behind, versions()
  // would take the master for one that has none.
  EXPECT_FALSE(db_->versionIdsForMasterId()->hasCacheForKey(Value(m->modelId())));
  db_->setSchemaMinorVersion(89);
}

TEST(WZMaster, OldestVersionAmongEqualsIsTheLowestModelId) {
  LibraryFolder dir;
  LibraryBuilder b;
  ASSERT_TRUE(dir.write(b));
  auto db = makeRef<WZDatabase>(dir.path());
  ASSERT_TRUE(db->openDatabaseWithOptions(kReadOnly));
  // Pairs of model id and version number. 30 drops out with number 2; 20 and 10 tie at number 1,
  // and the lower id, 10, wins. The numbers are set on cached records, so no rows are needed.
  std::vector<std::pair<uint64_t, int64_t>> numbered = {{30, 2}, {20, 1}, {10, 1}};
  VxModelSet versions;
  for (auto [id, number] : numbered) {
    auto v = librarytest::cachedRecord<WZVersion>(*db, id, "v" + std::to_string(id));
    v->cacheVersionNumber(number);
    versions.insert(v);
  }
  Ref<WZVersion> oldest = WZMaster::oldestVersionFromVersions(versions);
  ASSERT_TRUE(oldest);
  EXPECT_EQ(oldest->modelId(), 10u);
  EXPECT_FALSE(WZMaster::oldestVersionFromVersions(VxModelSet{}));
  db->closeDatabase();
}

TEST(WZMaster, FlushKeepsAMasterSomeoneHolds) {
  LibraryFolder dir;
  LibraryBuilder b;
  ASSERT_TRUE(dir.write(b));
  auto db = makeRef<WZDatabase>(dir.path());
  ASSERT_TRUE(db->openDatabaseWithOptions(kReadOnly));
  auto entity = db->entityForClass(WZMaster::staticClass());
  ASSERT_TRUE(entity);
  {
    // Three references exist in this block: the cache's, held and pass. That is one more than
    // flushing allows, so flushModel() refuses and the record stays cached.
    Ref<WZMaster> held = librarytest::cachedRecord<WZMaster>(*db, 5, "held");
    Ref<JVMB_QUILLA::VxModel> pass = entity->cachedModelForId(5);  // the flush pass's own
    EXPECT_FALSE(held->flushModel()) << "a caller holds it";
    EXPECT_TRUE(entity->cachedModelForId(5));
  }
  {
    // held and the earlier pass ended with the block above, which leaves the cache and this
    // reference. The flush now succeeds, and id 5 is gone from the cache afterwards.
    Ref<JVMB_QUILLA::VxModel> pass = entity->cachedModelForId(5);
    ASSERT_TRUE(pass);
    EXPECT_TRUE(pass->flushModel()) << "only the cache and the flush pass hold it";
  }
  EXPECT_FALSE(entity->cachedModelForId(5));
  db->closeDatabase();
}

}  // namespace

namespace {

TEST_F(MasterTest, ClassQueriesOverVersionsAndTheMastersFolder) {
  LibraryBuilder b;
  std::string project = b.makeUuid(), m1 = b.makeUuid(), m2 = b.makeUuid(), raw = b.makeUuid();
  b.addRow("WZMaster", {{"uuid", m1}, {"projectUuid", project}, {"fileIsReference", true}, {"type", "IMGT"}});
  b.addRow("WZMaster", {{"uuid", m2}, {"projectUuid", project}, {"type", "VIDT"}});
  b.addRow("WZMaster", {{"uuid", raw}});
  // This version names three masters in two rows' worth of links: m1 twice and raw once.
  // masterUuidsForVersions() reads only "masterUuid" and so misses raw, while
  // allMasterUuidsForVersions() includes it and lists m1 once.
  b.addRow("WZVersion", {{"masterUuid", m1}, {"rawMasterUuid", raw}, {"nonRawMasterUuid", m1}});
  b.addRow("WZVersion", {{"masterUuid", m2}});
  ASSERT_TRUE(open(b));
  std::optional<VxModelSet> versions =
      JVMB_QUILLA::VxModel::modelsFromDatabaseWhere(WZVersion::staticClass(), db_.get(), "");
  ASSERT_TRUE(versions);
  EXPECT_EQ(WZMaster::masterUuidsForVersions(*versions), (platform::ValueSet{Value(m1), Value(m2)}));
  EXPECT_EQ(WZMaster::allMasterUuidsForVersions(*versions), (platform::ValueSet{Value(m1), Value(m2), Value(raw)}));
  EXPECT_EQ(WZMaster::mastersForVersions(*versions)->size(), 2u);
  std::optional<VxModelSet> movies =
      WZMaster::mastersForVersionsWhereArgs(*versions, "type=?", Value::array({text("VIDT")}));
  ASSERT_TRUE(movies);
  ASSERT_EQ(movies->size(), 1u);
  EXPECT_EQ((*movies->begin())->uuid(), Value(m2));
  // No versions gives no result at all, not an empty set, so callers must check before they
  // dereference.
  EXPECT_FALSE(WZMaster::mastersForVersions(VxModelSet{}));
  std::optional<VxModelSet> masters = WZMaster::mastersForVersions(*versions);
  EXPECT_EQ(WZMaster::countOfReferencedFilesForMasters(*masters), 1u);
  EXPECT_EQ(WZMaster::mastersOfFileTypeFromMasters(text("IMGT"), *masters)->size(), 1u);
  // The folder needs no row of its own; its uuid is what the two masters carry as "projectUuid".
  // raw has no project and is left out.
  auto folder = librarytest::cachedRecord<QZN::WZFolder>(*db_, 900, project);
  EXPECT_EQ(WZMaster::mastersForProject(folder.get())->size(), 2u);

  // The masters folder of the default database, on a component boundary.
  std::string folderPath = db_->mastersDirectoryPath();
  EXPECT_FALSE(WZMaster::isPathInTessaroLibrary(folderPath + "/a.jpg"));  // no default database
  // The default database is shared by the whole process, so it is cleared again at the end, before
  // TearDown closes db_.
  JVMB_QUILLA::VxDatabase::setDefaultDatabase(db_);
  // The folder itself counts as inside. The one with "X" appended begins with the same text but is
  // a different folder, so a plain prefix comparison would get it wrong. An empty path is outside.
  struct Case {
    std::string path;
    bool inside;
  } cases[] = {{folderPath + "/2009/a.jpg", true},
               {folderPath, true},
               {folderPath + "X/a.jpg", false},
               {"/elsewhere/a.jpg", false},
               {"", false}};
  for (const Case& c : cases) EXPECT_EQ(WZMaster::isPathInTessaroLibrary(c.path), c.inside) << c.path;
  JVMB_QUILLA::VxDatabase::setDefaultDatabase(nullptr);
}

}  // namespace
