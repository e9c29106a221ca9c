// The select tree: SQL texts, evaluation with and without limits, values of a node, and the
// rating and bool-index selects answered from memory.
#include <gtest/gtest.h>

#include "library/database/WZDatabase.h"
#include "query/QueryTestSupport.h"
#include "query/WZBoolIndexSelect.h"
#include "query/WZInvertSelect.h"
#include "query/WZRatingIndex.h"
#include "query/WZRatingSelect.h"
#include "query/WZSelect.h"
#include "query/WZSelectGroup.h"
#include "query/WZVersionUuidSelect.h"
#include "query/WZWhereClause.h"
#include "store/StoreTestSupport.h"
#include "store/VxRidList.h"

namespace {

using JVMB_QUILLA::VxRidList;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using querytest::ids;
using querytest::listOf;
using QZN::WZBindingVariables;
using QZN::WZBoolIndexSelect;
using QZN::WZInvertSelect;
using QZN::WZRatingSelect;
using QZN::WZSelect;
using QZN::WZSelectGroup;
using QZN::WZVersionUuidSelect;
using QZN::WZWhereClause;
using P = QZN::WZWherePredicate;
using Ids = std::vector<uint64_t>;

// Builds a plain select, which is answered by SQL. It therefore also finds originals, unlike the
// index selects built by the next helper.
Ref<WZSelect> versions(const char* key, const char* comparator, Value value) {
  return WZSelect::selectFromTableWherePredicate("modelId", "WZVersion",
                                                 P::predicateWithKeyComparatorValue(key, comparator, value));
}

template <class T>
Ref<WZSelect> indexSelect(const char* key, const char* comparator, Value value) {
  // The same query as above, but with T deciding how it is answered. The tests use this to compare
  // answers from the in-memory lists with those from SQL.
  return WZSelect::selectFromTableWherePredicate<T>("modelId", "WZVersion",
                                                    P::predicateWithKeyComparatorValue(key, comparator, value));
}

struct Rendered {
  // Empty when the select cannot be expressed as SQL text, which is different from an empty
  // string.
  std::optional<std::string> text;
  std::string values;
};

Rendered render(const Ref<WZSelect>& select, const VxRidList* limit = nullptr) {
  platform::ValueArray values;
  WZBindingVariables variables;
  Rendered r;
  // The database argument is null because rendering these selects needs no library. The bound
  // values are collected in values, in the order of the question marks.
  r.text = select->queryWithBindingValuesBindingVariablesLimitedToFromDatabase(values, variables, limit, nullptr);
  r.values = Value::array(values).description();
  return r;
}

TEST(WZSelect, SqlTexts) {
  const uint64_t big = (uint64_t{1} << 32) + 7;
  // A limit goes into the text as the range from its lowest to its highest id, so 12, 40 and 907
  // become "between 12 and 907". The SQL may then return ids in the gaps, which evaluation has to
  // remove afterwards.
  Ref<VxRidList> limit = listOf({12, 40, 907});
  Ref<VxRidList> bigLimit = listOf({3, big});
  auto rating = versions("mainRating", ">=", Value(3));
  auto flagged = versions("isFlagged", "=", Value(1));
  auto uuidSelect = WZSelect::selectFromTableWherePredicate<WZVersionUuidSelect>(
      "versionUuid", "WZImageAdjustment", P::predicateWithKeyComparatorValue("name", "=", Value("Crop")));
  struct Case {
    const char* name;
    Ref<WZSelect> select;
    // A borrowed pointer: the lists declared above must outlive the table of cases.
    const VxRidList* limit;
    std::optional<std::string> text;
    std::string values;
  } cases[] = {
      {"plain", rating, nullptr, "select distinct modelId from WZVersion where mainRating>=?\n", "(3)"},
      {"every row", WZSelect::selectFromTableWhere("versionId", "WZKeywordForVersion", nullptr), nullptr,
       "select distinct versionId from WZKeywordForVersion\n", "()"},
      {"limited", rating, limit.get(),
       "select distinct modelId from WZVersion where (modelId between 12 and 907) and mainRating>=?\n", "(3)"},
      {"limited, an id above 2^32", rating, bigLimit.get(),
       "select distinct modelId from WZVersion where (modelId between 3 and 4294967303) and mainRating>=?\n", "(3)"},
      {"version uuids", uuidSelect, nullptr,
       "select distinct v.modelId from WZVersion v where v.uuid in (select distinct versionUuid from "
       "WZImageAdjustment where name=?)\n",
       "(Crop)"},
      {"version uuids, limited", uuidSelect, limit.get(),
       "select distinct v.modelId from WZVersion v where v.uuid in (select distinct versionUuid from "
       "WZImageAdjustment where name=?) and (v.modelId between 12 and 907)\n",
       "(Crop)"},
      {"union of two", WZSelectGroup::unionSelects({rating, flagged}), nullptr,
       "select * from (\nselect distinct modelId from WZVersion where mainRating>=?\nunion\nselect distinct modelId "
       "from WZVersion where isFlagged=?\n)\n",
       "(3, 1)"},
      {"a group of one", WZSelectGroup::intersectSelects({rating}), nullptr,
       "select distinct modelId from WZVersion where mainRating>=?\n", "(3)"},
      {"an empty group", WZSelectGroup::intersectSelects({}), nullptr, std::nullopt, "()"},
      {"an inversion", WZInvertSelect::invertSelect(rating), nullptr, std::nullopt, "()"},
      {"a condition without text", versions("mainRating", "", Value(3)), nullptr, std::nullopt, "()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rendered r = render(c.select, c.limit);
    EXPECT_EQ(r.text, c.text);
    // Selects without text must also leave the values empty, or bindings would be left over with
    // no place in a query.
    EXPECT_EQ(r.values, c.values);
  }
  // The combine codes are 0 for intersect, 1 for union and 2 for except. A code beyond these has
  // no keyword.
  EXPECT_EQ(WZSelect::combineAsString(2), "except");
  EXPECT_EQ(WZSelect::combineAsString(3), std::nullopt);
}

TEST(WZSelect, Descriptions) {
  auto rating = versions("mainRating", ">=", Value(3));
  // The description is meant for reading and differs from the SQL that runs: it puts spaces around
  // the comparator and appends the bound values.
  EXPECT_EQ(rating->description(),
            "select distinct modelId from WZVersion where mainRating >= ? with Bindings: ( 3, )\n");
  EXPECT_EQ(WZInvertSelect::invertSelect(rating)->description(), "INVERT: " + rating->description());
  // The group indents each part by four spaces and relies on the line break that ends every part's
  // own description.
  EXPECT_EQ(WZSelectGroup::unionSelects({rating, rating})->description(),
            "select * from (\n    " + rating->description() + "union\n    " + rating->description() + ")\n");
  auto uuids = WZSelect::selectFromTableWhere<WZVersionUuidSelect>("versionUuid", "WZImageAdjustment", nullptr);
  EXPECT_EQ(uuids->description(),
            "select distinct v.versonId from WZVersion v where v.uuid in (select distinct versionUuid from "
            "WZImageAdjustment where (null))\n");
}

TEST(WZSelectGroup, AddSubQueryPutsRatingSelectsFirst) {
  auto a = versions("isFlagged", "=", Value(1));
  auto rating = indexSelect<WZRatingSelect>("mainRating", ">=", Value(2));
  auto group = WZSelectGroup::intersectSelects({a, rating});
  ASSERT_EQ(group->subQueries().size(), 2u);
  // The rating select moves ahead although it was passed second. It is answered from memory, and
  // an intersection hands its running result on as the next limit, so the SQL that follows has
  // fewer ids to look at.
  EXPECT_EQ(group->subQueries()[0], rating);
  // The constructor keeps the array's order.
  auto kept = WZSelectGroup::groupWithCombineSubQueries(0, {a, rating});
  EXPECT_EQ(kept->subQueries()[0], a);
  // A null sub query is ignored, so callers may pass on a select that could not be built.
  group->addSubQuery(nullptr);
  EXPECT_EQ(group->subQueries().size(), 2u);
}

// ----- evaluation on a library ----------------------------------------------------------------

class SelectEvaluation : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a library of its own, opened read-only. A failed open ends the test here,
    // before its body can use a null db.
    db = lib.open();
    ASSERT_TRUE(db);
  }
  // Expects a list to exist, even an empty one. Cases where null is the right answer must call the
  // select directly.
  Ids eval(const Ref<WZSelect>& select, const VxRidList* limit = nullptr) {
    Ref<VxRidList> list = select->matchingVersionIdsLimitedToFromDatabase(limit, db.get());
    EXPECT_TRUE(list);
    return ids(list);
  }
  // Ids 1..7 rated -1..5, 8 an original rated 5, 9 rated 2 (blank master); 3 and 6
  // flagged, 4 hidden.
  querytest::RatedLibrary lib{{.minorVersion = 92}};
  // Declared after lib so that it is destroyed first: the database is released before the library
  // it was opened from.
  Ref<QZN::WZDatabase> db;
};

TEST_F(SelectEvaluation, AnEmptyLimitRunsNoSql) {
  // The trace starts after SetUp has opened the library, so the statements of the open are not
  // counted.
  storetest::StatementTrace trace(db->databaseManager().get());
  // An empty list and a null limit mean opposite things: the first allows no id, the second allows
  // all of them.
  auto empty = makeRef<VxRidList>();
  auto sqlSelect = versions("mainRating", ">=", Value(3));
  EXPECT_EQ(eval(sqlSelect, empty.get()), Ids{});
  EXPECT_EQ(eval(WZSelectGroup::intersectSelects({sqlSelect, versions("isHidden", "=", Value(0))}), empty.get()),
            Ids{});
  EXPECT_EQ(eval(indexSelect<WZRatingSelect>("mainRating", ">=", Value(3)), empty.get()), Ids{});
  EXPECT_EQ(eval(indexSelect<WZBoolIndexSelect>("isFlagged", "=", Value(1)), empty.get()), Ids{});
  EXPECT_TRUE(trace.statements().empty());
}

TEST_F(SelectEvaluation, PlainAndLimited) {
  auto rating = versions("mainRating", ">=", Value(3));
  EXPECT_EQ(eval(rating), (Ids{5, 6, 7, 8}));
  // The range in the SQL is 1 to 7, which lets 5, 6 and 7 through. Id 6 is not in the limit and
  // has to be removed from the result.
  EXPECT_EQ(eval(rating, listOf({1, 5, 7}).get()), (Ids{5, 7}));
  // A condition that renders no text answers nothing, never every row.
  storetest::StatementTrace trace(db->databaseManager().get());
  EXPECT_EQ(eval(versions("mainRating", "", Value(3))), Ids{});
  EXPECT_TRUE(trace.statements().empty());
}

TEST_F(SelectEvaluation, Groups) {
  auto atLeast3 = versions("mainRating", ">=", Value(3));
  auto flagged = versions("isFlagged", "=", Value(1));
  auto limit = listOf({1, 3, 5, 6, 7});
  // Within the limit, ">=3" gives 5, 6, 7 and flagged gives 3, 6. The union is 3, 5, 6, 7, and id
  // 8, also rated above 3, stays out because the limit lacks it.
  EXPECT_EQ(eval(WZSelectGroup::groupWithCombineSubQueries(1, {atLeast3, flagged}), limit.get()), (Ids{3, 5, 6, 7}));
  // Except takes the second list from the first: 5, 6, 7 without 3 and 6 leaves 5 and 7. The order
  // of the sub queries matters here.
  EXPECT_EQ(eval(WZSelectGroup::groupWithCombineSubQueries(2, {atLeast3, flagged}), limit.get()), (Ids{5, 7}));
  EXPECT_EQ(eval(WZSelectGroup::groupWithCombineSubQueries(0, {atLeast3, flagged})), Ids{6});
  // An empty group answers the limit, or all versions.
  EXPECT_EQ(eval(WZSelectGroup::intersectSelects({}), limit.get()), (Ids{1, 3, 5, 6, 7}));
  // All versions means the list of the rating index, which has no originals, so 8 is missing.
  EXPECT_EQ(eval(WZSelectGroup::intersectSelects({})), (Ids{1, 2, 3, 4, 5, 6, 7, 9}));
}

TEST_F(SelectEvaluation, IntersectPassesItsRunningResultAsTheNextLimit) {
  auto atLeast4 = versions("mainRating", ">=", Value(4));
  auto flagged = versions("isFlagged", "=", Value(1));
  storetest::StatementTrace trace(db->databaseManager().get());
  EXPECT_EQ(eval(WZSelectGroup::groupWithCombineSubQueries(0, {atLeast4, flagged})), Ids{6});
  std::vector<std::string> statements = trace.statements();
  ASSERT_EQ(statements.size(), 2u);
  // The first select finds 6, 7 and 8, so the second must carry "between 6 and 8". Without the
  // hand-over the answer would still be 6, which is why the statement text is checked as well.
  EXPECT_NE(statements[1].find("(modelId between 6 and 8) and isFlagged="), std::string::npos) << statements[1];
}

TEST_F(SelectEvaluation, InversionWithoutALimitIsAllVersionsMinusTheInner) {
  // The inner select finds 5, 6, 7 and 8. Taking these from the index's list of all versions
  // leaves 1, 2, 3, 4 and 9; id 8 appears on neither side, being an original.
  EXPECT_EQ(eval(WZInvertSelect::invertSelect(versions("mainRating", ">=", Value(3)))), (Ids{1, 2, 3, 4, 9}));
  // With nothing to invert, the whole limit is the answer.
  EXPECT_EQ(eval(WZInvertSelect::invertSelect(nullptr), listOf({2, 4}).get()), (Ids{2, 4}));
}

TEST_F(SelectEvaluation, MatchingObjectsAreTypedByTheColumn) {
  auto where = WZSelect::clauseOfPredicate(P::predicateWithKeyComparatorValue("mainRating", ">=", Value(4)));
  // The same condition gives integers for an id column and strings for a name column, so the type
  // of the elements follows the selected column and not the table.
  EXPECT_EQ(WZSelect::selectFromTableWhere("modelId", "WZVersion", where)->matchingObjectsFromDatabase(db.get()),
            Value::set({6, 7, 8}));
  EXPECT_EQ(WZSelect::selectFromTableWhere("name", "WZVersion", where)->matchingObjectsFromDatabase(db.get()),
            Value::set({Value("IMG_6"), Value("IMG_7"), Value("IMG_8")}));
  Value dates =
      WZSelect::selectFromTableWhere("imageDate", "WZVersion", nullptr)->matchingObjectsFromDatabase(db.get());
  EXPECT_TRUE(dates.isNil() || (dates.isSet() && dates.setValue().begin()->isDate())) << dates.description();
  // No match gives nil and not an empty set, so callers have to test for nil before reading the
  // set.
  EXPECT_TRUE(WZSelect::selectFromTableWhere(
                  "mainRating", "WZVersion",
                  WZSelect::clauseOfPredicate(P::predicateWithKeyComparatorValue("mainRating", ">", Value(9))))
                  ->matchingObjectsFromDatabase(db.get())
                  .isNil());
}

TEST_F(SelectEvaluation, RatingSelects) {
  auto limit135 = listOf({3, 5, 7});  // rated 1, 3 and 5
  struct Case {
    const char* comparator;
    // Deliberately goes beyond -1 to 5. The index has no list for 9 or -4, so the select has to
    // work out the answer by comparing numbers and not by looking up a list.
    int64_t rating;
    bool limited;
    // Id n from 1 to 7 has rating n - 2 and id 9 has rating 2. "<> 3" therefore leaves out just id
    // 5, and "<= 1" within 3, 5, 7 keeps only 3.
    Ids expected;
  } cases[] = {
      {">=", 3, false, {5, 6, 7}},
      {"=", 5, false, {7}},
      {"=", 0, false, {2}},
      {"<", 0, false, {1}},
      {"<", -1, false, {}},
      {"<>", 3, false, {1, 2, 3, 4, 6, 7, 9}},
      {"<>", 5, false, {1, 2, 3, 4, 5, 6, 9}},
      {"<>", -1, false, {2, 3, 4, 5, 6, 7, 9}},
      {">", 5, false, {}},
      {"<=", 5, false, {1, 2, 3, 4, 5, 6, 7, 9}},
      {"<=", 5, true, {3, 5, 7}},
      {"<=", 1, true, {3}},
      {">", 2, true, {5, 7}},
      {"=", 9, false, {}},                          // above 5: nothing
      {"<", 9, false, {1, 2, 3, 4, 5, 6, 7, 9}},    // every rating is below 9
      {">=", -4, false, {1, 2, 3, 4, 5, 6, 7, 9}},  // below -1: all versions
      {"<>", 8, true, {3, 5, 7}},
  };
  Ref<VxRidList> before = db->ratingIndex()->indexForRatingOrMore(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.comparator) + " " + std::to_string(c.rating) + (c.limited ? " limited" : ""));
    Ref<VxRidList> list = indexSelect<WZRatingSelect>("mainRating", c.comparator, Value(c.rating))
                              ->matchingVersionIdsLimitedToFromDatabase(c.limited ? limit135.get() : nullptr, db.get());
    EXPECT_EQ(ids(list), c.expected);
    // Adds a foreign id to every answer. If one of them were the index's own list, or the limit
    // itself, 1000 would turn up in later cases or in the comparison after the loop.
    if (list) list->setRid(1000);  // the answer is the caller's
  }
  EXPECT_EQ(ids(db->ratingIndex()->indexForRatingOrMore(3)), ids(before));
  // The range of the translation.
  auto range = WZSelect::selectFromTableWherePredicate<WZRatingSelect>(
      "modelId", "WZVersion", P::andRangeForKey("mainRating", ">=", Value(2), "<=", Value(4)));
  // Ratings 2 to 4 belong to ids 4, 5, 6 and 9, and of these only 5 is in the limit. Both ends of
  // the range are included.
  EXPECT_EQ(eval(range, limit135.get()), Ids{5});
  EXPECT_EQ(eval(range), (Ids{4, 5, 6, 9}));
  // Without a predicate: the limit, or all versions.
  EXPECT_EQ(eval(WZSelect::selectFromTableWhere<WZRatingSelect>("modelId", "WZVersion", nullptr)),
            (Ids{1, 2, 3, 4, 5, 6, 7, 9}));
  // A comparator it does not know runs the SQL (which also sees the original, 8).
  EXPECT_EQ(eval(indexSelect<WZRatingSelect>("mainRating", "!=", Value(3))), (Ids{1, 2, 3, 4, 6, 7, 8, 9}));
}

TEST_F(SelectEvaluation, BoolIndexSelects) {
  auto limit = listOf({2, 3, 4, 5});
  struct Case {
    const char* name;
    const char* key;
    const char* comparator;
    // Comparator and value are read together: "<> 0" asks for the same ids as "= 1", and "<> 1"
    // for the same as "= 0".
    int value;
    bool limited;
    std::optional<Ids> expected;  // nullopt: no list
  } cases[] = {
      {"flagged, limited", "isFlagged", "=", 1, true, Ids{3}},
      {"flagged", "isFlagged", "=", 1, false, Ids{3, 6}},
      {"<> 0 is flagged", "isFlagged", "<>", 0, false, Ids{3, 6}},
      {"not flagged", "isFlagged", "=", 0, true, Ids{2, 4, 5}},
      {"hidden from the admin blob", "isHidden", "=", 1, false, Ids{4}},
      {"not hidden", "isHidden", "<>", 1, false, Ids{1, 2, 3, 5, 6, 7, 9}},
      {"greater than", "isFlagged", ">", 0, false, std::nullopt},
      {"another key", "isInTrash", "=", 1, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called directly and not through eval, which would report a failure for the cases that expect
    // no list.
    Ref<VxRidList> list = indexSelect<WZBoolIndexSelect>(c.key, c.comparator, Value(c.value))
                              ->matchingVersionIdsLimitedToFromDatabase(c.limited ? limit.get() : nullptr, db.get());
    // An unsupported comparator or key gives null, which must stay distinct from an empty list:
    // null means the select has no answer, empty means no version matches.
    if (!c.expected) {
      EXPECT_EQ(list, nullptr);
    } else {
      // The negative cases subtract from the limit or, without one, from all versions. "Not
      // flagged" within 2, 3, 4, 5 loses 3, and "not hidden" loses 4 and never had the original 8.
      EXPECT_EQ(ids(list), *c.expected);
    }
  }
}

TEST(WZBoolIndexSelect, Below92FlagsComeFromTheAdminBlob) {
  querytest::RatedLibrary lib({.minorVersion = 91});
  Ref<QZN::WZDatabase> db = lib.open();
  ASSERT_TRUE(db);
  // The same ids as from a 92 library, so the select hides from its callers which stored form the
  // flags came from.
  EXPECT_EQ(ids(indexSelect<WZBoolIndexSelect>("isFlagged", "=", Value(1))
                    ->matchingVersionIdsLimitedToFromDatabase(nullptr, db.get())),
            (Ids{3, 6}));
}

}  // namespace
