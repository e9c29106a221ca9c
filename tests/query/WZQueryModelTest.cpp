// The stored query model: filters and criteria read from and written to their stored
// dictionaries (also through keyed archives), copied, changed and observed.

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/model/WZAlbumQueryAccess.h"
#include "library/model/WZModel.h"
#include "library/model/WZPropertyMgr.h"
#include "platform/Calendar.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/PropertyList.h"
#include "platform/StringsTableTestSupport.h"
#include "platform/TimeZone.h"
#include "query/QueryClasses.h"
#include "query/StoredQueryTestSupport.h"
#include "query/WZMultiItemQuery.h"
#include "query/WZSingleItemQuery.h"

namespace {

using platform::Date;
using platform::Ref;
using platform::Value;
using platform::ValueArray;
using querytest::criterionEntry;
using querytest::deepestWhere;
using querytest::deepFilterArchive;
using querytest::filterEntry;
using querytest::nestedFilter;
using querytest::roundTripThroughArchive;
using QZN::WZMultiItemQuery;
using QZN::WZQuery;
using QZN::WZQueryChangeObserver;
using QZN::WZSingleItemQuery;

// A class registered under a built name that is no query.
class NotAQuery : public platform::Object {
  QUILLAN_CLASS
};

}  // namespace

// The name carries the QZN_ prefix, so a stored "NotAQuery" does resolve to a class. The reader
// then has to refuse it for not being a query, a different path from an unknown name.
QUILLAN_DEFINE_CLASS_NAMED(
    NotAQuery, "QZN_NotAQuery", platform::Object, [] { return Ref<platform::Object>(new NotAQuery()); }, nullptr)

namespace {

// Keeps the reports in order of arrival, so a test can check how many there were as well as what
// they said. The object pointer is kept for comparison and owns nothing.
class RecordingObserver : public WZQueryChangeObserver {
 public:
  struct Call {
    WZQuery* object;
    // Stays nullopt when the change came without a key path, as it does for changes inside a
    // criterion.
    std::optional<std::string> keyPath;
  };
  void observeChangeToObjectForKeyPath(WZQuery* object, const std::optional<std::string>& keyPath) override {
    calls.push_back({object, keyPath});
  }
  std::vector<Call> calls;
};

// Type, qualifier and first value of each subquery, in order.
std::vector<std::tuple<int64_t, int64_t, bool>> shape(const WZMultiItemQuery& filter) {
  // Each tuple is type, qualifier and enabled flag. A nested filter has no qualifier and gets -1,
  // so it can't be mistaken for a criterion with qualifier 0.
  std::vector<std::tuple<int64_t, int64_t, bool>> out;
  for (const Ref<WZQuery>& q : filter.subqueries()) {
    auto c = platform::refCast<WZSingleItemQuery>(q);
    out.emplace_back(q->type(), c ? c->qualifier() : -1, q->isEnabled());
  }
  return out;
}

class QueryModel : public ::testing::Test {
 protected:
  // Stored dictionaries name their classes as text, so the classes must be registered before a
  // test reads one. It runs for each test, so registering again has to be harmless.
  void SetUp() override { QZN::registerQueryClasses(); }
};

// ===== Reading =============================================================================

TEST_F(QueryModel, EmptyStoredFilterIsTheDefaultAlbumFilter) {
  // Four disabled criteria and, last, a disabled nested filter of type 4. The order counts, since
  // index 0 is taken below as the rating criterion.
  const std::vector<std::tuple<int64_t, int64_t, bool>> defaults = {
      {5, 8, false}, {22, 5, false}, {20, 5, false}, {14, 23, false}, {4, -1, false}};
  for (const Value& stored : {Value(), Value::dictionary({})}) {
    Ref<WZMultiItemQuery> f = WZMultiItemQuery::createWithInfoDictionary(stored);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isEnabled());
    EXPECT_EQ(f->type(), 1);
    EXPECT_EQ(f->matchType(), 0);
    EXPECT_EQ(shape(*f), defaults);
    auto rating = platform::refCast<WZSingleItemQuery>(f->subqueries()[0]);
    EXPECT_TRUE(rating->isDefaultRatingQuery());
    // The filter is enabled itself but nothing in it is, so there is no condition to select by and
    // the select is null.
    EXPECT_FALSE(f->hasEnabledPredicates());
    EXPECT_FALSE(f->selectForQuery());
  }
}

// Newer keys win over older ones: queryMatchType 16 beats queryMatchAll, which alone gives 1 for
// YES and 0 for NO. The old stack flag is kept for later conversion unless queryStackPicksOnly is
// stored too.
TEST_F(QueryModel, ReadsFlagsAndLegacyKeys) {
  struct Case {
    const char* name;
    Value stored;
    int32_t matchType;
    bool stackPicksOnly;
    Value legacy;
  };
  auto with = [](std::initializer_list<std::pair<Value, Value>> items) {
    Value d = Value::dictionary(items);
    // The type makes the dictionary non-empty. An empty one would be read as the default album
    // filter and bring its five subqueries along.
    d.mutableDictionary()[Value("queryType")] = Value(2);
    return d;
  };
  const Case cases[] = {
      {"match-all YES alone", with({{"queryMatchAll", true}}), 1, false, Value()},
      {"match-all NO alone", with({{"queryMatchAll", false}}), 0, false, Value()},
      {"match type wins", with({{"queryMatchAll", true}, {"queryMatchType", 16}}), 16, false, Value()},
      {"legacy stack flag NO", with({{"queryIgnoreStackGroupings", false}}), 0, false, QZN::gWZFalse},
      {"legacy stack flag YES", with({{"queryIgnoreStackGroupings", true}}), 0, false, QZN::gWZTrue},
      {"stack picks win over the legacy flag",
       with({{"queryIgnoreStackGroupings", false}, {"queryStackPicksOnly", true}}), 0, true, Value()},
      {"wrong kinds read as NO and 0", with({{"queryMatchType", "x"}, {"queryStackPicksOnly", Value::array({})}}), 0,
       false, Value()},
  };
  for (const Case& c : cases) {
    Ref<WZMultiItemQuery> f = WZMultiItemQuery::createWithInfoDictionary(c.stored);
    ASSERT_TRUE(f) << c.name;
    EXPECT_EQ(f->matchType(), c.matchType) << c.name;
    EXPECT_EQ(f->stackPicksOnly(), c.stackPicksOnly) << c.name;
    // Kind and value are compared separately so that a flag that was not stored (nil) stays
    // distinct from a stored NO.
    EXPECT_EQ(f->preConversionIgnoreStackGroupings().kind(), c.legacy.kind()) << c.name;
    EXPECT_EQ(f->preConversionIgnoreStackGroupings(), c.legacy) << c.name;
    EXPECT_TRUE(f->subqueries().empty()) << c.name;
  }
}

TEST_F(QueryModel, SkipsEntriesThatNameNoQueryClass) {
  // Each bad entry starts as a valid criterion and differs in its class name alone, so the name
  // must be the reason it is skipped.
  Value noClass = criterionEntry(22, "isFlagged", 5, Value(1));
  noClass.mutableDictionary().erase(Value("queryClassName"));
  Value unknown = criterionEntry(22, "isFlagged", 5, Value(1));
  unknown.mutableDictionary()[Value("queryClassName")] = Value("WZNoSuchQuery");
  Value notQuery = criterionEntry(22, "isFlagged", 5, Value(1));
  notQuery.mutableDictionary()[Value("queryClassName")] = Value("NotAQuery");
  Value base = criterionEntry(22, "isFlagged", 5, Value(1));
  // The shared base class is a known name too, but it is not a kind of query that can be stored.
  base.mutableDictionary()[Value("queryClassName")] = Value("WZQuery");
  Value prefixed = criterionEntry(22, "isFlagged", 5, Value(1));
  // Stored names carry no build prefix and the reader adds it, so a name that already has it finds
  // no class.
  prefixed.mutableDictionary()[Value("queryClassName")] = Value("QZN_WZSingleItemQuery");

  Value stored = filterEntry({criterionEntry(5, "basicProperties.MainRating", 7, Value(2)), noClass, unknown,
                              Value("not a dictionary"), notQuery, base, prefixed,
                              criterionEntry(20, "basicProperties.ColorLabel", 6, Value(1)), filterEntry({}, 4, 48)});
  Ref<WZMultiItemQuery> f = WZMultiItemQuery::createWithInfoDictionary(stored);
  ASSERT_TRUE(f);
  // Three of the nine entries remain, in their stored order. A bad entry is dropped by itself and
  // does not make the whole filter fail.
  EXPECT_EQ(shape(*f), (std::vector<std::tuple<int64_t, int64_t, bool>>{{5, 7, true}, {20, 6, true}, {4, -1, true}}));
  // The kept subqueries report to the filter that read them.
  RecordingObserver top;
  f->addChangeObserver(&top);
  f->subqueries()[1]->setIsEnabled(false);
  // One report shows that the reader connected the subqueries to the filter, just as adding them
  // by hand would.
  EXPECT_EQ(top.calls.size(), 1u);
  f->removeChangeObserver(&top);
}

TEST_F(QueryModel, DeepStoredTreesAreBoundedAndWalkWithinAThreadStack) {
  using platform::KeyedUnarchiver;
  // Past the archive reader's limit the stored data fails as a whole.
  KeyedUnarchiver::Result tooDeep = KeyedUnarchiver::unarchiveTopLevelObject(deepFilterArchive(200));
  // 200 nested filters exceed what the archive reader accepts. The result is an error status with
  // a nil root, not a tree cut off at the limit.
  EXPECT_EQ(tooDeep.status, KeyedUnarchiver::Status::Damaged);
  EXPECT_TRUE(tooDeep.root.isNil());
  KeyedUnarchiver::Result shallow = KeyedUnarchiver::unarchiveTopLevelObject(deepFilterArchive(20));
  ASSERT_EQ(shallow.status, KeyedUnarchiver::Status::Decoded) << shallow.error;
  EXPECT_TRUE(WZMultiItemQuery::createWithInfoDictionary(shallow.root));

  // The deepest tree the archiver writes reads back from its archive.
  int levels = deepestWhere(
      [](int n) { return platform::KeyedArchiver::archivedDataWithRootObject(nestedFilter(n)).has_value(); });
  // Levels is the largest nesting the archiver agrees to write. Writer and reader must agree on
  // it, or a filter could be saved and then not be opened again.
  Value archived = roundTripThroughArchive(nestedFilter(levels));
  ASSERT_FALSE(archived.isNil());

  // A dictionary built in memory past the reader's own bound is refused; one at it reads.
  int cap = deepestWhere([](int n) { return nestedFilter(n).depth() <= WZMultiItemQuery::kMaxStoredDepth; });
  // cap counts nested filters while kMaxStoredDepth limits the depth of the whole value, so the
  // level count is searched for and not taken from the constant. One level more gives null.
  EXPECT_FALSE(WZMultiItemQuery::createWithInfoDictionary(nestedFilter(cap + 1)));

  // Reading, copying, writing, describing and releasing the deepest trees on a thread of
  // the default stack size.
  for (const Value& stored : {archived, nestedFilter(cap)}) {
    // The flags start false, so a failed read, which leaves the thread function early, makes the
    // checks after the join fail.
    bool sameAfterCopy = false;
    bool sameAfterWrite = false;
    size_t described = 0;
    // These operations walk the tree recursively, and a new thread often has a smaller stack than
    // the main one. The filter and its copy are locals of the function, so their release runs on
    // this stack as well.
    std::thread([&] {
      Ref<WZMultiItemQuery> f = WZMultiItemQuery::createWithInfoDictionary(stored);
      if (!f) return;
      Ref<WZQuery> c = f->copy();
      sameAfterWrite = f->infoDictionary() == stored;
      sameAfterCopy = c->infoDictionary() == stored;
      described = f->description().size();
    }).join();
    EXPECT_TRUE(sameAfterWrite);
    EXPECT_TRUE(sameAfterCopy);
    EXPECT_GT(described, 0u);
  }
}

// ===== Writing =============================================================================

TEST_F(QueryModel, WriteReadWriteGivesTheSameDictionary) {
  // A relative date criterion: it has no first value, and its unit and time value carry the
  // meaning, so both must survive the trip.
  Value first = criterionEntry(6, "exifProperties.ImageDate", 18, Value(), true);
  first.mutableDictionary()[Value("queryTimeUnit")] = Value("weeks");
  first.mutableDictionary()[Value("queryTimeValue")] = Value(2);
  Value stacked = criterionEntry(11, "properties.any", 23, Value("beach"));
  // The value stack mixes a text and a number to show that entries keep their kinds.
  stacked.mutableDictionary()[Value("valueStack")] = Value::array({"a", 2});
  Value stored = filterEntry(
      {first, stacked, filterEntry({criterionEntry(20, "basicProperties.ColorLabel", 5, Value::array({1, 3}))}, 4, 33)},
      1, 1);
  Ref<WZMultiItemQuery> f = WZMultiItemQuery::createWithInfoDictionary(stored);
  ASSERT_TRUE(f);
  // The written form is the reference from here on, not the stored one, because writing adds keys
  // such as queryPredicateComponents that the input did not have.
  Value written = f->infoDictionary();
  // Class names are stored without the build prefix; an enabled filter adds its components.
  EXPECT_EQ(written["queryClassName"], Value("WZMultiItemQuery"));
  EXPECT_EQ(written["querySubqueries"].at(0)["queryClassName"], Value("WZSingleItemQuery"));
  EXPECT_EQ(written["queryPredicateComponents"], Value(1));
  EXPECT_EQ(written["querySubqueries"].at(0)["queryTimeUnit"], Value("weeks"));

  // One pass reads the written dictionary directly and the other after an archive round trip,
  // which tells a loss in the query code from one in the archiving.
  for (const Value& again : {written, roundTripThroughArchive(written)}) {
    Ref<WZMultiItemQuery> g = WZMultiItemQuery::createWithInfoDictionary(again);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->infoDictionary(), written);
  }
  // Type 0 is not stored, neither alone nor as a subquery.
  auto none = platform::makeRef<WZMultiItemQuery>(0);
  EXPECT_TRUE(none->infoDictionary().isNil());
  f->addSubquery(none);
  // The filter has four subqueries now, but the one of type 0 is left out, so the three original
  // ones are written.
  EXPECT_EQ(f->infoDictionary()["querySubqueries"].count(), 3u);
}

// ===== Changes =============================================================================

TEST_F(QueryModel, ChangesTravelUpMarkingEveryFilterStale) {
  // Three levels: a criterion in a middle filter in a top filter. A change at the bottom has to
  // pass both filters to reach the observer.
  Ref<WZMultiItemQuery> top = WZMultiItemQuery::createWithInfoDictionary(
      filterEntry({filterEntry({criterionEntry(5, "basicProperties.MainRating", 8, Value(2))}, 2)}));
  ASSERT_TRUE(top);
  auto middle = platform::refCast<WZMultiItemQuery>(top->subqueries()[0]);
  auto rating = platform::refCast<WZSingleItemQuery>(middle->subqueries()[0]);
  ASSERT_TRUE(middle && rating);
  RecordingObserver album;
  top->addChangeObserver(&album);
  top->addChangeObserver(&album);  // once only
  (void)top->selectForQuery();
  (void)middle->selectForQuery();
  // Both selects were built just before, so the filters start out fresh. Otherwise the staleness
  // checked after the change would prove nothing.
  EXPECT_FALSE(top->selectIsStale());
  const uint64_t topBefore = top->sequenceNumber(), middleBefore = middle->sequenceNumber();

  rating->setQualifier(7);
  // The observer was added twice but is called once.
  ASSERT_EQ(album.calls.size(), 1u);
  // Each filter passes the change on as its own, so an observer of the top filter sees the top
  // filter and not the criterion that changed.
  EXPECT_EQ(album.calls[0].object, top.get());
  EXPECT_FALSE(album.calls[0].keyPath);  // a criterion's change has no key path
  EXPECT_TRUE(top->selectIsStale());
  EXPECT_TRUE(middle->selectIsStale());
  // The numbers rise by exactly one for one change, so whoever compares them can tell that the
  // filter is different from before.
  EXPECT_EQ(top->sequenceNumber(), topBefore + 1);
  EXPECT_EQ(middle->sequenceNumber(), middleBefore + 1);

  // Setters: the same match type is silent, the same type still reports.
  album.calls.clear();
  top->setMatchType(top->matchType());
  EXPECT_TRUE(album.calls.empty());
  // Unlike setMatchType, setType does not compare with the old value, so callers get a report even
  // when nothing differs.
  top->setType(static_cast<int32_t>(top->type()));
  ASSERT_EQ(album.calls.size(), 1u);
  EXPECT_EQ(album.calls[0].keyPath, std::optional<std::string>("type"));
  // A disabled criterion reports only its enabled flag.
  album.calls.clear();
  rating->setIsEnabled(false);
  rating->setQualifier(9);
  rating->setFirstValue(Value(4));
  // Three setters ran but there is one report, from switching the criterion off. The later
  // qualifier and value changes can't affect the result of a disabled criterion and stay silent.
  EXPECT_EQ(album.calls.size(), 1u);
  top->removeChangeObserver(&album);
  // With the last observer gone the list itself is null, not an empty list.
  EXPECT_FALSE(top->allChangeObservers());
}

TEST_F(QueryModel, FiltersLetGoOfTheirSubqueries) {
  // A criterion kept after its filter went no longer reports to it.
  Ref<WZSingleItemQuery> kept = WZSingleItemQuery::create(22, "isFlagged", 5, Value(1), Value());
  RecordingObserver album;
  {
    auto filter = platform::makeRef<WZMultiItemQuery>(2);
    filter->addChangeObserver(&album);
    filter->addSubquery(kept);
    kept->setIsEnabled(true);
    // The observer was in place before the criterion was added, so a total of one means that
    // adding a disabled criterion reported nothing and enabling it did.
    EXPECT_EQ(album.calls.size(), 1u);
    // The observer is taken off the filter while the filter still exists; the block's end then
    // releases the filter.
    filter->removeChangeObserver(&album);
  }
  // The criterion is still enabled, so this setter does try to report. The filter must have
  // unhooked itself when it was destroyed, or the report would go to freed memory.
  kept->setQualifier(6);  // must not reach the freed filter
  // removeSubquery always reports; a removed criterion reports to nobody.
  auto filter = platform::makeRef<WZMultiItemQuery>(2);
  filter->addSubquery(kept);
  filter->addChangeObserver(&album);
  // Clears the call left from the first filter, so the count below covers the removal alone.
  album.calls.clear();
  filter->removeSubquery(kept);
  kept->setQualifier(5);
  // One call for two actions: the removal reported, and the qualifier change afterwards had no
  // filter left to go to.
  ASSERT_EQ(album.calls.size(), 1u);
  EXPECT_EQ(album.calls[0].keyPath, std::optional<std::string>("subqueries"));
  filter->removeChangeObserver(&album);
}

TEST_F(QueryModel, CopyHoldsOnlyTheSourcesSubqueries) {
  // The first criterion has no property key, which a copy must accept although creating most
  // criteria without one fails.
  Ref<WZMultiItemQuery> source = WZMultiItemQuery::createWithInfoDictionary(filterEntry(
      {criterionEntry(8, nullptr, 0, Value("Import")), criterionEntry(22, "isFlagged", 5, Value(1))}, 1, 1));
  ASSERT_TRUE(source);
  source->setSequenceNumber(41);
  RecordingObserver album;
  source->addChangeObserver(&album);
  auto copy = platform::refCast<WZMultiItemQuery>(source->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(shape(*copy), shape(*source));
  EXPECT_EQ(copy->infoDictionary(), source->infoDictionary());
  // The sequence number goes along with the copy, so the copy counts as the same state as its
  // source and does not start again from zero.
  EXPECT_EQ(copy->sequenceNumber(), 41u);
  // Observers belong to the object they were added to. A copied list would let changes in the copy
  // notify the source's album.
  EXPECT_FALSE(copy->allChangeObservers());
  // The copies are new objects that report to the copy only.
  EXPECT_NE(copy->subqueries()[1].get(), source->subqueries()[1].get());
  // Index 1 is the criterion created enabled, so switching it off is a real change that would be
  // reported if the copy shared it or its observers.
  copy->subqueries()[1]->setIsEnabled(false);
  EXPECT_TRUE(album.calls.empty());
  EXPECT_TRUE(source->subqueries()[1]->isEnabled());
  source->removeChangeObserver(&album);
}

TEST_F(QueryModel, ListOperations) {
  auto f = platform::makeRef<WZMultiItemQuery>(2);
  auto a = WZSingleItemQuery::create(5, "basicProperties.MainRating", 8, Value(1), Value());
  auto b = WZSingleItemQuery::create(22, "isFlagged", 5, Value(1), Value());
  auto c = WZSingleItemQuery::create(58, "isHidden", 5, Value(1), Value());
  // The list grows from a to a, b and then c, a, b. Index 99 is beyond the end and appends, and
  // the null is ignored instead of leaving a gap.
  f->addSubquery(a);
  f->addSubqueryAtIndex(b, 99);  // past the end appends
  f->addSubqueryAtIndex(c, 0);
  f->addSubquery(nullptr);
  EXPECT_EQ(shape(*f),
            (std::vector<std::tuple<int64_t, int64_t, bool>>{{58, 5, false}, {5, 8, false}, {22, 5, false}}));
  // Compares the objects themselves, because the search must return the held criterion and not an
  // equal copy.
  EXPECT_EQ(f->subqueryWithType(22).get(), b.get());
  EXPECT_FALSE(f->subqueryWithType(9));
  EXPECT_FALSE(f->hasEnabledSubqueries());
  b->setIsEnabled(true);
  EXPECT_EQ(f->enabledSubqueries().size(), 1u);
  // Replacing the list also disconnects the criteria that drop out, so b is on its own afterwards.
  f->setSubqueries({a});
  EXPECT_EQ(f->subqueries().size(), 1u);
  b->setQualifier(6);  // no longer observed: no crash, no report
  // Conjunction texts.
  f->setConjunction("ExceptAllCriteria");
  // The text maps to match type 17, while a text that is not known falls back to 0 and does not
  // keep the previous type.
  EXPECT_EQ(f->matchType(), 17);
  f->setConjunction("Nonsense");
  EXPECT_EQ(f->matchType(), 0);
  f->setMatchType(5);
  EXPECT_EQ(f->conjunction(), "AnyCriteria");
  f->setMatchType(48);
  // Match type 48 says that subqueries don't apply, but the list stays as it is, and addSubquery
  // below still accepts one.
  EXPECT_FALSE(f->allowsSubqueries());
  // Album criteria are seen on criteria of type 13 only.
  auto album = WZSingleItemQuery::create(13, "basicProperties.AlbumName", 25, Value("Trip"), Value());
  // Both the filter and the criterion are enabled so that the answer depends on the criterion's
  // type. Changing 13 to 55 then turns it around.
  album->setIsEnabled(true);
  f->setIsEnabled(true);
  f->addSubquery(album);
  EXPECT_TRUE(f->hasEnabledAlbumCriteria());
  album->setType(55);
  EXPECT_FALSE(f->hasEnabledAlbumCriteria());
}

TEST_F(QueryModel, UpgradeFilterAddsTheMissingDefaults) {
  auto f = platform::makeRef<WZMultiItemQuery>(0);
  f->setType(1);
  f->addSubquery(WZSingleItemQuery::create(5, "basicProperties.MainRating", 8, Value(0), Value()));
  f->addSubquery(WZSingleItemQuery::create(3, "x", 5, Value(1), Value()));  // disabled: removed
  f->addSubquery(WZSingleItemQuery::create(15, "properties.any", 23, Value(), Value()));
  auto enabledTwo = WZSingleItemQuery::create(2, "y", 5, Value(1), Value());
  enabledTwo->setIsEnabled(true);
  f->addSubquery(enabledTwo);  // enabled: kept
  // The missing flag and label criteria (22 and 20) go in after the rating, disabled. Type 14,
  // also a default of a fresh filter, is not added beside the 15 already here, and neither is the
  // nested filter of type 4.
  f->upgradeFilter();
  EXPECT_EQ(shape(*f), (std::vector<std::tuple<int64_t, int64_t, bool>>{
                           {5, 8, false}, {22, 5, false}, {20, 5, false}, {15, 23, false}, {2, 5, true}}));
}

// ===== Criteria: values ====================================================================

TEST_F(QueryModel, ValuesAreNormalisedByTheFullKeyPathsType) {
  ScopedStringsTables tables;
  // The target type follows from the key path and not from the criterion type alone: type 9 gives
  // a number for ApertureValue but text for Flash. Text that isn't a number becomes 0, while the
  // text "nan" gives nil, so a not-a-number never gets into a criterion.
  struct Case {
    const char* name;
    int32_t type;
    const char* key;
    Value given;
    Value expected;
  };
  const Case cases[] = {
      {"text to an integer type", 21, "Keywords", Value("12"), Value(12)},
      {"non-number text to a real type", 9, "ApertureValue", Value("wide"), Value(0.0)},
      {"not-a-number text to a real type", 9, "ApertureValue", Value("nan"), Value()},
      {"date to an integer type", 21, "Keywords", Value(Date(5)), Value(0)},
      {"number to the flash text", 9, "Flash", Value(16), Value("16")},
      {"number stays on a text type", 13, "Caption", Value(3), Value("3")},
      {"empty text", 21, "Keywords", Value(""), Value()},
      {"collections stay", 21, "Keywords", Value::array({"1", "2"}), Value::array({"1", "2"})},
      {"unknown type keeps the value", 40, "faces", Value("Ann"), Value("Ann")},
  };
  for (const Case& c : cases) {
    auto q = WZSingleItemQuery::create(c.type, std::string(c.key), 5, c.given, Value());
    ASSERT_TRUE(q) << c.name;
    // The kind is checked first, because the point of the coercion is whether 12 is held as a
    // number or as text.
    EXPECT_EQ(q->firstValue().kind(), c.expected.kind()) << c.name;
    EXPECT_EQ(q->firstValue(), c.expected) << c.name;
  }
  // Texts are canonically decomposed; booleans (which no key path of the property manager
  // carries) take the value's truth, or YES for what has none.
  EXPECT_EQ(WZSingleItemQuery::coercedValueForValueType(Value("\xC3\xA9"), 3), Value("e\xCC\x81"));
  EXPECT_EQ(WZSingleItemQuery::coercedValueForValueType(Value("0"), 9), Value(false));
  EXPECT_EQ(WZSingleItemQuery::coercedValueForValueType(Value(Date(1)), 9), Value(true));
  EXPECT_TRUE(WZSingleItemQuery::coercedValueForValueType(Value(Date(1)), 9).isBool());
  // A bare key of type 13 is a custom-info key; with a "." it is taken as it is.
  EXPECT_EQ(WZSingleItemQuery::create(13, "Caption", 5, Value(), Value())->fullKeyPath(), "customInfo.Caption");
  EXPECT_EQ(WZSingleItemQuery::create(13, "basicProperties.Name", 5, Value(), Value())->fullKeyPath(),
            "basicProperties.Name");

  // "" gives nil silently; a new key path normalises the values held.
  auto q = WZSingleItemQuery::create(21, "Keywords", 5, Value(), Value());
  RecordingObserver filter;
  q->addChangeObserver(&filter);
  // A disabled criterion reports its enabled flag and nothing else, so it is switched on first and
  // the call from doing so is cleared.
  q->setIsEnabled(true);
  filter.calls.clear();
  q->setFirstValue(Value(""));
  // The value was nil and "" becomes nil too, so nothing changed and nothing is reported.
  EXPECT_TRUE(filter.calls.empty());
  q->setFirstValue(Value("7"));
  EXPECT_EQ(q->firstValue(), Value(7));
  EXPECT_TRUE(q->firstValue().isInteger());
  EXPECT_EQ(filter.calls.size(), 1u);
  q->setType(9);
  // The integer 7 was right for Keywords. The new key path wants text, so the held value is
  // converted in place to "7".
  q->setPropertyKey(std::string("Flash"));
  EXPECT_EQ(q->firstValue(), Value("7"));
  EXPECT_TRUE(q->firstValue().isText());
  // Values read from storage are kept as stored.
  auto stored = WZSingleItemQuery::createWithInfoDictionary(criterionEntry(21, "Keywords", 5, Value("12")));
  // Creating the same criterion with create would give the number 12. The reader leaves stored
  // values alone, so merely opening a library does not alter them.
  EXPECT_EQ(stored->firstValue(), Value("12"));
  // The designated reader refuses what it cannot make.
  EXPECT_FALSE(WZSingleItemQuery::create(0, "Keywords", 5, Value(), Value()));
  // Type 5 needs a property key. An event criterion, type 8, is read and copied without one in the
  // next test.
  EXPECT_FALSE(WZSingleItemQuery::create(5, std::nullopt, 5, Value(), Value()));
  EXPECT_FALSE(WZSingleItemQuery::createWithInfoDictionary(Value("text")));
}

TEST_F(QueryModel, StoredUpgradesAndFaceKeys) {
  // An IPTC criterion names its property by today's key; an event criterion has no key and
  // an upgraded import-group name.
  auto iptc = WZSingleItemQuery::createWithInfoDictionary(criterionEntry(10, "Caption", 23, Value("x")));
  // Makes sure the conversion does change this key. If it didn't, the next check would hold even
  // for a reader that never converts.
  EXPECT_NE(iptc->propertyKey(), std::optional<std::string>("Caption"));
  EXPECT_EQ(iptc->propertyKey(), QZN::WZPropertyMgr::convertKeyToNewIPTCKey("Caption"));
  auto event = WZSingleItemQuery::createWithInfoDictionary(criterionEntry(8, "ignored", 5, Value("Roll 3 - 2009")));
  EXPECT_FALSE(event->propertyKey());
  // The part from " - " on is dropped, so "Roll 3 - 2009" becomes "Roll 3". The stored key
  // "ignored" is dropped as well.
  EXPECT_EQ(event->firstValue(), Value("Roll 3"));
  // It survives a copy, though it has no key path.
  auto eventCopy = platform::refCast<WZSingleItemQuery>(event->copy());
  ASSERT_TRUE(eventCopy);
  EXPECT_EQ(eventCopy->infoDictionary(), event->infoDictionary());

  // Face keys: 0 means faces not yet named; a key the map does not know, or whose person
  // cannot be looked up, stays.
  auto unnamed = WZSingleItemQuery::create(41, "faceKey", 25, Value(0), Value());
  unnamed->remapFaceKeys(Value::dictionary({{1, 2}}));
  EXPECT_EQ(unnamed->type(), 40);
  EXPECT_EQ(unnamed->qualifier(), 60);
  EXPECT_EQ(unnamed->firstValue(), Value(0));
  // Of the two keys, 5 is missing from the map and 6 maps to 60, for which no person can be found.
  // Both values stay, but the type still moves to 40, so the criterion isn't remapped a second
  // time.
  auto known = WZSingleItemQuery::create(41, "faceKey", 25, Value::array({5, 6}), Value());
  known->remapFaceKeys(Value::dictionary({{6, 60}}));
  EXPECT_EQ(known->type(), 40);
  EXPECT_EQ(known->qualifier(), 25);
  EXPECT_EQ(known->firstValue(), Value::array({5, 6}));
  // Type 40 means already remapped. The map has an entry for 0, which shows that the type stops
  // the change and not a missing key.
  auto other = WZSingleItemQuery::create(40, "faceKey", 25, Value(0), Value());
  other->remapFaceKeys(Value::dictionary({{0, 1}}));
  EXPECT_EQ(other->qualifier(), 25);
}

TEST_F(QueryModel, CompletenessByQualifier) {
  // What a criterion must hold depends on its qualifier: nothing for 1, one value for 8, two for
  // 11, and a unit with a non-zero time value for 18 and 19. For type 11, qualifier 23 takes text
  // and 25 any value. Type 16 looks at the value alone, so 99 is complete there, while for type 5
  // an unknown qualifier is not.
  struct Case {
    int32_t type;
    int64_t qualifier;
    Value first, second;
    int64_t timeValue;
    std::optional<std::string> unit;
    bool complete;
  };
  const Case cases[] = {
      {5, 1, Value(), Value(), 1, std::nullopt, true},
      {5, 8, Value(), Value(), 1, std::nullopt, false},
      {5, 8, Value(3), Value(), 1, std::nullopt, true},
      {5, 11, Value(1), Value(), 1, std::nullopt, false},
      {5, 11, Value(1), Value(4), 1, std::nullopt, true},
      {6, 18, Value(), Value(), 2, "weeks", true},
      {6, 18, Value(), Value(), 0, "weeks", false},
      {6, 19, Value(), Value(), 2, std::nullopt, false},
      {11, 23, Value("beach"), Value(), 1, std::nullopt, true},
      {11, 23, Value(7), Value(), 1, std::nullopt, false},
      {11, 25, Value(7), Value(), 1, std::nullopt, true},
      {11, 25, Value(), Value(), 1, std::nullopt, false},
      {16, 99, Value(2), Value(), 1, std::nullopt, true},
      {16, 1, Value(), Value(), 1, std::nullopt, false},
      {5, 99, Value(3), Value(), 1, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // Goes through the stored form because the reader keeps values as they are. The creating
    // function would coerce them, and a number given on purpose where text is wanted could be
    // lost.
    Value stored = criterionEntry(c.type, "basicProperties.Other", static_cast<int>(c.qualifier), c.first);
    stored.mutableDictionary()[Value("queryTimeValue")] = Value(c.timeValue);
    // The key is left out when there is no second value, as it would be in a stored criterion.
    if (!c.second.isNil()) stored.mutableDictionary()[Value("querySecondValue")] = c.second;
    if (c.unit) stored.mutableDictionary()[Value("queryTimeUnit")] = Value(*c.unit);
    auto q = WZSingleItemQuery::createWithInfoDictionary(stored);
    EXPECT_EQ(q->isQueryComplete(), c.complete) << c.type << "/" << c.qualifier;
    q->disableWithNoNotification();
    // A disabled criterion counts as complete whatever it holds, since it takes no part in the
    // select. This runs for each case, including the incomplete ones.
    EXPECT_TRUE(q->isQueryComplete());
  }
}

// ===== Criteria: dates, units, pixel sizes =================================================

class ScopedClock {
 public:
  // Fixes the current time for the scope and keeps the clock that was set before. The destructor
  // puts it back even when an ASSERT leaves the test early, so a fixed time can't leak into other
  // tests.
  explicit ScopedClock(Date now) : old_(platform::Calendar::setClock([now] { return now; })) {}
  ~ScopedClock() { platform::Calendar::setClock(old_); }

 private:
  platform::Calendar::Clock old_;
};

TEST_F(QueryModel, ReferenceDatesStartAtLocalMidnight) {
  ScopedStringsTables tables;
  // The zone is passed in explicitly, so the results do not depend on the zone of the machine
  // running the tests.
  platform::Calendar paris(platform::TimeZone::named("Europe/Paris"));
  // The value moves by calendar units and the result is the start of that local day. For "2
  // weeks", 1774017000 - 1772751600 is 1265400 seconds: 14 days, plus the 15 hours 30 minutes
  // since midnight. A day missing from the target month becomes that month's last day.
  struct Case {
    const char* name;
    double nowUnix;
    int64_t value;
    std::optional<std::string> unit;
    double expectedUnix;
  };
  const Case cases[] = {
      {"2 weeks", 1774017000, -2, "weeks", 1772751600},
      {"3 months from a month's end", 1780214400, -3, "months", 1772233200},
      {"unknown unit counts days", 1774017000, -3, "fortnights", 1773702000},
      {"no unit counts days", 1774017000, -3, std::nullopt, 1773702000},
      {"capitalised unit", 1774017000, -2, "Weeks", 1772751600},
      {"today, on the day clocks go forward", 1774778400, 0, "days", 1774738800},
      {"a day back over the change", 1774864800, -1, "days", 1774738800},
      {"today, on the day clocks go back", 1792926000, 0, "days", 1792879200},
      {"a year back from 29 February", 1835434800, -1, "years", 1803769200},
  };
  for (const Case& c : cases) {
    ScopedClock clock(Date::fromUnix(c.nowUnix));
    std::optional<Date> d = WZSingleItemQuery::calculateReferenceDateWithValueTimeUnit(c.value, c.unit, paris);
    ASSERT_TRUE(d) << c.name;
    // Counting fixed days of 86400 seconds would fail at a clock change. In "a day back over the
    // change" the result lies 126000 seconds back, 35 hours: 12 of today and a day of 23 hours.
    // Fixed days would land at 23:00 one day earlier.
    EXPECT_EQ(d->timeIntervalSince1970(), c.expectedUnix) << c.name;
  }
  ScopedClock clock(Date::fromUnix(1774017000));
  // An offset too large for the calendar gives nullopt instead of a date made from overflowed
  // numbers.
  EXPECT_FALSE(WZSingleItemQuery::calculateReferenceDateWithValueTimeUnit(INT64_MIN / 2, "years", paris));
  // A criterion goes back by its time value.
  auto q = WZSingleItemQuery::createWithInfoDictionary(criterionEntry(6, "exifProperties.ImageDate", 18));
  // The time value is negated to go back in time, and INT64_MIN has no positive counterpart in 64
  // bits. That case must end in no date.
  q->setTimeValue(Value(INT64_MIN));
  EXPECT_FALSE(q->dateFromDateOffset());
  // A new criterion answers, and keeps, the localized "days".
  auto fresh = WZSingleItemQuery::create(6, "exifProperties.ImageDate", 18, Value(), Value());
  // The order of these three checks matters: timeUnit() fills in the default when it is read, so
  // the dictionary has no unit before the call and has one after it.
  EXPECT_TRUE(fresh->infoDictionary()["queryTimeUnit"].isNil());
  EXPECT_EQ(fresh->timeUnit(), "days");
  EXPECT_EQ(fresh->infoDictionary()["queryTimeUnit"], Value("days"));
}

TEST_F(QueryModel, TimeUnitsAreStoredUnlocalised) {
  ScopedStringsTables tables;
  const std::string table = "\"days\" = \"Tage\";\n\"weeks\" = \"Wochen\";\n";
  // The same table goes to both the plugin and the host root, so the lookup finds it in whichever
  // it asks.
  ScopedStringsTables::write(tables.pluginRoot(), "en", table);
  ScopedStringsTables::write(tables.hostRoot(), "en", table);
  Value stored = criterionEntry(6, "exifProperties.ImageDate", 18);
  stored.mutableDictionary()[Value("queryTimeUnit")] = Value("weeks");
  auto q = WZSingleItemQuery::createWithInfoDictionary(stored);
  // The unit is translated when read and translated back when written. A library therefore stays
  // readable after a change of language.
  EXPECT_EQ(q->timeUnit(), "Wochen");
  EXPECT_EQ(q->infoDictionary()["queryTimeUnit"], Value("weeks"));
  EXPECT_EQ(WZSingleItemQuery::unlocalizeTimeUnit("Tage"), std::optional<std::string>("days"));
  // With no entry to translate back from, the answer is nullopt. The setter below then keeps the
  // text as given, so the user's unit isn't lost.
  EXPECT_FALSE(WZSingleItemQuery::unlocalizeTimeUnit("Jahre"));
  q->setTimeUnit("Jahre");
  EXPECT_EQ(q->infoDictionary()["queryTimeUnit"], Value("Jahre"));
}

TEST_F(QueryModel, PixelSizesAreRefilledByTheCheckedFormatter) {
  ScopedStringsTables tables;
  // The separators are the letter x and the multiplication sign, either of which may split the
  // text. The last format is deliberately unfit for a number: it has a %s and a %n, and both must
  // come out as placeholders without being carried out.
  ScopedStringsTables::write(tables.pluginRoot(), "en",
                             "\"pixelSizeSeperators\" = \"x\xC3\x97\";\n"
                             "\"pixelSizeFormat\" = \"%.0f by %.0f\";\n"
                             "\"noHeightPixelSizeFormat\" = \"%.0f wide\";\n"
                             "\"noWidthPixelSizeFormat\" = \"%s %n high\";\n");
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"640x480", "640 by 480"},
      {" 640 \xC3\x97 480", "640 by 480"},
      {"640x", "640 wide"},
      {"x480", "(?) (?) high"},  // a directive that does not fit prints the placeholder
      {"x", "x"},
      {"640", "640"},
      {"", ""},
      {"abc", "abc"},
  };
  // The format depends on which side is present: "640x" has no height and "x480" no width. Text
  // without a separator, or with nothing on either side of it, comes back unchanged.
  for (const Case& c : cases) EXPECT_EQ(WZSingleItemQuery::reformatPixelSize(c.text), c.expected) << c.text;
}

TEST_F(QueryModel, ClassSideTables) {
  // Swaps each comparison with its opposite direction: 7 with 9, and 8 with 10. Equality and
  // ranges have no direction and stay, so applying it twice gives the original again.
  const std::pair<int64_t, int64_t> inverted[] = {{7, 9}, {9, 7}, {8, 10}, {10, 8}, {5, 5}, {11, 11}};
  for (auto [in, out] : inverted) EXPECT_EQ(WZSingleItemQuery::invertRelativeQualifier(in), out) << in;
  // Date qualifiers map onto the numeric ones that compare the same way. 18 is a relative date
  // without a numeric form and passes through, as does 5, which is numeric already.
  const std::pair<int64_t, int64_t> numeric[] = {{14, 5}, {15, 6}, {16, 7}, {17, 9}, {20, 11}, {18, 18}, {5, 5}};
  for (auto [in, out] : numeric) EXPECT_EQ(WZSingleItemQuery::numericQualifierFromDateQualifier(in), out) << in;
  EXPECT_EQ(WZSingleItemQuery::searchValueTypeForKeyPath("exifProperties.Flash"), 3);
}

TEST_F(QueryModel, Descriptions) {
  Ref<WZMultiItemQuery> f = WZMultiItemQuery::createWithInfoDictionary(
      filterEntry({criterionEntry(5, "basicProperties.MainRating", 8, Value(3)),
                   criterionEntry(22, "isFlagged", 5, Value(1), false)}));
  // description() lists enabled subqueries by default; the explicit false below includes the
  // disabled ones too.
  std::string enabledOnly = f->description();
  std::string all = f->descriptionForEnabledOnly(false);
  EXPECT_NE(enabledOnly.find("  isEnabled: Yes  matchType: 0  stackPicksOnly: No  QueryItemType: 1\n"),
            std::string::npos);
  // The count covers both subqueries although the disabled one is not listed, so the number and
  // the lines below it may differ.
  EXPECT_NE(enabledOnly.find("Subqueries (2):\n"), std::string::npos);
  EXPECT_NE(enabledOnly.find("propertyKey: basicProperties.MainRating"), std::string::npos);
  EXPECT_EQ(enabledOnly.find("isFlagged"), std::string::npos);
  EXPECT_NE(all.find("isFlagged"), std::string::npos);
  // The nested block closes before the outer one, so the text ends with both end marks in that
  // order.
  EXPECT_TRUE(all.ends_with("  --\n----\n"));
  EXPECT_NE(platform::makeRef<WZMultiItemQuery>(2)->description().find("No Subqueries.\n"), std::string::npos);
}

TEST_F(QueryModel, TheLibrarysSeamReachesTheQueries) {
  // The library code reaches queries through this interface alone, without knowing the query
  // classes, so its methods take any object and have to check the kind themselves.
  Ref<QZN::WZAlbumQueryAccess> access = QZN::WZAlbumQueryAccess::installed();
  ASSERT_TRUE(access);
  Ref<WZMultiItemQuery> filter =
      WZMultiItemQuery::createWithInfoDictionary(filterEntry({criterionEntry(22, "isFlagged", 5, Value(1))}, 2));
  EXPECT_TRUE(access->isEnabled(*filter));
  filter->setIsEnabled(false);
  EXPECT_FALSE(access->isEnabled(*filter));
  // The filter still has an enabled criterion, so the null comes from the filter's own flag.
  EXPECT_FALSE(access->selectForQuery(*filter));  // a disabled filter selects nothing
  Ref<NotAQuery> other(new NotAQuery());
  // An object that is no query gives false or null and no failed cast. The null database in the
  // last check is never needed, because the kind is refused first.
  EXPECT_FALSE(access->isEnabled(*other));
  EXPECT_FALSE(access->selectForQuery(*other));
  EXPECT_FALSE(access->matchingVersionIdsLimitedToFromDatabase(*other, nullptr, nullptr));
}

TEST_F(QueryModel, ValueStackIsSafeAcrossThreads) {
  auto q = WZSingleItemQuery::create(11, "properties.any", 23, Value(), Value());
  EXPECT_TRUE(q->popValue().isNil());
  q->pushValue(Value());
  // Neither popping an empty stack nor pushing nil creates a stack, so a criterion that never used
  // one has none to store.
  EXPECT_FALSE(q->valueStack());
  std::latch start(2);  // both pushers start together
  // Waiting at the latch makes the two loops overlap; otherwise the first thread might finish
  // before the second starts and the test would show nothing.
  auto push = [&](int base) {
    start.arrive_and_wait();
    for (int i = 0; i < 500; ++i) q->pushValue(Value(base + i));
  };
  std::thread a(push, 0), b(push, 1000);
  // Both threads must be finished before the count is read, and q is captured by reference, so it
  // has to outlive them.
  a.join();
  b.join();
  // 500 pushes from each thread make 1000. A push lost between the threads would leave fewer.
  EXPECT_EQ(q->valueStackCount(), 1000u);
  Value stored = q->infoDictionary()["valueStack"];
  EXPECT_EQ(stored.count(), 1000u);
  q->clearValueStack();
  // Clearing goes back to having no stack at all, the state before the first push, and not to an
  // empty one.
  EXPECT_FALSE(q->valueStack());
}

}  // namespace
