// Keyword selects, place selects and the any-text search: their statements (texts and bound
// values) as tables of cases, then the same selects evaluated on a small library.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "library/model/WZPlace.h"
#include "platform/Decimal.h"
#include "query/WZInvertSelect.h"
#include "query/WZKeywordSelect.h"
#include "query/WZMultiItemQuery.h"
#include "query/WZPlaceNameSelect.h"
#include "query/WZPlaceUuidSelect.h"
#include "query/WZPropertySelectGroup.h"
#include "query/WZSelectGroup.h"
#include "query/WZWhereClause.h"
#include "query/WZWherePredicate.h"
#include "store/VxRidList.h"

namespace {

using platform::makeRef;
using platform::Ref;
using platform::Value;
using querytest::ids;
using QZN::WZInvertSelect;
using QZN::WZKeywordSelect;
using QZN::WZPlaceNameSelect;
using QZN::WZPlaceUuidSelect;
using QZN::WZSelect;
using QZN::WZSelectGroup;

// Keywords A (child A1), B, "Sale 50%" and "Sale 500"; versions 1 (A), 2 (A1), 3 (B),
// 4 (A, B), 5 (A1, B), 6 ("Sale 50%"), 7 ("Sale 500"); places: the country France with the
// city Paris (names "Paris" in English, "Parigi" in Italian) and a town whose only name is
// decomposed "Cafe\u0301"; versions 1 in Paris and France, 2 in France, 8 in the town; the
// person Rook (face key 1) with a rejected face on the master of version 9.
struct Library {
  // The fixture puts in versions 1 to 9 first, version n with the master "Mn" except for 9, so the
  // rows below can refer to them by number.
  querytest::RatedLibrary lib{{.minorVersion = 92}};
  Ref<QZN::WZDatabase> db;
  int64_t a = 0, a1 = 0, b = 0, france = 0, paris = 0, town = 0;
  std::string parisUuid;

  // All rows go in before lib.open(), which writes the folder only on its first call; a row added
  // later would not reach the opened library.
  Library() {
    auto& bld = lib.builder();
    a = bld.addRow("WZKeyword", {{"name", "A"}, {"hasChildren", true}});
    a1 = bld.addRow("WZKeyword", {{"name", "A1"}, {"parentId", a}});
    b = bld.addRow("WZKeyword", {{"name", "B"}});
    // The two names tell a literal "%" from a wildcard: an unescaped "%50%%" would match both, the
    // literal text only "Sale 50%".
    int64_t sale = bld.addRow("WZKeyword", {{"name", "Sale 50%"}});
    int64_t sale500 = bld.addRow("WZKeyword", {{"name", "Sale 500"}});
    const std::vector<std::pair<int64_t, int64_t>> tags{{1, a},  {2, a1}, {3, b},    {4, a},      {4, b},
                                                        {5, a1}, {5, b},  {6, sale}, {7, sale500}};
    for (auto [v, k] : tags) bld.addRow("WZKeywordForVersion", {{"versionId", v}, {"keywordId", k}});
    france = bld.addRow("WZPlace", {{"defaultName", "France"}, {"type", 1}});
    parisUuid = bld.makeUuid();
    paris = bld.addRow("WZPlace", {{"uuid", parisUuid}, {"defaultName", "Paris"}, {"type", 16}});
    town = bld.addRow("WZPlace", {{"defaultName", "Town"}, {"type", 16}});
    bld.addRow("WZPlaceName", {{"placeId", paris}, {"language", "en"}, {"description", "Paris"}});
    bld.addRow("WZPlaceName", {{"placeId", paris}, {"language", "it"}, {"description", "Parigi"}});
    bld.addRow("WZPlaceName", {{"placeId", france}, {"language", "en"}, {"description", "France"}});
    // The name ends in "e" plus the combining accent U+0301 (bytes CC 81), while the searches use
    // the single composed character (bytes C3 A9).
    bld.addRow("WZPlaceName", {{"placeId", town}, {"language", "en"}, {"description", "Cafe\xCC\x81"}});
    for (auto [v, p] : std::vector<std::pair<int64_t, int64_t>>{{1, paris}, {1, france}, {2, france}, {8, town}})
      bld.addRow("WZPlaceForVersion", {{"versionId", v}, {"placeId", p}});
    // Text rows hold the id of an interned string, not the text. "Rookery" here and "Robin" below
    // both contain "ro" but sit in different tables.
    bld.addRow("WZOtherProperty",
               {{"versionId", 5}, {"propertyKey", "VersionName"}, {"stringId", bld.internString("Rookery")}});
    bld.addRow("WZIptcProperty",
               {{"versionId", 6}, {"propertyKey", "Headline"}, {"stringId", bld.internString("Robin")}});
    bld.addRow("WZOtherProperty", {{"versionId", 7}, {"propertyKey", "Count"}, {"numberProperty", 12.5}});
    // The same number stands under two keys on two versions: a search of type 14 finds both 8 and
    // 9, one of type 15 only the CaptureYear on 8.
    bld.addRow("WZExifNumberProperty", {{"versionId", 8}, {"propertyKey", "CaptureYear"}, {"numberProperty", 2009}});
    bld.addRow("WZExifNumberProperty", {{"versionId", 9}, {"propertyKey", "FocalLength"}, {"numberProperty", 2009}});
    bld.addRow("WZFaceName", {{"name", "Rook"}, {"faceKey", 1}});
    // "M3" is the master of version 3, so a search that matches "Rook" reaches version 3 although
    // the face is rejected.
    bld.addRow("WZDetectedFace", {{"masterUuid", "M3"}, {"faceKey", 1}, {"rejected", true}});
    // Opens read-only and gives nil on failure, which is why the tests that use this library
    // assert lib.db before anything else.
    db = lib.open();
  }
  ~Library() {
    if (db) db->closeDatabase();
  }
  // Runs a select over the whole library, as no restricting id list is passed. ids() sorts the
  // result and turns a nil list into an empty one, so "no statement" and "no match" look the same
  // here. The select itself must not be nil.
  std::vector<uint64_t> eval(const Ref<WZSelect>& s) {
    return ids(s->matchingVersionIdsLimitedToFromDatabase(nullptr, db.get()));
  }
  std::vector<uint64_t> allVersions() { return ids(db->ratingIndex()->allVersionIds()); }
};

// As a set, the value has no order and no duplicates, so an expected binding need not follow the
// order in which the ids are found.
Value idSet(std::initializer_list<int64_t> list) {
  platform::ValueSet s;
  for (int64_t i : list) s.insert(Value(i));
  return Value::set(std::move(s));
}

// "#?" takes one whole id set as a single bound value. The trailing newline lets the parts be
// joined with "intersect\n" and the like.
const std::string kPart = "select distinct versionId from WZKeywordForVersion where keywordId in (#?)\n";
const std::string kNotIn = "select distinct versionId from WZKeywordForVersion where keywordId not in (#?)\n";

Ref<WZKeywordSelect> keywordSelect(int32_t matchType, std::vector<Value> keywords) {
  auto s = makeRef<WZKeywordSelect>();
  for (const Value& k : keywords) s->addKeywordString(k);
  s->setMatchType(matchType);
  s->setQueriesForMatchType(matchType);
  return s;
}

TEST(WZKeywordSelect, StatementsByMatchType) {
  Library lib;
  ASSERT_TRUE(lib.db);
  struct Case {
    const char* what;
    int32_t matchType;
    std::vector<Value> keywords;
    // No value means that the select yields no statement at all, as when every keyword is missing.
    std::optional<std::string> text;
    std::vector<Value> bound;
    std::vector<uint64_t> versions;
  };
  const Value A("A"), B("B"), gone("Gone");
  // A keyword stands for itself and its child, so A binds {a, a1}. "Any" merges the ids into one
  // set. "All" intersects {1, 2, 4, 5} with {3, 4, 5} and leaves 4 and 5. "Exact" starts from {1,
  // 2, 4, 5} and removes versions that also have a keyword outside the set; 4 and 5 carry B, so 1
  // and 2 remain. For "all", wrapping goes by the keywords given, not those found: "Gone" with B
  // is wrapped around a single part, A alone is not wrapped.
  const std::vector<Case> cases{
      {"any, unwrapped", 0, {A, B}, kPart, {idSet({lib.a, lib.a1, lib.b})}, {1, 2, 3, 4, 5}},
      {"all, wrapped with intersect",
       1,
       {A, B},
       "select * from (\n" + kPart + "intersect\n" + kPart + ")\n",
       {idSet({lib.a, lib.a1}), idSet({lib.b})},
       {4, 5}},
      {"except all: union",
       17,
       {A, B},
       "select * from (\n" + kPart + "union\n" + kPart + ")\n",
       {idSet({lib.a, lib.a1}), idSet({lib.b})},
       {1, 2, 3, 4, 5}},
      {"exact, one keyword, wrapped",
       33,
       {A},
       "select * from (\n" + kPart + "except\n" + kNotIn + ")\n",
       {idSet({lib.a, lib.a1}), idSet({lib.a, lib.a1})},
       {1, 2}},
      {"all, one keyword, unwrapped", 1, {A}, kPart, {idSet({lib.a, lib.a1})}, {1, 2, 4, 5}},
      {"by id", 0, {Value(lib.b)}, kPart, {idSet({lib.b})}, {3, 4, 5}},
      {"a missing first keyword leaves no leading intersect",
       1,
       {gone, B},
       "select * from (\n" + kPart + ")\n",
       {idSet({lib.b})},
       {3, 4, 5}},
      {"every keyword missing: no statement", 1, {gone, Value("Nope")}, std::nullopt, {}, {}},
      {"wrong kinds are skipped", 1, {Value(true), Value::data(platform::Bytes{1})}, std::nullopt, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<WZKeywordSelect> s = keywordSelect(c.matchType, c.keywords);
    platform::ValueArray values;
    QZN::WZBindingVariables variables;
    EXPECT_EQ(s->queryWithBindingValuesBindingVariablesLimitedToFromDatabase(values, variables, nullptr, lib.db.get()),
              c.text);
    EXPECT_EQ(values, c.bound);
    EXPECT_EQ(lib.eval(s), c.versions);
  }
}

// A stored keyword filter becomes one select: its match type carries over, and the first values of
// its enabled criteria become the keyword strings.
TEST(WZKeywordSelect, FromAKeywordFilter) {
  Library lib;
  ASSERT_TRUE(lib.db);
  auto criterion = [](const char* name, bool enabled) {
    return libraryfixture::criterionDictionary(
        {.type = 4, .qualifier = 25, .firstValue = Value(name), .enabled = enabled});
  };
  auto filter = [&](bool enabled) {
    return QZN::WZMultiItemQuery::createWithInfoDictionary(
        libraryfixture::filterDictionary({.type = 4, .matchType = 1, .enabled = enabled},
                                         {criterion("A", true), criterion("B", true), criterion("A1", false)}));
  };
  Ref<WZKeywordSelect> s = WZKeywordSelect::selectFromFilter(filter(true).get());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->matchType(), 1);
  EXPECT_EQ(s->keywordStrings(), (platform::ValueArray{Value("A"), Value("B")}));  // the disabled one left out
  // Match type 1 asks for both A and B; version 5 counts because its A1 is a child of A.
  EXPECT_EQ(lib.eval(s), (std::vector<uint64_t>{4, 5}));
  // The filter's own flag wins: with it off there is no select, though two of its criteria are
  // enabled.
  EXPECT_FALSE(WZKeywordSelect::selectFromFilter(filter(false).get()));
  EXPECT_FALSE(WZKeywordSelect::selectFromFilter(nullptr));
}

TEST(WZKeywordSelect, TextCriteriaOnKeywordNames) {
  Library lib;
  ASSERT_TRUE(lib.db);
  // 24 on "x": the inverse of a like select of "%x%".
  Ref<WZSelect> s = WZKeywordSelect::selectForQualifierFirstValue(24, Value("x"));
  auto inverted = platform::refCast<WZInvertSelect>(s);
  ASSERT_TRUE(inverted);
  auto inner = platform::refCast<WZKeywordSelect>(inverted->select());
  ASSERT_TRUE(inner && inner->keywordsLike());
  ASSERT_EQ(inner->keywordsLike()->predicates().size(), 1u);
  auto like = platform::refCast<QZN::WZWherePredicate>(inner->keywordsLike()->predicates()[0]);
  ASSERT_TRUE(like);
  EXPECT_EQ(like->values(), platform::ValueArray{Value("%x%")});

  // Several words: an or-clause, one like per word.
  auto two = platform::refCast<WZKeywordSelect>(WZKeywordSelect::selectForQualifierFirstValue(23, Value("A1, B")));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->keywordsLike()->conjunction(), QZN::WZWhereClause::kOr);
  // "A1" brings versions 2 and 5, "B" brings 3, 4 and 5. Version 1 stays out, since the name "A"
  // does not contain "A1".
  EXPECT_EQ(lib.eval(two), (std::vector<uint64_t>{2, 3, 4, 5}));
  // The like characters of a word are literal.
  EXPECT_EQ(lib.eval(WZKeywordSelect::selectForQualifierFirstValue(23, Value("50%"))), (std::vector<uint64_t>{6}));

  // 30: versions with a keyword; 29 the others; above 32 and unknown qualifiers nil.
  EXPECT_EQ(lib.eval(WZKeywordSelect::selectForQualifierFirstValue(30, Value())),
            (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(platform::refCast<WZInvertSelect>(WZKeywordSelect::selectForQualifierFirstValue(29, Value())));
  EXPECT_FALSE(WZKeywordSelect::selectForQualifierFirstValue(33, Value("x")));
  EXPECT_FALSE(WZKeywordSelect::selectForQualifierFirstValue(5, Value("x")));
  EXPECT_FALSE(WZKeywordSelect::selectForQualifierFirstValue(23, Value(" , ")));  // no words
}

// Names and uuids are turned into place ids that are bound as one set, so the bound values show
// which places a criterion matched before any version is looked up.
TEST(WZPlaceSelects, NamesAndUuids) {
  Library lib;
  ASSERT_TRUE(lib.db);
  // No matching name: an empty set bound, no version.
  Ref<WZSelect> none = WZPlaceNameSelect::selectForQualifierFirstValue(23, Value("Zzz"));
  platform::ValueArray values;
  QZN::WZBindingVariables variables;
  // Unlike a keyword select with no matching keyword, this one still yields a statement and binds
  // the empty set.
  EXPECT_EQ(none->queryWithBindingValuesBindingVariablesLimitedToFromDatabase(values, variables, nullptr, lib.db.get()),
            "select distinct versionId from WZPlaceForVersion where placeId in (#?)\n");
  EXPECT_EQ(values, platform::ValueArray{idSet({})});
  EXPECT_TRUE(lib.eval(none).empty());
  // "par" (ASCII case folding) matches both names of Paris: its id once.
  Ref<WZSelect> par = WZPlaceNameSelect::selectForQualifierFirstValue(23, Value("par"));
  values.clear();
  par->queryWithBindingValuesBindingVariablesLimitedToFromDatabase(values, variables, nullptr, lib.db.get());
  EXPECT_EQ(values, platform::ValueArray{idSet({lib.paris})});
  // Version 2 has only France and stays out: a match on the city does not extend to the country
  // around it.
  EXPECT_EQ(lib.eval(par), (std::vector<uint64_t>{1}));
  // A composed text finds the decomposed stored name.
  EXPECT_EQ(lib.eval(WZPlaceNameSelect::selectForQualifierFirstValue(25, Value("Caf\xC3\xA9"))),
            (std::vector<uint64_t>{8}));
  EXPECT_EQ(lib.eval(WZPlaceNameSelect::selectForQualifierFirstValue(30, Value())), (std::vector<uint64_t>{1, 2, 8}));

  // Uuids: 26 is every other version, those without a place included; unknown uuids and
  // members that are no text are left out.
  std::vector<uint64_t> others = lib.allVersions();
  std::erase(others, 1u);
  EXPECT_EQ(lib.eval(WZPlaceUuidSelect::selectForQualifierFirstValue(26, Value(lib.parisUuid))), others);
  auto mixed = WZPlaceUuidSelect::selectPlacesForPlaceUuids({Value(5), Value(lib.parisUuid), Value("nowhere")});
  // The two bad members fall away at different times: the number is dropped when the select is
  // made, while "nowhere" stays in this list and goes only when uuids are resolved to ids.
  EXPECT_EQ(mixed->placeUuids(), (std::vector<std::string>{lib.parisUuid, "nowhere"}));
  values.clear();
  mixed->queryWithBindingValuesBindingVariablesLimitedToFromDatabase(values, variables, nullptr, lib.db.get());
  EXPECT_EQ(values, platform::ValueArray{idSet({lib.paris})});
  EXPECT_EQ(lib.eval(mixed), (std::vector<uint64_t>{1}));
  EXPECT_FALSE(WZPlaceUuidSelect::selectForQualifierFirstValue(23, Value(lib.parisUuid)));
}

// An any-text search is a union with keywords first, place names next and the property group last.
// The members are checked by position, so a change of order fails the test even when the versions
// found stay the same.
TEST(WZSelectAnyText, UnionOfKeywordsPlacesAndPersons) {
  Library lib;
  ASSERT_TRUE(lib.db);
  auto group =
      platform::refCast<WZSelectGroup>(WZSelect::anyTextSelectForTypeQualifierSearchValue(11, 23, Value("ro")));
  ASSERT_TRUE(group);
  EXPECT_EQ(group->combine(), WZSelectGroup::kUnion);
  ASSERT_GE(group->subQueries().size(), 3u);
  EXPECT_TRUE(platform::refCast<WZKeywordSelect>(group->subQueries()[0]));
  EXPECT_TRUE(platform::refCast<WZPlaceNameSelect>(group->subQueries()[1]));
  EXPECT_EQ(group->subQueries()[2]->table(), "WZVersion");
  auto properties = platform::refCast<QZN::WZPropertySelectGroup>(group->subQueries().back());
  ASSERT_TRUE(properties);
  EXPECT_TRUE(properties->stringSelectionSelect());
  // Persons count with rejected faces; "ro" is in no keyword or place name.
  EXPECT_EQ(lib.eval(group), (std::vector<uint64_t>{3, 5, 6}));
  // The inverse for 24; the empty union (every version) for 5.
  auto inverse =
      platform::refCast<WZInvertSelect>(WZSelect::anyTextSelectForTypeQualifierSearchValue(11, 24, Value("ro")));
  ASSERT_TRUE(inverse);
  EXPECT_TRUE(platform::refCast<WZSelectGroup>(inverse->select()));
  auto empty = platform::refCast<WZSelectGroup>(WZSelect::anyTextSelectForTypeQualifierSearchValue(11, 5, Value("ro")));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isEmpty());
  // "%" literal; a composed "é" finds the decomposed place name.
  EXPECT_EQ(lib.eval(WZSelect::anyTextSelectForTypeQualifierSearchValue(11, 23, Value("50%"))),
            (std::vector<uint64_t>{6}));
  EXPECT_EQ(lib.eval(WZSelect::anyTextSelectForTypeQualifierSearchValue(11, 27, Value("Caf\xC3\xA9"))),
            (std::vector<uint64_t>{8}));
}

TEST(WZSelectAnyText, TextPropertiesAndNumbersByCriterionType) {
  Library lib;
  ASSERT_TRUE(lib.db);
  struct Case {
    int32_t type;
    const char* text;
    std::vector<std::string> tables;  // of the property group's members
    std::vector<uint64_t> versions;
  };
  // Text that reads as a number adds WZExifNumberProperty for types 14 and 15 but not for 11, so
  // "2009" finds nothing under 11. "12.5" is still found under 11, as a number in WZOtherProperty.
  // "12abc" is no number and adds no table. Under 15, "ro" leaves out version 6: the IPTC table is
  // searched, yet the Headline "Robin" does not count.
  const Case cases[] = {
      {11, "ro", {"WZOtherProperty", "WZIptcProperty", "WZExifStringProperty"}, {3, 5, 6}},
      {15, "ro", {"WZOtherProperty", "WZIptcProperty"}, {3, 5}},
      {11, "12.5", {"WZOtherProperty", "WZIptcProperty", "WZExifStringProperty"}, {7}},
      {14, "2009", {"WZOtherProperty", "WZIptcProperty", "WZExifStringProperty", "WZExifNumberProperty"}, {8, 9}},
      {15, "2009", {"WZOtherProperty", "WZIptcProperty", "WZExifNumberProperty"}, {8}},
      {11, "2009", {"WZOtherProperty", "WZIptcProperty", "WZExifStringProperty"}, {}},
      {14, "12abc", {"WZOtherProperty", "WZIptcProperty", "WZExifStringProperty"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.text);
    auto group =
        platform::refCast<WZSelectGroup>(WZSelect::anyTextSelectForTypeQualifierSearchValue(c.type, 23, Value(c.text)));
    ASSERT_TRUE(group);
    auto properties = platform::refCast<QZN::WZPropertySelectGroup>(group->subQueries().back());
    ASSERT_TRUE(properties);
    std::vector<std::string> tables;
    for (const auto& m : properties->subQueries()) tables.push_back(m->table());
    EXPECT_EQ(tables, c.tables);
    EXPECT_EQ(lib.eval(group), c.versions);
  }
  // A number value is searched as its text (and as a number).
  EXPECT_EQ(lib.eval(WZSelect::anyTextSelectForTypeQualifierSearchValue(14, 25, Value(int64_t{2009}))),
            (std::vector<uint64_t>{8, 9}));
}

TEST(WZSelectAnyText, StrictNumberReading) {
  // Lists the first value of each predicate in the clause as text, and a nil clause as an empty
  // list, so a value that is no number appears as {}.
  auto numbers = [](const Value& v) {
    std::vector<std::string> out;
    Ref<QZN::WZWhereClause> w = WZSelect::anyTextNumberSearch(v);
    if (!w) return out;
    for (const auto& m : w->predicates()) {
      auto p = platform::refCast<QZN::WZWherePredicate>(m);
      if (p && !p->values().empty()) out.push_back(p->values()[0].description());
    }
    return out;
  };
  struct Case {
    Value value;
    std::vector<std::string> equalities;
  };
  // The whole text must be a number once outer spaces are gone: "12abc", "1,5", "." and "1e" give
  // nothing, and true is not read as 1. "1.23456" gives three equalities, the number itself and
  // its cuts to two and three decimals; 1.234 shows that digits are cut, as rounding would give
  // 1.235. "12.5" gives only itself.
  const Case cases[] = {
      {Value("12.5"), {"12.5"}}, {Value(" 12.5 "), {"12.5"}}, {Value("1.23456"), {"1.23456", "1.23", "1.234"}},
      {Value("-3e2"), {"-300"}}, {Value(12.5), {"12.5"}},     {Value("12abc"), {}},
      {Value("abc"), {}},        {Value("1,5"), {}},          {Value("."), {}},
      {Value("1e"), {}},         {Value(true), {}},           {Value(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.description());
    // The order counts too: the full number comes first, then the shorter ones.
    EXPECT_EQ(numbers(c.value), c.equalities);
  }
}

}  // namespace
