// The translation of stored queries into select trees: the tree each criterion and filter
// gives, the log lines of what gives nothing, and the lookups in the database that asks.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "library/model/WZAlbumQueryAccess.h"
#include "platform/Log.h"
#include "query/QueryTestSupport.h"
#include "query/StoredQueryTestSupport.h"
#include "query/WZInvertSelect.h"
#include "query/WZMultiItemQuery.h"
#include "query/WZSelect.h"
#include "query/WZSelectGroup.h"
#include "query/WZSingleItemQuery.h"

namespace {

using platform::Ref;
using platform::Value;
using platform::ValueArray;
using QZN::WZInvertSelect;
using QZN::WZMultiItemQuery;
using QZN::WZSelect;
using QZN::WZSelectGroup;
using QZN::WZSingleItemQuery;

// A canonical text of a tree: the class and rendered SQL with its bindings of each plain node,
// "not(...)" for an inversion and the combine word with the members for a group.
std::string dump(const WZSelect* node) {
  // A missing node has a text too, so an inversion around nothing can be told from no select at
  // all: "not(nil)" against "nil".
  if (!node) return "nil";
  // Inversions and groups are selects themselves, so they must be recognised before the general
  // rendering at the end, which would lose their structure.
  if (auto* inv = dynamic_cast<const WZInvertSelect*>(node)) return "not(" + dump(inv->select().get()) + ")";
  if (auto* group = dynamic_cast<const WZSelectGroup*>(node)) {
    std::string out = WZSelect::combineAsString(group->combine()).value_or("?") + "[";
    // Members are printed in the order the group holds them, which lets the cases check the order
    // as well as the content.
    for (size_t i = 0; i < group->subQueries().size(); ++i) out += (i ? ", " : "") + dump(group->subQueries()[i].get());
    return out + "]";
  }
  ValueArray values;
  QZN::WZBindingVariables variables;
  // The call fills `values` while it renders the SQL. The database is null here, so the text must
  // come from the node alone; a node that gives no SQL is shown as "-".
  std::string sql = node->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, nullptr).value_or("-");
  // Line breaks in the rendered SQL are removed so that the expected trees can be written as one
  // line.
  std::erase(sql, '\n');
  std::string out = node->getClass()->name() + ": " + sql;
  // The bindings follow in placeholder order, each after " | ", as in "mainRating>=? | 3". Two
  // trees with the same SQL but different values therefore differ.
  for (const Value& v : values) out += " | " + v.description();
  return out;
}

// Builds the criterion from an info dictionary, the form a stored query has, so the reading of
// that dictionary is covered along with the translation.
Ref<WZSingleItemQuery> criterion(int32_t type, const char* key, int64_t qualifier, Value first = Value(),
                                 Value second = Value()) {
  Value d = querytest::criterionEntry(type, key, static_cast<int>(qualifier), first);
  // The second value is written only when there is one, so a criterion with a single operand has
  // no such key at all rather than a key with a nil value.
  if (!second.isNil()) d.mutableDictionary()[Value("querySecondValue")] = second;
  return WZSingleItemQuery::createWithInfoDictionary(d);
}

// Filters are put together with setters instead of a dictionary, so the cases can nest finished
// query objects directly.
Ref<WZMultiItemQuery> filter(int32_t type, int32_t matchType, std::vector<Ref<QZN::WZQuery>> subqueries) {
  auto f = platform::makeRef<WZMultiItemQuery>(0);
  f->setType(type);
  f->setMatchType(matchType);
  // Enabled explicitly, because a disabled filter translates to nothing and would make each case
  // fail for the wrong reason.
  f->setIsEnabled(true);
  f->setSubqueries(subqueries);
  return f;
}

// Console lines while in scope.
class LogCapture {
 public:
  // Installing the new sink returns the former one, kept for the destructor. The lambda holds
  // `this`, so the object must stay where it was built while the sink is in use. Each line is
  // copied into a string, since the view need not outlive the call.
  LogCapture() : old_(platform::setConsoleLogSink([this](std::string_view l) { lines.emplace_back(l); })) {}
  // Puts the former sink back, so captures that are nested unwind in reverse order and no line
  // reaches a destroyed object.
  ~LogCapture() { platform::setConsoleLogSink(old_); }
  // Must stay declared before old_: members are initialised in declaration order, and setting old_
  // already installs the sink that writes to this vector.
  std::vector<std::string> lines;

 private:
  platform::LogSink old_;
};

class Translation : public ::testing::Test {
 protected:
  // Runs before each test, so a test doesn't depend on another one having registered the classes
  // and can be run alone.
  void SetUp() override { QZN::registerQueryClasses(); }
};

TEST_F(Translation, CriteriaBecomeTheirTrees) {
  // The text ends inside the parenthesis of the inner select. Each case adds its condition on the
  // master and closes it, as in "isMissing=?) | 1".
  const std::string master =
      "WZSelect: select distinct modelId from WZVersion where masterUuid in (select distinct "
      "uuid from WZMaster where ";
  struct Case {
    const char* name;
    Ref<WZSingleItemQuery> query;
    // An empty text turns the comparison off for a case whose tree is checked in parts after the
    // loop.
    std::string tree;
    const char* log;  // a console line that must appear, or nullptr
  };
  // Some values change on the way. A file size of 1000 becomes the range 990 to 1100, while 0 is
  // compared exactly in the property table. The location "{1, 2, 3, 4}" is read as x, y, width and
  // height: longitude runs from 1 to 1 + 3 = 4 and latitude from 2 to 2 + 4 = 6. "In no project"
  // ignores its value "Trip" and binds only the folder conditions.
  const Case cases[] = {
      {"rating at least 3", criterion(5, "basicProperties.MainRating", 8, Value(3)),
       "WZRatingSelect: select distinct modelId from WZVersion where mainRating>=? | 3", nullptr},
      {"rating range", criterion(5, "basicProperties.MainRating", 11, Value(1), Value(4)),
       "WZRatingSelect: select distinct modelId from WZVersion where (mainRating>=? and mainRating<=?) | 1 | 4",
       nullptr},
      {"rating without a comparator", criterion(5, "basicProperties.MainRating", 23, Value(3)), "nil",
       "Unsupported qualifier 23 for single-item query type 5"},
      {"file size 1000", criterion(13, "basicProperties.FileSize", 5, Value(1000)),
       master + "(fileSize>=? and fileSize<=?)) | 990 | 1100", nullptr},
      {"color labels with a qualifier without a list form",
       criterion(20, "basicProperties.ColorLabel", 7, Value::array({1, 3})),
       "WZSelect: select distinct modelId from WZVersion", nullptr},
      {"no color label", criterion(20, "basicProperties.ColorLabel", 6),
       "not(WZRatingSelect: select distinct modelId from WZVersion)", nullptr},
      {"all faces named", criterion(40, "faces", 63),
       "except[WZSelect: select distinct modelId from WZVersion where masterUuid in (#?) | <null>, "
       "WZSelect: select distinct modelId from WZVersion where masterUuid in (#?) | <null>]",
       nullptr},
      {"published anywhere", criterion(60, "published", 1), "", nullptr},
      {"file status: in the library", criterion(16, "fileStatus", 5, Value(1)), master + "fileIsReference=?) | 0",
       nullptr},
      {"file status: referenced", criterion(16, "fileStatus", 5, Value(2)), master + "fileIsReference=?) | 1", nullptr},
      {"file status: online", criterion(16, "fileStatus", 5, Value(3)),
       master + "((fileVolumeUuid in (select distinct uuid from WZVolume where isOffline=?) or fileIsReference=?) and "
                "isMissing=?)) | 0 | 0 | 0",
       nullptr},
      {"file status: offline or missing", criterion(16, "fileStatus", 5, Value(4)),
       master + "(fileVolumeUuid in (select distinct uuid from WZVolume where isOffline=?) or isMissing=?)) | 1 | 1",
       nullptr},
      {"face name does not contain", criterion(40, "faces", 24, Value("A_n")),
       "not(WZSelect: select distinct modelId from WZVersion where masterUuid in (#?) | <null>)", nullptr},
      {"album name is not", criterion(13, "basicProperties.AlbumName", 26, Value("Trip")),
       "not(WZSelect: select distinct versionId from WZAlbumVersion where albumId in (select distinct modelId from "
       "WZAlbum where (albumSubclass=? and isInTrash=? and isMagic=? and name like ? escape '\\')) | 3 | 0 | 0 | Trip)",
       nullptr},
      {"not in the album of an id", criterion(13, "basicProperties.AlbumModelId", 6, Value(20)),
       "not(WZSelect: select distinct versionId from WZAlbumVersion where albumId=? | 20)", nullptr},
      {"in no project", criterion(56, "project", 29, Value("Trip")),
       "not(WZSelect: select distinct modelId from WZVersion where projectUuid in (select distinct uuid from WZFolder "
       "where (folderType=? and isHidden=?)) | 2 | 0)",
       nullptr},
      {"file size 0", criterion(13, "basicProperties.FileSize", 5, Value(0)),
       "WZPropertySelect: select distinct versionId from WZOtherProperty where (propertyKey=? and propertyType=?) and "
       "numberProperty=? | FileSize | 5 | 0",
       nullptr},
      {"location", criterion(30, "location", 11, Value("{1, 2, 3, 4}")),
       "intersect[WZPropertySelect: select distinct versionId from WZExifNumberProperty where (propertyKey=?) and "
       "(numberProperty>=? and numberProperty<=?) | Latitude | 2 | 6, WZPropertySelect: select distinct versionId from "
       "WZExifNumberProperty where (propertyKey=?) and (numberProperty>=? and numberProperty<=?) | Longitude | 1 | 4]",
       nullptr},
      {"capture year", criterion(6, "exifProperties.CaptureYear", 14, Value(2009)),
       "WZPropertySelect: select distinct versionId from WZExifNumberProperty where (propertyKey=?) and "
       "numberProperty=? | CaptureYear | 2009",
       nullptr},
      {"bare custom key", criterion(13, "Photographer", 25, Value("Ann")),
       "WZPropertySelect: select distinct versionId from WZOtherProperty where (propertyKey=? and propertyType=?) and "
       "stringId in (select distinct modelId from WZUniqueString where stringProperty like ? escape '\\') | "
       "Photographer | 7 | Ann",
       nullptr},
      {"file status: missing", criterion(16, "fileStatus", 5, Value(5)), master + "isMissing=?) | 1", nullptr},
      {"file status 9", criterion(16, "fileStatus", 5, Value(9)), "nil",
       "[WZSingleItemQuery predicate]: Invalid file status type: 9"},
      {"file name without a comparator", criterion(13, "basicProperties.FileName", 31, Value("IMG")), "nil",
       "Unsupported qualifier 31 for single-item query type 13"},
      {"unknown type 7", criterion(7, "x", 5, Value(1)), "nil", "Unknown/Unexpected single-item query type: 7"},
      {"event criterion alone", criterion(8, nullptr, 5, Value("Roll")), "nil",
       "Unknown/Unexpected single-item query type: 8"},
      {"location that is no rectangle", criterion(30, "location", 11, Value("north")), "nil", nullptr},
      {"face key 0", criterion(41, "faceKey", 5, Value(0)), "nil",
       "Unexpected type of firstValue for FaceKeyQuery: NSNumber"},
      {"versions by id", criterion(57, "modelId", 2, Value::array({4, 5})),
       "not(WZSelect: select distinct modelId from WZVersion where modelId in (#?) | (4, 5))", nullptr},
  };
  for (const Case& c : cases) {
    // A criterion that couldn't be built stops the test here, before it is handed to the
    // translation.
    ASSERT_TRUE(c.query) << c.name;
    // A new capture for each case, set up before the translation runs, so a line logged by an
    // earlier case can't satisfy a later one.
    LogCapture log;
    // The select is a temporary that lives until the end of this statement, long enough for dump
    // to walk it through the raw pointer.
    std::string tree = dump(WZSelect::selectFromSingleItemQuery(c.query.get()).get());
    if (!c.tree.empty()) {
      EXPECT_EQ(tree, c.tree) << c.name;
    }
    if (c.log) {
      // The whole line has to be equal, not just contain the text. The tree is added to the
      // failure message because it shows what came out instead.
      EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), c.log), log.lines.end()) << c.name << ": " << tree;
    }
  }
  // A published criterion without a service name restricts to the albums of type 7 in the
  // three service folders.
  std::string published = dump(WZSelect::selectFromSingleItemQuery(criterion(60, "published", 1).get()).get());
  // Only the inner select is searched for, so the check doesn't depend on what is wrapped around
  // it or on the order of the bound folders.
  EXPECT_NE(published.find("select distinct versionId from WZAlbumVersion where albumId in (select distinct modelId "
                           "from WZAlbum where (folderUuid in (#?) and albumType=?))"),
            std::string::npos)
      << published;
  EXPECT_NE(published.find("QZHPublishServiceFlickr"), std::string::npos) << published;
  // Date criteria: a relative date starts at the local start of a day; a text that means
  // nothing to the date parser gives nothing and marks the criterion invalid.
  auto recent = criterion(6, "exifProperties.ImageDate", 18);
  // Just the start is compared, because the bound date depends on the day the test runs.
  EXPECT_TRUE(dump(WZSelect::selectFromSingleItemQuery(recent.get()).get())
                  .starts_with("WZSelect: select distinct modelId from WZVersion where imageDate>=? | "));
  // Asked after the translation, since that is the step that can mark a date criterion invalid.
  EXPECT_TRUE(recent->isValid());
  auto nonsense = criterion(9, "ImageDate", 14, Value("zzz"));
  // This call has to come before the check of isValid below: the unreadable text is noticed only
  // while translating.
  EXPECT_FALSE(WZSelect::selectFromSingleItemQuery(nonsense.get()));
  EXPECT_FALSE(nonsense->isValid());
  // A disabled criterion gives nothing.
  auto off = criterion(5, "basicProperties.MainRating", 8, Value(3));
  // The criterion is the one that gives a rating select in the first case above, so the flag alone
  // accounts for the empty result.
  off->setIsEnabled(false);
  EXPECT_FALSE(WZSelect::selectFromSingleItemQuery(off.get()));
}

TEST_F(Translation, FiltersCombineTheirSubqueries) {
  // A function rather than one shared object, so each use in the cases gets a criterion of its
  // own.
  auto rating = [] { return criterion(5, "basicProperties.MainRating", 8, Value(3)); };
  const std::string ratingTree = "WZRatingSelect: select distinct modelId from WZVersion where mainRating>=? | 3";
  const std::string keywords = "WZSelect: select distinct versionId from WZKeywordForVersion";
  struct Case {
    const char* name;
    Ref<WZMultiItemQuery> query;
    std::string tree;
  };
  // The match type picks the combination: 0 gives a union, 1 an intersection, 16 and 17 the
  // inversion of each. In the first case the keyword filter is listed first, yet the rating select
  // comes out in front. A criterion of unknown type adds no member, so "any of nothing" is nil,
  // while its negation stays as "not(nil)". A group with one member keeps its brackets, as
  // "intersect[...]" in the nested case shows.
  const Case cases[] = {
      {"all: the rating select first", filter(1, 1, {filter(4, 48, {}), rating()}),
       "intersect[" + ratingTree + ", " + keywords + "]"},
      {"any of nothing", filter(1, 0, {criterion(7, "x", 5, Value(1))}), "nil"},
      {"except any of nothing", filter(1, 16, {criterion(7, "x", 5, Value(1))}), "not(nil)"},
      {"event filter without enabled criteria", filter(3, 17, {}), "nil"},
      {"keywords missing", filter(4, 49, {}), "not(" + keywords + ")"},
      {"nested groups", filter(2, 0, {rating(), filter(31, 17, {rating()})}),
       "union[" + ratingTree + ", not(intersect[" + ratingTree + "])]"},
      {"unhandled type", filter(7, 0, {rating()}), "nil"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump(WZSelect::selectFromFilter(c.query.get()).get()), c.tree) << c.name;
  // Its one criterion would translate when enabled, so nothing but the filter's own flag can empty
  // the result.
  auto disabled = filter(1, 0, {rating()});
  disabled->setIsEnabled(false);
  EXPECT_FALSE(WZSelect::selectFromFilter(disabled.get()));
}

// Lookups go to the database that evaluates the query, not only to a default one (the
// plug-in never sets one).
TEST_F(Translation, LookupsUseTheAskingDatabase) {
  querytest::RatedLibrary lib({.minorVersion = 92});
  auto& b = lib.builder();
  // The event is found by name in steps: "Roll 1" leads to the uuid IG1, that to master M3 and so
  // to version 3. Master M5 belongs to IG2 and shows that other groups stay out.
  b.addRow("WZImportGroup", {{"modelId", 1}, {"uuid", "IG1"}, {"name", "Roll 1"}});
  b.addRow("WZMaster", {{"modelId", 3}, {"uuid", "M3"}, {"importGroupUuid", "IG1"}});
  b.addRow("WZMaster", {{"modelId", 5}, {"uuid", "M5"}, {"importGroupUuid", "IG2"}});
  // The criterion names the album by its uuid AL1, but the membership row holds the id 20, so
  // translating it takes a lookup before version 5 can be found.
  b.addRow("WZAlbum", {{"modelId", 20}, {"uuid", "AL1"}, {"name", "Trip"}});
  b.addRow("WZAlbumVersion", {{"modelId", 1}, {"albumId", 20}, {"versionId", 5}});
  // Here the lookup goes the other way: the criterion gives the folder id 40, while the version
  // refers to its project by the uuid F40.
  b.addRow("WZFolder", {{"modelId", 40}, {"uuid", "F40"}, {"name", "Project"}, {"folderType", 2}});
  b.addRow("WZVersion", {{"modelId", 10}, {"name", "IMG_10"}, {"masterUuid", "M10"}, {"projectUuid", "F40"}});
  Ref<QZN::WZDatabase> db = lib.open();
  ASSERT_TRUE(db);
  // A missing select becomes an empty list, so a failed lookup shows up as a plain mismatch with
  // the case's name instead of a null dereference. No limit is passed, so the ids depend on the
  // select alone.
  auto matching = [&](const Ref<WZSelect>& s) {
    return s ? querytest::ids(s->matchingVersionIdsLimitedToFromDatabase(nullptr, db.get())) : std::vector<uint64_t>{};
  };
  struct Case {
    const char* name;
    Ref<WZMultiItemQuery> query;
    std::vector<uint64_t> ids;
  };
  // Each case needs a value that only the rows written above can supply, so a translation that
  // asked some other database would not arrive at these ids.
  const Case cases[] = {
      {"event filter", filter(3, 0, {criterion(8, nullptr, 5, Value("Roll 1"))}), {3}},
      {"album by uuid", filter(1, 1, {criterion(55, "album", 5, Value("AL1"))}), {5}},
      {"project by folder id", filter(1, 1, {criterion(56, "project", 5, Value(querytest::listOf({40})))}), {10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matching(c.query->selectForQuery(db.get())), c.ids) << c.name;
    // Through the library's seam, as a version asks.
    auto access = QZN::WZAlbumQueryAccess::installed();
    // The seam answers a general object, so it is cast back to a select before it goes through the
    // same evaluation; both ways must give the same ids.
    Ref<platform::Object> viaSeam = access->selectForQueryInDatabase(*c.query, db.get());
    EXPECT_EQ(matching(platform::refCast<WZSelect>(viaSeam)), c.ids) << c.name;
  }
}

// The whole road of a deep stored query: past the reader's limits (also through shared
// filters, counted as often as they are reached) it never decodes; at the limit it reads,
// translates and evaluates on a thread of the default stack size.
TEST_F(Translation, DeepStoredQueriesAreRefusedOrEvaluatedWhole) {
  using platform::KeyedUnarchiver;
  // The third pair is the telling one: 100 levels with shared filters are refused too, because a
  // filter reached along several paths counts each time and not once per stored object.
  for (auto [levels, shared] : {std::pair{200, false}, std::pair{200, true}, std::pair{100, true}}) {
    KeyedUnarchiver::Result r = KeyedUnarchiver::unarchiveTopLevelObject(querytest::deepFilterArchive(levels, shared));
    // The reader has to refuse the archive as a whole: the status says Damaged and the root is
    // nil, so no caller can go on with a half-read query.
    EXPECT_EQ(r.status, KeyedUnarchiver::Status::Damaged) << levels << (shared ? " shared" : "");
    EXPECT_TRUE(r.root.isNil());
  }

  querytest::RatedLibrary lib({.minorVersion = 92});
  Ref<QZN::WZDatabase> db = lib.open();
  ASSERT_TRUE(db);
  // The depth is found by trying what the archiver accepts instead of being written down, so the
  // test keeps working at the edge if the limit moves.
  int levels = querytest::deepestWhere([](int n) {
    return platform::KeyedArchiver::archivedDataWithRootObject(querytest::nestedFilter(n)).has_value();
  });
  // Going through the archive and back shows that the reader takes what the archiver wrote at this
  // depth; a nil here would mean that the two limits disagree.
  Value stored = querytest::roundTripThroughArchive(querytest::nestedFilter(levels));
  ASSERT_FALSE(stored.isNil());
  std::vector<uint64_t> deep, shallow;
  // Recursion depth is the point here: on some platforms a new thread gets a much smaller stack
  // than the main one, so translating, describing and evaluating the deep tree all happen on it.
  std::thread([&] {
    Ref<WZMultiItemQuery> f = WZMultiItemQuery::createWithInfoDictionary(stored);
    Ref<WZMultiItemQuery> one = WZMultiItemQuery::createWithInfoDictionary(querytest::nestedFilter(1));
    // An early return leaves both lists empty. They would then compare as equal, which is why the
    // check that `shallow` has ids is needed after the join.
    if (!f || !one) return;
    Ref<WZSelect> s = f->selectForQuery(db.get());
    if (!s) return;
    (void)s->description();
    // Both lists belong to the test's own frame. The join makes the thread's writes complete
    // before they are read below.
    deep = querytest::ids(s->matchingVersionIdsLimitedToFromDatabase(nullptr, db.get()));
    shallow = querytest::ids(one->selectForQuery(db.get())->matchingVersionIdsLimitedToFromDatabase(nullptr, db.get()));
  }).join();
  EXPECT_FALSE(shallow.empty());
  // More nesting must not change the answer: the deepest query has to find the same versions as
  // the one with a single level.
  EXPECT_EQ(deep, shallow);
}

}  // namespace
