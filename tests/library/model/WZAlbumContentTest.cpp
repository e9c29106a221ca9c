// Album content with a fake query layer and rating index: the versions an album shows as a
// decision table, the search area, the legacy stack flag, counts, membership through the
// row-id index and through SQL, and project date ranges in both forms.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/database/WZRatingIndexAccess.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZAlbumQueryAccess.h"
#include "library/model/WZAlbumVersion.h"
#include "library/model/WZFolder.h"
#include "platform/PropertyList.h"
#include "store/StoreTestSupport.h"
#include "store/VxRidList.h"
#include "store/VxUuidModel.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

using JVMB_QUILLA::VxRidList;
using libraryfixture::LibraryBuilder;
using librarytest::LibraryFolder;
using platform::makeRef;
using platform::Object;
using platform::Ref;
using platform::Value;
using QZN::WZAlbum;
using QZN::WZAlbumQueryAccess;
using QZN::WZAlbumVersion;
using QZN::WZDatabase;
using QZN::WZFolder;
using Ids = std::set<uint64_t>;

constexpr JVMB_QUILLA::VxDatabaseOptions kPlugInOptions = 0x30;  // read-only

Ref<VxRidList> listOf(const Ids& ids) {
  auto list = makeRef<VxRidList>();
  for (uint64_t id : ids) list->setRid(id);
  return list;
}
// Keeps a null list (nullopt) apart from an empty one (an empty set), because the album and
// membership functions give the two different meanings and the tests check which one comes back.
std::optional<Ids> idsOf(const Ref<VxRidList>& list) {
  if (!list) return std::nullopt;
  Ids ids;
  for (const Value& v : list->asArrayOfNumbers()) ids.insert(v.unsignedLongLongValue());
  return ids;
}

// A stored query as the fake layer reads it: "enabled", "predicates" (has enabled
// criteria), "picks", "queryIgnoreStackGroupings", and the ids its select matches.
class FakeQuery : public Object {
 public:
  bool enabled = false, predicates = false, picks = false;
  std::optional<bool> ignore;
  Ids matches;
};
class FakeSelect : public Object {
 public:
  Ids matches;
};

// Queries and selects travel through the album code as plain Objects, and the methods here cast
// them back without a check. That holds because they originate in this class: queries in
// queryWithInfoDictionary, selects in selectForQuery. An object of another kind must not be passed
// in.
class FakeAccess : public WZAlbumQueryAccess {
 public:
  bool isEnabled(const Object& q) override { return static_cast<const FakeQuery&>(q).enabled; }
  Ref<Object> selectForQuery(Object& q) override {
    auto& query = static_cast<FakeQuery&>(q);
    // This looks at predicates and not at enabled, so a disabled query with criteria would still
    // get a select here. The table row in which a disabled query gives no select therefore tests
    // the album's own check.
    if (!query.predicates) return nullptr;
    auto select = makeRef<FakeSelect>();
    select->matches = query.matches;
    return select;
  }
  Ref<VxRidList> matchingVersionIdsLimitedToFromDatabase(Object& s, VxRidList* limit,
                                                         JVMB_QUILLA::VxDatabase*) override {
    Ref<VxRidList> out = listOf(static_cast<FakeSelect&>(s).matches);
    // A null limit means no restriction, while an empty one leaves no matches. The intersection
    // changes a list made for this call, so the ids held by the select stay as they were.
    if (limit) out->andRids(limit);
    return out;
  }
  Ref<Object> queryWithInfoDictionary(const Value& d) override {
    auto q = makeRef<FakeQuery>();
    // Comparing with true makes a key that is not there count as false; storedQuery writes no
    // "picks", so its queries start with picks off.
    q->enabled = d[Value("enabled")] == Value(true);
    q->predicates = d[Value("predicates")] == Value(true);
    q->picks = d[Value("picks")] == Value(true);
    if (Value ignore = d[Value("queryIgnoreStackGroupings")]; ignore.isBool()) q->ignore = ignore.boolValue();
    for (const Value& id : QZN::wzElementsOf(d[Value("matches")])) q->matches.insert(id.unsignedLongLongValue());
    return q;
  }
  bool hasEnabledPredicates(const Object& q) override {
    auto& query = static_cast<const FakeQuery&>(q);
    return query.enabled && query.predicates;
  }
  bool stackPicksOnly(const Object& q) override { return static_cast<const FakeQuery&>(q).picks; }
  void setStackPicksOnly(Object& q, bool yes) override { static_cast<FakeQuery&>(q).picks = yes; }
  std::optional<bool> preConversionIgnoreStackGroupings(const Object& q) override {
    return static_cast<const FakeQuery&>(q).ignore;
  }
};

class FakeRatingIndex : public QZN::WZRatingIndexAccess {
 public:
  void loadIndexes() override {}
  void saveIndexes() override {}
  Ref<VxRidList> indexForRatingOrMore(int64_t) override { return nullptr; }
  // Version 8 exists in the table but is left out here. An album that answers 1 to 7 for the whole
  // library thus shows that it took the ids from this index and not from the version table.
  Ref<VxRidList> allVersionIds() override { return listOf({1, 2, 3, 4, 5, 6, 7}); }
  // This is why version 5 drops out of the counts although nothing in its row says so.
  Ref<VxRidList> blankMasterVersionIds() override { return listOf({5}); }
};

// Installs the fakes for the test's length.
struct Fakes {
  // The hooks are static and outlive any one test, so the destructor resets both to null;
  // otherwise later tests would meet these fakes.
  Fakes() {
    WZAlbumQueryAccess::install(makeRef<FakeAccess>());
    QZN::WZRatingIndexAccess::setFactory([](WZDatabase*) { return makeRef<FakeRatingIndex>(); });
  }
  ~Fakes() {
    WZAlbumQueryAccess::install(nullptr);
    QZN::WZRatingIndexAccess::setFactory(nullptr);
  }
};

// Builds the bytes of an album's queryData column: a binary property list whose matches are fixed
// at 2, 4 and 5. The ignore key is written only when given, since the fake reader treats an absent
// key differently from false.
Value storedQuery(bool enabled, bool predicates, std::optional<bool> ignore = std::nullopt) {
  platform::ValueDictionary d{{Value("enabled"), Value(enabled)},
                              {Value("predicates"), Value(predicates)},
                              {Value("matches"), Value::array({2, 4, 5})}};
  if (ignore) d.emplace(Value("queryIgnoreStackGroupings"), Value(*ignore));
  return Value::data(
      *platform::PropertyList::write(Value::dictionary(std::move(d)), platform::PropertyList::Format::Binary));
}

// LibraryFolder 1 > F 10 > project P 11. Versions 1-4 and 6 in P, 5 outside; 6 is in the
// trash, 7 is an original in the trash; 1 and 6 are flagged. P2 12 has only version 8, whose
// image date is NULL; P3 13 has none.
struct Library {
  LibraryFolder dir;
  Ref<WZDatabase> db;
  // Members are constructed before the constructor's body runs, so the fakes are in place when the
  // database is opened, and the destructor's body closes the database before they are removed.
  Fakes fakes;

  // The extra rows are added after the standard ones and before the file is written, because the
  // database is then opened read-only.
  explicit Library(std::function<void(LibraryBuilder&)> more = {}, int64_t minor = 93) {
    LibraryBuilder b({.minorVersion = minor});
    b.addRow("WZFolder", {{"modelId", 1}, {"uuid", "LibraryFolder"}, {"folderPath", "1/"}, {"folderType", 1}});
    b.addRow("WZFolder", {{"modelId", 10},
                          {"uuid", "F"},
                          {"folderPath", "1/10/"},
                          {"folderType", 1},
                          {"parentFolderUuid", "LibraryFolder"}});
    b.addRow("WZFolder", {{"modelId", 11},
                          {"uuid", "P"},
                          {"folderPath", "1/10/11/"},
                          {"folderType", 2},
                          {"parentFolderUuid", "F"},
                          {"createDate", platform::Date(100)}});
    b.addRow("WZFolder", {{"modelId", 12},
                          {"uuid", "P2"},
                          {"folderPath", "1/10/12/"},
                          {"folderType", 2},
                          {"parentFolderUuid", "F"},
                          {"createDate", platform::Date(200)}});
    b.addRow("WZFolder", {{"modelId", 13},
                          {"uuid", "P3"},
                          {"folderPath", "1/10/13/"},
                          {"folderType", 2},
                          {"parentFolderUuid", "F"},
                          {"createDate", platform::Date(300)}});
    // Each image date is 1000 plus the version's id, so the range over versions 1 to 4 of project
    // P, with 6 in the trash, runs from 1001 to 1004.
    for (int64_t id = 1; id <= 8; ++id) {
      libraryfixture::Row row{{"modelId", id}, {"uuid", "v" + std::to_string(id)}};
      if (id != 5 && id != 7 && id != 8) row.push_back({"projectUuid", "P"});
      if (id == 8) row.push_back({"projectUuid", "P2"});
      if (id == 6 || id == 7) row.push_back({"isInTrash", true});
      if (id == 7) row.push_back({"isOriginal", true});
      if (id == 1 || id == 6) row.push_back({"isFlagged", true});
      if (id != 8) row.push_back({"imageDate", platform::Date(1000.0 + id)});
      b.addRow("WZVersion", row);
    }
    if (more) more(b);
    EXPECT_TRUE(dir.write(b));
    db = makeRef<WZDatabase>(dir.path());
    EXPECT_TRUE(db->openDatabaseWithOptions(kPlugInOptions));
  }
  ~Library() { db->closeDatabase(); }

  template <class T>
  Ref<T> record(const char* uuid) {
    auto r = platform::refCast<T>(
        JVMB_QUILLA::VxUuidModel::modelForUuidFromDatabase(T::staticClass(), Value(uuid), db.get()));
    EXPECT_TRUE(r) << uuid;
    return r;
  }
};

// The link refers to the album's modelId, so an album that gets members needs an explicit modelId
// in its row.
void member(LibraryBuilder& b, int64_t album, int64_t version) {
  b.addRow("WZAlbumVersion", {{"albumId", album}, {"versionId", version}});
}

TEST(WZAlbumContent, TheVersionsAnAlbumShows) {
  enum Query { kNone, kDisabled, kEnabled };
  struct Case {
    const char* name;
    int subclass;
    const char* albumName;  // nullptr: NULL
    Query query;
    const char* queryFolder;  // "LibraryFolder": the whole library
    bool limited;             // R = {1, 2, 5}
    // nullopt demands a null list, which is a different answer from an album that shows no
    // versions.
    std::optional<Ids> expected;
  };
  // The area of F for an album of type 1: the versions of P and P2 less the trash, {1, 2, 3, 4, 8}. The
  // select matches {2, 4, 5}.
  const Case cases[] = {
      {"a named smart album without a query", 2, "x", kNone, "F", true, std::nullopt},
      {"a smart album named \"\" with a disabled query", 2, "", kDisabled, "F", true, std::nullopt},
      {"an unnamed smart album without a query: its area within R", 2, nullptr, kNone, "F", true, Ids{1, 2}},
      {"no area, R, no select", 2, nullptr, kNone, "LibraryFolder", true, std::nullopt},
      {"no area, no R, no select: every version", 2, nullptr, kNone, "LibraryFolder", false, Ids{1, 2, 3, 4, 5, 6, 7}},
      {"area and R with a select", 2, "x", kEnabled, "F", true, Ids{2}},
      {"area with a select", 2, "x", kEnabled, "F", false, Ids{2, 4}},
      {"no area, R, a select", 2, "x", kEnabled, "LibraryFolder", true, Ids{2, 5}},
      {"no area, no R, a select", 2, "x", kEnabled, "LibraryFolder", false, Ids{2, 4, 5}},
      {"a named implicit album without a query shows its area", 1, "x", kNone, "F", false, Ids{1, 2, 3, 4, 8}},
      {"a disabled query gives no select", 1, "x", kDisabled, "F", true, Ids{1, 2}},
  };
  Library lib([&](LibraryBuilder& b) {
    int i = 0;
    // The row's index becomes the album's uuid, "case0" onward. The reading loop counts through
    // the same array in the same order, so a failure names the right row.
    for (const Case& c : cases) {
      libraryfixture::Row row{{"uuid", "case" + std::to_string(i++)},
                              {"albumSubclass", c.subclass},
                              {"albumType", 1},
                              {"folderUuid", "F"},
                              {"queryFolderUuid", c.queryFolder}};
      // A name left out is stored as NULL, which differs from "": the smart album named "" answers
      // null when its query is disabled, while the unnamed one shows its area.
      if (c.albumName) row.push_back({"name", c.albumName});
      // Predicates are on in both forms, so kDisabled and kEnabled differ in nothing but the
      // enabled flag.
      if (c.query != kNone) row.push_back({"queryData", storedQuery(c.query == kEnabled, true)});
      b.addRow("WZAlbum", row);
    }
  });
  Ref<VxRidList> r = listOf({1, 2, 5});
  int i = 0;
  for (const Case& c : cases) {
    std::string uuid = "case" + std::to_string(i++);
    Ref<WZAlbum> album = lib.record<WZAlbum>(uuid.c_str());
    ASSERT_TRUE(album) << c.name;
    // The result is the intersection of the restrictions that apply. Area {1, 2, 3, 4, 8}, R {1,
    // 2, 5} and select {2, 4, 5} leave 2; without R, 2 and 4 remain. R is not an answer by itself:
    // with neither area nor select the list is null.
    EXPECT_EQ(idsOf(album->versionIdsViaSqlRestrictedToIds(c.limited ? r.get() : nullptr)), c.expected) << c.name;
  }
}

TEST(WZAlbumContent, SearchAreasMembersAndTheLegacyStackFlag) {
  Library lib([](LibraryBuilder& b) {
    // This folder lies below project P but has type 3, not the projects' type 2. When underSub
    // uses it as its query folder, it must not bring in P.
    b.addRow("WZFolder", {{"modelId", 14},
                          {"uuid", "Sub"},
                          {"folderPath", "1/10/11/14/"},
                          {"folderType", 3},
                          {"parentFolderUuid", "P"}});
    b.addRow("WZAlbum",
             {{"modelId", 50}, {"uuid", "manual"}, {"albumSubclass", 3}, {"folderUuid", "F"}, {"name", "m"}});
    b.addRow("WZAlbum",
             {{"modelId", 51}, {"uuid", "type2"}, {"albumSubclass", 2}, {"albumType", 2}, {"queryFolderUuid", "F"}});
    b.addRow(
        "WZAlbum",
        {{"modelId", 52}, {"uuid", "underSub"}, {"albumSubclass", 2}, {"albumType", 1}, {"queryFolderUuid", "Sub"}});
    // This album and plainAlbum store the same query, with an ignore flag of false, and differ in
    // albumType, 3 against 1. The last two expectations show that the stored false turns on
    // stackPicksOnly for type 3 and not for type 1.
    b.addRow("WZAlbum", {{"modelId", 53},
                         {"uuid", "gallery"},
                         {"albumSubclass", 2},
                         {"albumType", 3},
                         {"queryData", storedQuery(true, true, false)}});
    b.addRow("WZAlbum", {{"modelId", 54},
                         {"uuid", "plainAlbum"},
                         {"albumSubclass", 2},
                         {"albumType", 1},
                         {"queryData", storedQuery(true, true, false)}});
    for (int64_t v : {1, 5, 6}) member(b, 50, v);
  });
  // A manual album's members less the trash; its held list keeps the trash.
  EXPECT_EQ(idsOf(lib.record<WZAlbum>("manual")->versionIdsViaSqlRestrictedToIds(nullptr)), (Ids{1, 5}));
  EXPECT_EQ(idsOf(lib.record<WZAlbum>("manual")->versionIdList()), (Ids{1, 5, 6}));
  // Type 2 takes only the members of the manual albums below its folder.
  EXPECT_EQ(idsOf(lib.record<WZAlbum>("type2")->versionIdsInAlbumSearchArea()), (Ids{1, 5}));
  // A project subfolder as query folder contributes no projects.
  EXPECT_TRUE(lib.record<WZAlbum>("underSub")->projectUuidsInAlbumSearchArea().isNil());
  EXPECT_TRUE(lib.record<WZAlbum>("gallery")->stackPicksOnly());
  EXPECT_FALSE(lib.record<WZAlbum>("plainAlbum")->stackPicksOnly());
}

TEST(WZAlbumContent, CountsLeaveOutOriginalsTrashAndBlankMastersAndWriteNothing) {
  Library lib([](LibraryBuilder& b) {
    b.addRow("WZAlbum", {{"uuid", "trashAlbum"}, {"albumSubclass", 2}});
    b.addRow("WZAlbum", {{"uuid", "flaggedAlbum"}, {"albumSubclass", 2}});
    b.addRow("WZAlbum", {{"modelId", 60}, {"uuid", "out"}, {"albumSubclass", 3}});
    // This album is itself in the trash and has the same members as "out"; their equal counts show
    // that the album's own trash state does not matter.
    b.addRow("WZAlbum", {{"modelId", 61}, {"uuid", "in"}, {"albumSubclass", 3}, {"isInTrash", true}});
    for (int64_t v : {1, 5, 6}) {
      member(b, 60, v);
      member(b, 61, v);
    }
  });
  const std::string file = lib.dir.databaseFile("Library.tsdb");
  auto bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  struct Case {
    const char* album;
    uint64_t count;
  };
  // Trash {6, 7} less the original 7; flagged {1, 6} less the trash; members {1, 5, 6}: 5
  // has a blank master, 6 is in the trash.
  for (const Case& c : {Case{"trashAlbum", 1}, Case{"flaggedAlbum", 1}, Case{"out", 1}, Case{"in", 1}})
    EXPECT_EQ(lib.record<WZAlbum>(c.album)->versionCount(), c.count) << c.album;
  // Closing first gives anything still pending the chance to reach the file, so the byte
  // comparison covers writes made on closing too.
  lib.db->closeDatabase();
  EXPECT_EQ(bytes(), before);
}

TEST(WZAlbumVersion, MembershipByTheIndexAndBySql) {
  // The two minor versions differ in what an album without members answers: for album 72, 90 gives
  // an empty list and 92 gives null.
  for (int64_t minor : {90, 92}) {
    Library lib(
        [](LibraryBuilder& b) {
          member(b, 70, 1);
          member(b, 70, 2);
          member(b, 71, 2);
        },
        minor);
    Ref<VxRidList> none = WZAlbumVersion::versionIdListForAlbumIdFromDatabase(Value(72), lib.db.get());
    if (minor >= 92)
      EXPECT_FALSE(none);
    else
      EXPECT_EQ(idsOf(none), Ids{});
    // Album ids are accepted both as a row-id list wrapped in a Value and as an array of numbers.
    // Version 2 belongs to both albums and appears once in the union {1, 2}.
    Value both = Value(Ref<Object>(listOf({70, 71})));
    EXPECT_EQ(idsOf(WZAlbumVersion::versionIdListForAlbumsIdsFromDatabase(both, lib.db.get())), (Ids{1, 2})) << minor;
    EXPECT_EQ(idsOf(WZAlbumVersion::versionIdListForAlbumsIdsFromDatabase(Value::array({70, 71}), lib.db.get())),
              (Ids{1, 2}))
        << minor;
    EXPECT_EQ(WZAlbumVersion::albumIdsForVersionIdFromDatabase(Value(2), lib.db.get()),
              Value::set({Value(70), Value(71)}));
    // The trace starts after the earlier reads, so it records the next two calls alone. With empty
    // input both must answer without running a statement.
    storetest::StatementTrace trace(lib.db->databaseManager().get());
    EXPECT_FALSE(WZAlbumVersion::versionIdsInAlbumIdInDatabase(listOf({}).get(), Value(70), lib.db.get()));
    EXPECT_TRUE(WZAlbumVersion::albumIdsForVersionIdsFromDatabase(Value::array({}), lib.db.get()).isNil());
    EXPECT_TRUE(trace.statements().empty());
  }
}

TEST(WZFolderProject, DateRangesOneFormAgainstTheOther) {
  struct Case {
    const char* project;
    std::optional<std::pair<double, double>> single;
    std::optional<std::pair<double, double>> batch;
  };
  const Case cases[] = {
      // Visible versions 1-4 (6 is trashed).
      {"P", std::pair{1001.0, 1004.0}, std::pair{1001.0, 1004.0}},
      // Every image date NULL: no range alone, the creation date twice in the batch.
      {"P2", std::nullopt, std::pair{200.0, 200.0}},
      // No visible versions: the creation date twice in both.
      {"P3", std::pair{300.0, 300.0}, std::pair{300.0, 300.0}},
  };
  auto asPair = [](const std::optional<QZN::WZImageDateRange>& r) -> std::optional<std::pair<double, double>> {
    if (!r || !r->earliest || !r->latest) return std::nullopt;
    return std::pair{r->earliest->timeIntervalSinceReferenceDate(), r->latest->timeIntervalSinceReferenceDate()};
  };
  for (const Case& c : cases) {
    Library single;
    EXPECT_EQ(asPair(single.record<WZFolder>(c.project)->projectImageDateRange()), c.single) << c.project;
    // The batch form gets a library of its own, so a range held by a record of the single form
    // cannot answer in its place.
    Library batch;
    Ref<WZFolder> project = batch.record<WZFolder>(c.project);
    // The prefetch must come before the read: it leaves the range on the record, and the reader
    // then uses that. P2 shows the difference, 200 twice against no range.
    WZFolder::prefetchImageDateRangesForProjects({project});
    EXPECT_EQ(asPair(project->projectImageDateRange()), c.batch) << c.project;
  }
  // Without versions and without a creation date: nothing alone; an empty range, held, in
  // the batch, which no reader indexes past.
  auto noDate = [](LibraryBuilder& b) {
    b.addRow("WZFolder", {{"modelId", 15}, {"uuid", "P4"}, {"folderPath", "1/10/15/"}, {"folderType", 2}});
  };
  Library single(noDate);
  EXPECT_TRUE(single.record<WZFolder>("P4")->imageDateRangeForProject().isNil());
  EXPECT_FALSE(single.record<WZFolder>("P4")->hasImageDateRangeForProject());
  Library batch(noDate);
  Ref<WZFolder> p4 = batch.record<WZFolder>("P4");
  WZFolder::prefetchImageDateRangesForProjects({p4});
  // Held but empty is not the same as not held: after the batch the record has an answer, and that
  // answer contains no dates.
  EXPECT_TRUE(p4->hasImageDateRangeForProject());
  EXPECT_EQ(p4->imageDateRangeForProject(), Value::array({}));

  Library lib;
  EXPECT_FALSE(lib.record<WZFolder>("P")->localizedNameFromDate(std::nullopt));
  // Date(0) is a real date here and must give a text; having no date is expressed by nullopt.
  std::optional<std::string> text = lib.record<WZFolder>("P")->localizedNameFromDate(platform::Date(0));
  ASSERT_TRUE(text);
  // A localized text varies with the locale, so the test checks that there is one and not how it
  // reads.
  EXPECT_FALSE(text->empty());
}

}  // namespace
