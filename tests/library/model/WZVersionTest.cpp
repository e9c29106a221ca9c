// Versions on fixture libraries: RAW+JPEG pairs and version counters, the master by id and by
// uuid with the media type of each, dates, sizes and rotation, the flush rule, filters through
// the query access, image-proxy states and their preview files.
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <set>
#include <thread>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/model/QZImageProxyState.h"
#include "library/model/WZAlbumQueryAccess.h"
#include "library/model/WZImageProxyState.h"
#include "library/model/WZMaster.h"
#include "library/model/WZThumbnailGroup.h"
#include "library/model/WZVersion.h"
#include "platform/Log.h"
#include "store/VxEntity.h"
#include "store/VxRidList.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelArray;
using JVMB_QUILLA::VxModelSet;
using JVMB_QUILLA::VxRidList;
using libraryfixture::LibraryBuilder;
using libraryfixture::Options;
using libraryfixture::Row;
using librarytest::LibraryFolder;
using platform::Date;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using namespace QZN;

// A fixture library written and opened read-only at one minor version.
class VersionLibrary {
 public:
  // Rows are added through builder() first, then open() writes the library, and only after that
  // can version() load from it. The default minor 93 serves the tests that do not depend on the
  // schema.
  explicit VersionLibrary(int64_t minor = 93) : builder_(options(minor)) {}
  LibraryBuilder& builder() { return builder_; }
  // Call it once, after the last row is added. The Ref is also kept in db_, because version()
  // reads from it and the destructor closes it; a second call would replace it and leave the first
  // database unclosed by this class.
  Ref<WZDatabase> open() {
    db_ = librarytest::openFixtureLibrary(folder_, builder_);
    return db_;
  }
  // Loads through the shared model lookup, so two calls for one id can answer the same cached
  // object. It passes db_ on as it is, which is null until open() has run.
  Ref<WZVersion> version(int64_t id) const {
    return platform::refCast<WZVersion>(
        VxModel::modelForIdFromDatabase(WZVersion::staticClass(), Value(id), db_.get()));
  }
  const LibraryFolder& folder() const { return folder_; }
  // The database is closed while the folder still exists. A test that never called open() has a
  // null db_ and nothing to close.
  ~VersionLibrary() {
    if (db_) db_->closeDatabase();
  }

 private:
  static Options options(int64_t minor) {
    Options o;
    o.minorVersion = minor;
    return o;
  }
  // The declaration order matters: members are destroyed in reverse, so the database Ref goes
  // first, then the builder, and the folder last.
  LibraryFolder folder_;
  LibraryBuilder builder_;
  Ref<WZDatabase> db_;
};

// The uuid also serves as the name. An id of 0 means the row was refused; the check is an EXPECT,
// so the test goes on and the builder's error text is shown with the failure.
int64_t addMaster(LibraryBuilder& b, const std::string& uuid, const char* type) {
  int64_t id = b.addRow("WZMaster", {{"uuid", uuid}, {"type", type}, {"name", uuid}});
  EXPECT_TRUE(id) << b.error();
  return id;
}

int64_t addVersion(LibraryBuilder& b, Row row) {
  int64_t id = b.addRow("WZVersion", row);
  EXPECT_TRUE(id) << b.error();
  return id;
}

// ----- RAW+JPEG pairs and version counters ----------------------------------------------

TEST(WZVersionRelations, RawPlusJpegPairsAndVersionCounters) {
  VersionLibrary lib;
  LibraryBuilder& b = lib.builder();
  addMaster(b, "R", "IMGT");
  addMaster(b, "J", "IMGT");
  addMaster(b, "M", "IMGT");
  // Other versions of the masters, with the numbers the counters are one more than.
  addVersion(b, {{"masterUuid", "R"}, {"versionNumber", 4}});
  // R's highest number is 4 and J's is 6. Both pair cases expect 7, which is 6 + 1, so the counter
  // has to look at both masters of a pair and not only at the primary one.
  addVersion(b, {{"masterUuid", "J"}, {"versionNumber", 6}});
  addVersion(b, {{"masterUuid", "M"}, {"versionNumber", 2}});
  // alternate is the uuid the version answers for its other master, while alternateMaster is the
  // uuid of the master object actually found, with nullptr when there is none.
  struct Case {
    const char* what;
    Row row;
    bool pair, rawPrimary, jpegPrimary;
    Value alternate;
    const char* alternateMaster;
    int64_t counter;
  } cases[] = {
      {"RAW primary",
       {{"masterUuid", "R"}, {"rawMasterUuid", "R"}, {"nonRawMasterUuid", "J"}},
       true,
       true,
       false,
       "J",
       "J",
       7},
      {"JPEG primary",
       {{"masterUuid", "J"}, {"rawMasterUuid", "R"}, {"nonRawMasterUuid", "J"}},
       true,
       false,
       true,
       "R",
       "R",
       7},
      {"one master", {{"masterUuid", "M"}}, false, false, false, Value(), nullptr, 3},
      {"neither", {{"masterUuid", "gone"}, {"versionNumber", Value::null()}}, false, false, false, Value(), nullptr, 1},
  };
  // The ids are collected in the order of the cases, so ids[i] belongs to cases[i] below. All rows
  // have to be in before the library is opened.
  std::vector<int64_t> ids;
  for (Case& c : cases) ids.push_back(addVersion(b, c.row));
  lib.open();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    Ref<WZVersion> v = lib.version(ids[i]);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->isRawPlusJpeg(), c.pair);
    EXPECT_EQ(v->isRawPrimary(), c.rawPrimary);
    EXPECT_EQ(v->isJpegPrimary(), c.jpegPrimary);
    EXPECT_EQ(v->alternateMasterUuid(), c.alternate);
    Ref<WZMaster> alternate = v->alternateMaster();
    // Both sides are reduced to a Value, so a missing master and an expected nullptr both become
    // nil and compare equal, without a null master being dereferenced.
    EXPECT_EQ(alternate ? alternate->uuid() : Value(), c.alternateMaster ? Value(c.alternateMaster) : Value());
    // With M's other version at 2 the counter is 3. For the master "gone" the one row naming it
    // has a null number, so the counter starts at 1.
    EXPECT_EQ(v->versionCounter(), Value(c.counter));
  }
}

// ----- the master and the media type ----------------------------------------------------

TEST(WZVersionRelations, TheMasterByIdFallsBackToTheUuidAndTheMediaTypeFollowsIt) {
  // The cases cover an id that names no master, a missing id and a good id at minor 93, then a bad
  // id at 90 and no id at 89. Every one must end at the same master, since the uuid is always
  // written.
  struct Case {
    int64_t minor;
    bool badId;   // a masterId naming no master
    bool nullId;  // no masterId
  } cases[] = {{93, true, false}, {93, false, true}, {93, false, false}, {90, true, false}, {89, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "minor " << c.minor << (c.badId ? " bad id" : c.nullId ? " no id" : ""));
    VersionLibrary lib(c.minor);
    LibraryBuilder& b = lib.builder();
    // The movie is added between two masters of other types, so a lookup that just took the first
    // or the last row would give the wrong media type.
    addMaster(b, "image", "IMGT");
    int64_t movie = addMaster(b, "movie", "VIDT");
    addMaster(b, "sound", "AUDT");
    Row row{{"masterUuid", "movie"}};
    // The masterId column is written only from minor 90 on. Only three masters are added to the
    // new library, so 999 names none of them and the lookup must go on to the uuid.
    if (c.minor >= 90 && !c.nullId) row.push_back({"masterId", c.badId ? Value(999) : Value(movie)});
    int64_t id = addVersion(b, row);
    lib.open();
    Ref<WZVersion> v = lib.version(id);
    ASSERT_TRUE(v);
    Ref<WZMaster> m = v->master();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->uuid(), Value("movie"));
    EXPECT_TRUE(v->isMovie());
    EXPECT_FALSE(v->isImage());
    EXPECT_FALSE(v->isAudio());
  }
}

TEST(WZVersionRelations, WithoutAMasterNothingIsFound) {
  VersionLibrary lib;
  // Neither the uuid nor the id names a row, so the fallback from one to the other fails as well
  // and the version is left without a master.
  int64_t id = addVersion(lib.builder(), {{"masterUuid", "gone"}, {"masterId", 77}});
  lib.open();
  Ref<WZVersion> v = lib.version(id);
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->master());
  // All three media questions answer no here: without a master there is no default type, so code
  // that treats "not a movie" as "an image" would be wrong.
  EXPECT_FALSE(v->isImage() || v->isMovie() || v->isAudio());
  EXPECT_EQ(v->originalFileName(), Value());
  EXPECT_FALSE(v->isFileAvailable());
  EXPECT_TRUE(v->isPick());  // in no stack
}

TEST(WZVersionRelations, BlankMasterAndThumbnailGroup) {
  VersionLibrary lib;
  // No row is written for the group G1. The group object is made from the name in the version's
  // column together with the database's uuid.
  int64_t blank = addVersion(lib.builder(), {{"masterUuid", WZBlankMasterUuid}, {"thumbnailGroup", "G1"}});
  int64_t plain = addVersion(lib.builder(), {{"masterUuid", "x"}});
  Ref<WZDatabase> db = lib.open();
  Ref<WZVersion> v = lib.version(blank);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->hasBlankMaster());
  Ref<WZThumbnailGroup> group = v->thumbnailGroupObject();
  ASSERT_TRUE(group);
  EXPECT_EQ(group->groupUuid(), "G1");
  EXPECT_EQ(group->databaseUuid(), db->uuid());
  EXPECT_EQ(group, db->thumbnailGroupObjectForGroup("G1"));  // the database's one object
  EXPECT_FALSE(lib.version(plain)->hasBlankMaster());
  EXPECT_FALSE(lib.version(plain)->thumbnailGroupObject());
}

// ----- life cycle -------------------------------------------------------------------------

TEST(WZVersionLifeCycle, BothInitializersGiveTheTriValueFlags) {
  VersionLibrary lib;
  Ref<WZDatabase> db = lib.open();
  auto byUuid = VxModel::createWithUuidInDatabase<WZVersion>(Value("U1"), db.get());
  ASSERT_TRUE(byUuid);
  EXPECT_TRUE(byUuid->triValueFlagsForTesting());
  // A nil model id is accepted: the version is still created and gets the same flags as one
  // created by uuid.
  auto byId = VxModel::createWithModelIdInDatabase<WZVersion>(Value(), db.get());
  ASSERT_TRUE(byId);
  EXPECT_TRUE(byId->triValueFlagsForTesting());
  // A version not persisted takes a new uuid; a persisted one keeps its own.
  byUuid->setUuid(Value("U2"));
  EXPECT_EQ(byUuid->uuid(), Value("U2"));
}

TEST(WZVersionLifeCycle, APersistedVersionKeepsItsUuidAndDescribesItsStack) {
  VersionLibrary lib;
  int64_t id = addVersion(lib.builder(), {{"uuid", "V1"}, {"stackUuid", "S9"}});
  lib.open();
  Ref<WZVersion> v = lib.version(id);
  ASSERT_TRUE(v);
  // Setting the uuid of a version loaded from a row is ignored without an error, so a caller has
  // to read the uuid back to know whether it took effect.
  v->setUuid(Value("other"));
  EXPECT_EQ(v->uuid(), Value("V1"));
  EXPECT_NE(v->description().find("stackUuid: S9"), std::string::npos);
  EXPECT_EQ(v->version(), v);
  // The row is not marked as being in the trash, so the version answers itself here just as
  // version() does.
  EXPECT_EQ(v->versionNotInTrash(), v);
}

// The flush uncaches a version nobody else holds; a caller's Ref keeps it cached. Either way
// the searchable-property caches are dropped.
TEST(WZVersionLifeCycle, FlushUncachesOnlyAVersionNobodyHolds) {
  VersionLibrary lib;
  int64_t held = addVersion(lib.builder(), {{"name", "held"}});
  int64_t free = addVersion(lib.builder(), {{"name", "free"}});
  Ref<WZDatabase> db = lib.open();
  Ref<JVMB_QUILLA::VxEntity> entity = db->versionEntity();
  Ref<WZVersion> keep = lib.version(held);
  ASSERT_TRUE(keep);
  ASSERT_TRUE(lib.version(free));  // loaded and cached, no Ref kept
  entity->flushAllModels();
  EXPECT_EQ(entity->cachedModelForId(held), keep);
  // cachedModelForId looks in the cache without loading the row; lib.version(free) would load it
  // again and hide that it had been dropped.
  EXPECT_FALSE(entity->cachedModelForId(free));
  EXPECT_EQ(lib.version(held), keep);
}

TEST(WZVersionLifeCycle, FlushAnswersNoForAVersionNotPersisted) {
  // Made without a database or a row, so there is nothing stored that it could be read from again,
  // and the flush is refused.
  auto v = makeRef<WZVersion>();
  EXPECT_FALSE(v->flushModel());
}

// ----- dates, sizes and rotation ----------------------------------------------------------

TEST(WZVersionValues, DatesFromTheStoredSeconds) {
  // A stored 0 means no date. The image date falls back to the create date, and the last modified
  // date is the later of the image and metadata dates: 100, 500, 400 gives 500, while 100, 0, 0
  // gives 100 for all three.
  struct Case {
    const char* what;
    double create, image, metadata;
    std::optional<double> createDate, imageDate, lastModified;
  } cases[] = {
      {"no create date", 0, 0, 0, std::nullopt, std::nullopt, std::nullopt},
      {"export dates 0", 100, 0, 0, 100, 100, 100},
      {"equal export dates", 100, 300, 300, 100, 300, 300},
      {"metadata later", 100, 300, 400, 100, 300, 400},
      {"image later", 100, 500, 400, 100, 500, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto v = makeRef<WZVersion>();
    // The cache setters put the values straight into the object, so these cases need no library.
    v->cacheCreateDateAsInterval(c.create);
    v->cacheExportImageChangeDateAsInterval(c.image);
    v->cacheExportMetadataChangeDateAsInterval(c.metadata);
    auto seconds = [](std::optional<Date> d) {
      return d ? std::optional<double>(d->timeIntervalSinceReferenceDate()) : std::nullopt;
    };
    EXPECT_EQ(seconds(v->createDate()), c.createDate);
    EXPECT_EQ(seconds(v->exportImageChangeDate()), c.imageDate);
    EXPECT_EQ(seconds(v->lastModifiedDate()), c.lastModified);
    // The raw getter does not fall back to the create date: for 100, 0, 0 it answers nil where
    // exportImageChangeDate() answers 100.
    EXPECT_EQ(seconds(v->raw_exportImageChangeDate()), c.image ? std::optional<double>(c.image) : std::nullopt);
  }
}

TEST(WZVersionValues, RotationIndexAndRotatedSizes) {
  // The degrees are divided by 90 with truncation toward zero and then wrapped into 0 to 3. So 450
  // gives 5 and wraps to 1, and -90 gives -1 and wraps to 3. But -45 gives 0: wrapping the degrees
  // first would make it 315 and the index 3.
  for (auto [degrees, index] : std::vector<std::pair<int64_t, int64_t>>{
           {0, 0}, {90, 1}, {180, 2}, {-90, 3}, {450, 1}, {45, 0}, {-45, 0}, {-180, 2}, {270, 3}}) {
    EXPECT_EQ(WZVersion::rotationIndexFromValue(degrees), index) << degrees;
  }
  // A quarter turn either way swaps the sides, so 4000 x 3000 becomes 3000 x 4000 at 90 and 270. A
  // half turn or a nil rotation leaves them as they are.
  struct Case {
    Value rotation;
    ZXSize size;
  } cases[] = {
      {Value(90), {3000, 4000}}, {Value(270), {3000, 4000}}, {Value(180), {4000, 3000}}, {Value(), {4000, 3000}}};
  for (const Case& c : cases) {
    auto v = makeRef<WZVersion>();
    v->cacheMasterWidth(Value(4000));
    v->cacheMasterHeight(Value(3000));
    v->cacheRotation(c.rotation);
    EXPECT_EQ(v->masterSizeWithRotation(), c.size) << c.rotation.description();
    // masterSize() ignores the rotation, whatever value is cached.
    EXPECT_EQ(v->masterSize(), ZXMakeSize(4000, 3000));
  }
  auto none = makeRef<WZVersion>();
  EXPECT_EQ(none->masterSize(), ZXZeroSize);
  EXPECT_EQ(none->masterSizeWithGeometry(), ZXZeroSize);
  EXPECT_DOUBLE_EQ(ZXSizeAspectRatio(ZXMakeSize(4000, 3000)), 4000.0 / 3000.0);
  // A height of 0 answers 0 instead of dividing by it, so callers get neither infinity nor NaN.
  EXPECT_EQ(ZXSizeAspectRatio(ZXMakeSize(5, 0)), 0.0);
}

TEST(WZVersionValues, DateRangeAndSameProject) {
  // Leaves the image date unset when no seconds are given, and takes a nil project. It returns the
  // base type because the arrays hold VxModel references.
  auto dated = [](std::optional<double> seconds, Value project) {
    auto v = makeRef<WZVersion>();
    if (seconds) v->cacheImageDate(Date(*seconds));
    v->cacheProjectUuid(std::move(project));
    return Ref<VxModel>(v);
  };
  VxModelArray none;
  // No versions means no range, yet they count as being in the same project.
  EXPECT_FALSE(WZVersion::dateRangeOfVersions(none));
  EXPECT_TRUE(WZVersion::allInSameProject(none));
  VxModelArray undated{dated(std::nullopt, "P")};
  EXPECT_FALSE(WZVersion::dateRangeOfVersions(undated));
  // The undated version is skipped and does not spoil the range. The dates 50, 10, 90, 50 are out
  // of order and repeat, so the range 10 to 90 must come from comparing them all and not from the
  // ends of the array.
  VxModelArray some{dated(std::nullopt, "P"), dated(50, "P"), dated(10, "P"), dated(90, Value()), dated(50, "P")};
  auto range = WZVersion::dateRangeOfVersions(some);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->first, Date(10));
  EXPECT_EQ(range->second, Date(90));
  EXPECT_FALSE(WZVersion::allInSameProject(some));  // a nil project differs
  // The position of a nil project matters. Here it comes first and the answer is yes, while above
  // it follows versions of P and the answer is no.
  VxModelArray same{dated(1, Value()), dated(2, "P"), dated(3, "P")};
  EXPECT_TRUE(WZVersion::allInSameProject(same));
}

TEST(WZVersionValues, EmptyCollectionsAnswerNilWithoutAQuery) {
  // The null database shows that the empty input is answered before any query. The answer is a
  // missing set, not an empty one, and a nil Value counts as empty too.
  EXPECT_FALSE(WZVersion::versionsForMasterUuidsFromDatabase(Value::set(), nullptr));
  EXPECT_FALSE(WZVersion::versionsForProjectUuidsFromDatabase(Value::array(), nullptr));
  EXPECT_FALSE(WZVersion::versionsForStackUuidsFromDatabase(Value(), nullptr));
  EXPECT_FALSE(WZVersion::versionsForMasters(VxModelArray{}));
  EXPECT_FALSE(WZVersion::versionsExternalToProject(nullptr));
}

TEST(WZVersionValues, ClassQueriesLeaveOutOriginalsAndTrash) {
  VersionLibrary lib;
  LibraryBuilder& b = lib.builder();
  // Three versions share the master, project and stack and differ only in their flags. The
  // original is left out of every query here; the trashed one is left out by master and by project
  // but kept by stack.
  int64_t shown = addVersion(b, {{"masterUuid", "M"}, {"projectUuid", "P"}, {"stackUuid", "S"}});
  addVersion(b, {{"masterUuid", "M"}, {"projectUuid", "P"}, {"isOriginal", true}, {"stackUuid", "S"}});
  int64_t trashed = addVersion(b, {{"masterUuid", "M"}, {"projectUuid", "P"}, {"isInTrash", true}, {"stackUuid", "S"}});
  Ref<WZDatabase> db = lib.open();
  // A missing set and an empty one both become an empty set of ids, so these checks do not tell
  // the two apart.
  auto ids = [](const std::optional<VxModelSet>& set) {
    std::set<uint64_t> out;
    if (set)
      for (const auto& m : *set) out.insert(m->modelId());
    return out;
  };
  std::set<uint64_t> onlyShown{uint64_t(shown)}, withTrash{uint64_t(shown), uint64_t(trashed)};
  EXPECT_EQ(ids(WZVersion::versionsForMasterUuidsFromDatabase(Value::array({"M"}), db.get())), onlyShown);
  EXPECT_EQ(ids(WZVersion::versionsForProjectUuidFromDatabase(Value("P"), db.get())), onlyShown);
  EXPECT_EQ(ids(WZVersion::versionsForProjectUuidsFromDatabase(Value::set({"P"}), db.get())), onlyShown);
  EXPECT_EQ(ids(WZVersion::versionsForStackUuidFromDatabase(Value("S"), db.get())), withTrash);
  EXPECT_EQ(ids(WZVersion::versionsForStackUuidsFromDatabase(Value::set({"S"}), db.get())), withTrash);
}

// ----- filters ----------------------------------------------------------------------------

// A query of the fake access: enabled or not, with or without a select matching given ids.
class FakeQuery : public platform::Object {
 public:
  FakeQuery(bool enabled, bool hasSelect, std::set<uint64_t> matches)
      : enabled(enabled), hasSelect(hasSelect), matches(std::move(matches)) {}
  bool enabled, hasSelect;
  std::set<uint64_t> matches;
  // Counts the calls that reach the matching step, so a test can prove that a query was passed
  // over and not just that it let the version through.
  int evaluations = 0;
};

class FakeAccess : public WZAlbumQueryAccess {
 public:
  // The casts in this class are unchecked, so every query used while the fake is installed has to
  // be a FakeQuery.
  bool isEnabled(const platform::Object& query) override { return static_cast<const FakeQuery&>(query).enabled; }
  // The object returned here comes back as the select argument of the matching call, which is why
  // that method can cast it to FakeQuery again.
  Ref<platform::Object> selectForQuery(platform::Object& query) override {
    auto& q = static_cast<FakeQuery&>(query);
    return q.hasSelect ? Ref<platform::Object>(&q) : nullptr;  // the query stands for its select
  }
  // Answers only ids that are both in the query's matches and in the limit, as the limit holds the
  // versions being filtered. The database is not used.
  Ref<VxRidList> matchingVersionIdsLimitedToFromDatabase(platform::Object& select, VxRidList* limit,
                                                         JVMB_QUILLA::VxDatabase*) override {
    auto& q = static_cast<FakeQuery&>(select);
    ++q.evaluations;
    auto out = makeRef<VxRidList>();
    for (uint64_t id : q.matches)
      if (limit->isSet(id)) out->setRid(id);
    return out;
  }
};

class WZVersionFilter : public ::testing::Test {
 protected:
  // The access is installed through a static call and so outlives the test object. TearDown takes
  // it out again, or later tests would be answered by the fake.
  void SetUp() override { WZAlbumQueryAccess::install(makeRef<FakeAccess>()); }
  void TearDown() override { WZAlbumQueryAccess::install(nullptr); }
};

TEST_F(WZVersionFilter, OneVersionAgainstAQuery) {
  VersionLibrary lib;
  int64_t id = addVersion(lib.builder(), {{"name", "a"}});
  lib.open();
  Ref<WZVersion> v = lib.version(id);
  ASSERT_TRUE(v);
  // This query has a select but matches nothing, so evaluating it would reject the version. It
  // passes only because a disabled query is not evaluated, which the count of 0 confirms.
  auto disabled = makeRef<FakeQuery>(false, true, std::set<uint64_t>{});
  auto unmatched = makeRef<FakeQuery>(true, true, std::set<uint64_t>{uint64_t(id) + 1});
  auto matched = makeRef<FakeQuery>(true, true, std::set<uint64_t>{uint64_t(id)});
  // Nothing matches here either, but without a select there is no condition to fail, so the
  // version passes.
  auto noSelect = makeRef<FakeQuery>(true, false, std::set<uint64_t>{});
  EXPECT_TRUE(v->evaluateFilter(nullptr));
  EXPECT_TRUE(v->evaluateFilter(disabled));
  EXPECT_EQ(disabled->evaluations, 0);
  EXPECT_FALSE(v->evaluateFilter(unmatched));
  EXPECT_TRUE(v->evaluateFilter(matched));
  EXPECT_TRUE(v->evaluateFilter(noSelect));
}

TEST_F(WZVersionFilter, ManyVersionsAgainstAQuery) {
  VersionLibrary lib;
  int64_t a = addVersion(lib.builder(), {{"name", "a"}});
  int64_t b = addVersion(lib.builder(), {{"name", "b"}});
  lib.open();
  VxModelArray both{lib.version(a), lib.version(b)};
  // Built from the same references as the array, to serve both as the expected result and as the
  // input in set form.
  VxModelSet set(both.begin(), both.end());
  // Without a query: the versions as a set; a set given is answered as it is.
  EXPECT_EQ(WZVersion::versionsPassingFilter(both, nullptr), set);
  EXPECT_EQ(WZVersion::versionsPassingFilter(set, nullptr), set);
  auto onlyB = makeRef<FakeQuery>(false, true, std::set<uint64_t>{uint64_t(b)});  // enabled is not consulted
  EXPECT_EQ(WZVersion::versionsPassingFilter(both, onlyB), VxModelSet{lib.version(b)});
  EXPECT_TRUE(WZVersion::versionsPassingFilter(VxModelArray{}, onlyB).empty());
  auto none = makeRef<FakeQuery>(true, true, std::set<uint64_t>{});
  EXPECT_TRUE(WZVersion::versionsPassingFilter(both, none).empty());
}

// ----- image-proxy states -----------------------------------------------------------------

TEST(WZVersionProxyStates, TheFirstAttachedStateStays) {
  // A later state is dropped without an error, so a caller that attaches one must read the getter
  // to learn which state the version really uses.
  auto v = makeRef<WZVersion>();
  auto first = makeRef<WZImageProxyState>(), second = makeRef<WZImageProxyState>();
  v->setImageProxyState(first);
  v->setImageProxyState(second);
  EXPECT_EQ(v->imageProxyState(), first);
  auto thumb = makeRef<QZImageProxyState>(), other = makeRef<QZImageProxyState>();
  v->setQZImageProxyState(thumb);
  v->setQZImageProxyState(other);
  // The getter for the state given to setQZImageProxyState is ipImageProxyState();
  // imageProxyState() belongs to the other kind of state.
  EXPECT_EQ(v->ipImageProxyState(), thumb);
}

TEST(WZVersionProxyStates, TwoThreadsFetchingKeepOneState) {
  VersionLibrary lib;
  int64_t id = addVersion(lib.builder(), {{"uuid", "V1"}});
  lib.builder().addRow("WZImageProxyState", {{"versionUuid", "V1"}, {"versionId", id}});
  lib.open();
  Ref<WZVersion> v = lib.version(id);
  ASSERT_TRUE(v);
  // Both threads wait here until the other has arrived, so the two first fetches start as close
  // together as possible and can race to attach a state.
  std::latch start(2);
  // Each thread writes only its own element, and both are read after the join, so the array needs
  // no lock.
  Ref<WZImageProxyState> got[2];
  std::thread t([&] {
    start.arrive_and_wait();
    got[1] = v->imageProxyState();
  });
  // Must come after the thread is started: the latch needs two arrivals, and waiting earlier would
  // block forever.
  start.arrive_and_wait();
  got[0] = v->imageProxyState();
  t.join();
  ASSERT_TRUE(got[0]);
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(v->imageProxyState(), got[0]);
  EXPECT_EQ(got[0]->versionUuid(), Value("V1"));
}

TEST(WZVersionProxyStates, AVersionWithoutStateHasNone) {
  VersionLibrary lib;
  int64_t id = addVersion(lib.builder(), {{"uuid", "V1"}});
  lib.open();
  EXPECT_FALSE(lib.version(id)->imageProxyState());
  EXPECT_FALSE(lib.version(id)->ipImageProxyState());
}

Ref<WZImageProxyState> stateOf(WZDatabase& db, int64_t id) {
  return platform::refCast<WZImageProxyState>(
      VxModel::modelForIdFromDatabase(WZImageProxyState::staticClass(), Value(id), &db));
}

TEST(WZImageProxyStatePaths, PreviewAndThumbnailPaths) {
  // The thumbnail name is "thumb_" before the last path component, with the extension replaced by
  // .jpg or added when there is none: x.tiff gives thumb_x.jpg. The folder part is kept, and an
  // empty path is treated like nil.
  struct Case {
    Value path;
    Value thumbnail;
    const char* absolute;  // below the previews folder when relative; nullptr: nil
    const char* thumbnailAbsolute;
  } cases[] = {
      {"2009/a/b.jpg", "2009/a/thumb_b.jpg", "2009/a/b.jpg", "2009/a/thumb_b.jpg"},
      {"x.tiff", "thumb_x.jpg", "x.tiff", "thumb_x.jpg"},
      {"noext", "thumb_noext.jpg", "noext", "thumb_noext.jpg"},
      {"/abs/p/c.png", "/abs/p/thumb_c.jpg", "/abs/p/c.png", "/abs/p/thumb_c.jpg"},
      {"", Value(), nullptr, nullptr},
      {Value(), Value(), nullptr, nullptr},
  };
  VersionLibrary lib;
  std::vector<int64_t> ids;
  for (const Case& c : cases)
    ids.push_back(lib.builder().addRow("WZImageProxyState", {{"fullSizePreviewPath", c.path}}));
  Ref<WZDatabase> db = lib.open();
  // Absolute paths are expected unchanged, and relative ones are placed below the previews folder
  // of the opened library, so this can only be built once db exists.
  auto expected = [&](const char* p) {
    if (!p) return Value();
    return Value(p[0] == '/' ? std::string(p) : db->previewsDirectoryPath() + "/" + p);
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.path.description());
    // The static function and the loaded state are held to the same answer, so a change to the
    // rule has to reach both.
    EXPECT_EQ(WZImageProxyState::thumbnailPreviewPathFromFullSizePreviewPath(c.path), c.thumbnail);
    Ref<WZImageProxyState> state = stateOf(*db, ids[i]);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->thumbnailPreviewPath(), c.thumbnail);
    EXPECT_EQ(state->fullSizePreviewAbsolutePath(), expected(c.absolute));
    EXPECT_EQ(state->thumbnailPreviewAbsolutePath(), expected(c.thumbnailAbsolute));
  }
}

// The stored size needs no file; a missing size is measured from an up-to-date preview's
// header and kept; an out-of-date or unreadable preview leaves {0, 0}.
TEST(WZImageProxyStatePaths, PreviewSizeStoredOrMeasured) {
  VersionLibrary lib;
  LibraryBuilder& b = lib.builder();
  b.addJpeg("Previews/2009/a/real.jpg", 64, 48);
  // The path names a file that is never written, so 640 x 480 can only come from the stored
  // columns.
  int64_t stored = b.addRow("WZImageProxyState", {{"fullSizePreviewPath", "2009/a/missing.jpg"},
                                                  {"fullSizePreviewUpToDate", true},
                                                  {"previewJpegWidth", 640},
                                                  {"previewJpegHeight", 480}});
  int64_t measured =
      b.addRow("WZImageProxyState", {{"fullSizePreviewPath", "2009/a/real.jpg"}, {"fullSizePreviewUpToDate", true}});
  int64_t outOfDate =
      b.addRow("WZImageProxyState", {{"fullSizePreviewPath", "2009/a/real.jpg"}, {"fullSizePreviewUpToDate", false}});
  // The path names a folder, which exists but has no image header to read, so the size stays zero
  // even though the preview is marked up to date.
  int64_t folder =
      b.addRow("WZImageProxyState", {{"fullSizePreviewPath", "2009/a"}, {"fullSizePreviewUpToDate", true}});
  // Only the width is stored. The result must be the measured 64 x 48 and not a mix of the stored
  // 640 with a measured height.
  int64_t halfStored = b.addRow(
      "WZImageProxyState",
      {{"fullSizePreviewPath", "2009/a/real.jpg"}, {"fullSizePreviewUpToDate", true}, {"previewJpegWidth", 640}});
  Ref<WZDatabase> db = lib.open();
  EXPECT_EQ(stateOf(*db, stored)->previewJpegSize(), ZXMakeSize(640, 480));
  // Kept in a Ref so that the object that did the measuring is the same one asked again after the
  // file is gone.
  Ref<WZImageProxyState> m = stateOf(*db, measured);
  EXPECT_EQ(m->previewJpegSize(), ZXMakeSize(64, 48));
  EXPECT_EQ(m->rawPreviewJpegSize(), ZXMakeSize(64, 48));                      // kept
  EXPECT_EQ(stateOf(*db, halfStored)->previewJpegSize(), ZXMakeSize(64, 48));  // one side stored is no size
  // The removal has to follow the two checks that measure real.jpg, since they still need to open
  // it.
  std::filesystem::remove(db->previewsDirectoryPath() + "/2009/a/real.jpg");
  EXPECT_EQ(m->previewJpegSize(), ZXMakeSize(64, 48));  // answered without the file
  EXPECT_EQ(stateOf(*db, outOfDate)->previewJpegSize(), ZXZeroSize);
  EXPECT_EQ(stateOf(*db, folder)->previewJpegSize(), ZXZeroSize);  // unreadable also as root
}

TEST(WZImageProxyStatePaths, UndefinedKeysAreLoggedAndNil) {
  std::vector<std::string> lines;
  platform::LogSink old = platform::setConsoleLogSink([&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(makeRef<WZImageProxyState>()->valueForUndefinedKey("colour"), Value());
  // The old sink is put back before the check, because the lambda refers to the local vector and
  // must not stay installed after the test ends.
  platform::setConsoleLogSink(old);
  EXPECT_EQ(lines, std::vector<std::string>{"-[WZImageProxyState valueForUndefinedKey:colour]"});
}

TEST(QZImageProxyStateCreation, NewStatesForVersions) {
  VersionLibrary lib;
  int64_t id = addVersion(lib.builder(), {{"uuid", "V1"}});
  lib.builder().addRow("QZImageProxyState", {{"versionUuid", "other"}});
  Ref<WZDatabase> db = lib.open();
  // A version id alone is not enough: with a nil uuid no state is made.
  EXPECT_FALSE(QZImageProxyState::createForVersionIdVersionUuidPersistInDatabase(Value(1), Value(), false, db.get()));
  EXPECT_FALSE(QZImageProxyState::createForVersion(nullptr));
  auto made =
      QZImageProxyState::createForVersionIdVersionUuidPersistInDatabase(Value(id), Value("V1"), false, db.get());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->versionId(), Value(id));
  EXPECT_EQ(made->versionUuid(), Value("V1"));
  EXPECT_EQ(made->thumbnailRendered(), 0);
  // The temporary Ref lives until the end of this statement, so the raw pointer stays valid during
  // the call.
  auto next = QZImageProxyState::createForVersion(lib.version(id).get());
  ASSERT_TRUE(next);
  // The first state was not persisted, yet its id is not given out again, so ids cannot be worked
  // out from the stored rows alone.
  EXPECT_NE(next->modelId(), made->modelId());
  EXPECT_NE(next->modelId(), 1u);  // past the row already there
}

}  // namespace
