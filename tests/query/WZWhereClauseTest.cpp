// Where clauses and predicates: their SQL text and binding values, the qualifier tables.
#include <gtest/gtest.h>

#include "query/QueryTestSupport.h"
#include "query/WZBindingVariable.h"
#include "query/WZSelect.h"
#include "query/WZWhereClause.h"
#include "query/WZWherePredicate.h"
#include "store/StoreTestSupport.h"

namespace {

using platform::makeRef;
using platform::Ref;
using platform::Value;
using QZN::WZBindingVariable;
using QZN::WZBindingVariables;
using QZN::WZSelect;
using QZN::WZWhereClause;
using QZN::WZWherePredicate;
using P = WZWherePredicate;

// What one node yields. An absent text means the node adds nothing to a statement, which differs
// from an empty string, so the optional is compared as a whole.
struct Rendered {
  std::optional<std::string> text;
  std::string values;  // the binding values' description
};

// Predicates and clauses are rendered through the same-named method, which appends to the two
// collections passed by reference. Both start empty on each call, so results cannot leak from one
// case into the next. A null database is enough where no binding variable has to be resolved by a
// query.
Rendered render(const Ref<platform::Object>& node, QZN::WZDatabase* db = nullptr) {
  platform::ValueArray values;
  WZBindingVariables variables;
  Rendered r;
  if (auto p = platform::refCast<WZWherePredicate>(node)) {
    r.text = p->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, db);
  } else if (auto c = platform::refCast<WZWhereClause>(node)) {
    r.text = c->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, db);
  }
  r.values = Value::array(values).description();
  return r;
}

// Goes through the same description call as render(), so expectations hold whatever the exact
// layout of that text is.
std::string valuesOf(std::initializer_list<Value> values) { return Value::array(values).description(); }

// Sets type, comparators and values directly instead of deriving them from a qualifier. That also
// allows combinations such as an unknown type, or a range that lacks its second comparator because
// alt was left at its default.
Ref<P> typed(const char* key, int32_t type, const char* comparator, std::initializer_list<Value> values,
             const char* alt = "") {
  auto p = P::predicateWithKeyPredicateType(key, type);
  p->setComparator(comparator);
  p->setAltComparator(alt);
  for (const Value& v : values) p->addValue(v);
  return p;
}

TEST(WZWherePredicate, RendersEachTypeWithItsValues) {
  // Shared by the "in" and "not in" cases. Its own condition binds IMGT, so that value must turn
  // up in the outer predicate's values.
  auto sub = WZSelect::selectFromTableWherePredicate("uuid", "WZMaster",
                                                     P::predicateWithKeyComparatorValue("type", "=", Value("IMGT")));
  // The extra value 7 is there to show the order: the sub-select's IMGT is appended before it.
  auto inSub = typed("masterUuid", P::kInSubSelect, "", {Value(7)});
  inSub->setSubSelect(sub);
  auto notInSub = typed("masterUuid", P::kNotInSubSelect, "", {});
  notInSub->setSubSelect(sub);
  struct Case {
    const char* name;
    Ref<P> predicate;
    std::optional<std::string> text;
    std::string values;
  } cases[] = {
      {"comparison", P::predicateWithKeyComparatorValue("mainRating", ">=", Value(3)), "mainRating>=?", valuesOf({3})},
      {"like by qualifier", P::predicateWithKeyQualifierValue("name", 23, Value("a%b")), "name like ? escape '\\'",
       valuesOf({"%a\\%b%"})},
      {"not like by qualifier", P::predicateWithKeyQualifierValue("name", 24, Value("a_b\\")),
       "name not like ? escape '\\'", valuesOf({"%a\\_b\\\\%"})},
      {"begins", P::predicateWithKeyQualifierValue("name", 27, Value("x")), "name like ? escape '\\'",
       valuesOf({"x%"})},
      {"ends", P::predicateWithKeyQualifierValue("name", 28, Value("x")), "name like ? escape '\\'", valuesOf({"%x"})},
      {"in list", typed("colorLabelIndex", P::kInList, "", {Value::array({1, 2})}), "colorLabelIndex in (#?)",
       valuesOf({Value::array({1, 2})})},
      {"not in list", typed("colorLabelIndex", P::kNotInList, "", {Value::array({1})}), "colorLabelIndex not in (#?)",
       valuesOf({Value::array({1})})},
      {"in sub-select, its values first", inSub, "masterUuid in (select distinct uuid from WZMaster where type=?\n)",
       valuesOf({"IMGT", 7})},
      {"not in sub-select", notInSub, "masterUuid not in (select distinct uuid from WZMaster where type=?\n)",
       valuesOf({"IMGT"})},
      {"and range", P::andRangeForKey("imageDate", ">=", Value(1), "<=", Value(4)), "(imageDate>=? and imageDate<=?)",
       valuesOf({1, 4})},
      {"or range", P::orRangeForKey("editState", "<", Value(1), ">", Value(3)), "(editState<? or editState>?)",
       valuesOf({1, 3})},
      {"has a value", P::predicateWithKeyQualifierValue("caption", 1, Value("x")), "(caption is not null)", "()"},
      {"has no value", P::predicateWithKeyQualifierValue("caption", 29, Value()), "(caption is null)", "()"},
      // Text-less predicates bind nothing.
      {"type 0 with a value", typed("k", 0, "", {Value(1)}), std::nullopt, "()"},
      {"type 12 with a value", typed("k", 12, "=", {Value(1)}), std::nullopt, "()"},
      {"no comparator (qualifier 20)", P::predicateWithKeyQualifierValue("k", 20, Value(1)), std::nullopt, "()"},
      {"a range without its second comparator", typed("k", P::kAndRange, ">=", {Value(1), Value(2)}), std::nullopt,
       "()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rendered r = render(c.predicate);
    EXPECT_EQ(r.text, c.text);
    // Checked for text-less predicates too: a value left behind without a placeholder would shift
    // every binding after it.
    EXPECT_EQ(r.values, c.values);
  }
  // Qualifier 11 gives no predicate at all, whereas qualifier 20 above gives one that merely
  // renders no text. Callers have to handle both outcomes.
  EXPECT_EQ(P::predicateWithKeyQualifierValue("k", 11, Value(1)), nullptr);
}

// Parentheses depend on how many members produce text, not on how many were passed in: an "or" of
// a text-less member and a renders as plain a=?, while two rendered members are enclosed.
TEST(WZWhereClause, JoinsMembersWithAndWithoutParentheses) {
  auto rating = P::predicateWithKeyComparatorValue("mainRating", ">=", Value(3));
  auto a = P::predicateWithKeyComparatorValue("a", "=", Value(1));
  auto b = P::predicateWithKeyComparatorValue("b", "<>", Value(2));
  // Carries the value 9, which must not appear in any expected list, since the predicate has no
  // comparator and therefore no text.
  auto textless = P::predicateWithKeyQualifierValue("c", 20, Value(9));
  struct Case {
    const char* name;
    Ref<WZWhereClause> clause;
    std::optional<std::string> text;
    // Values follow the placeholders from left to right through nested clauses: rating gives 3,
    // then the inner "or" gives 1 and 2.
    std::string values;
  } cases[] = {
      {"one member", WZWhereClause::andClause({rating}), "mainRating>=?", valuesOf({3})},
      {"nested", WZWhereClause::andClause({rating, WZWhereClause::orClause({a, b})}),
       "(mainRating>=? and (a=? or b<>?))", valuesOf({3, 1, 2})},
      {"empty", WZWhereClause::andClause({}), std::nullopt, "()"},
      {"a text-less member left out", WZWhereClause::orClause({textless, a}), "a=?", valuesOf({1})},
      {"only text-less members", WZWhereClause::andClause({textless, WZWhereClause::orClause({})}), std::nullopt, "()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rendered r = render(c.clause);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.values, c.values);
  }
  // Of the three match types tried here, 17 is the one that maps to 0.
  EXPECT_EQ(WZWhereClause::conjunctionForMatchType(0), 1);
  EXPECT_EQ(WZWhereClause::conjunctionForMatchType(16), 1);
  EXPECT_EQ(WZWhereClause::conjunctionForMatchType(17), 0);
}

TEST(WZWherePredicate, QualifierTables) {
  // One row per qualifier q, with the expected answer of each of the four lookups. An absent
  // comparator or format means that the qualifier has none; 26 has both, 20 and 99 have neither.
  struct Case {
    int64_t q;
    std::optional<std::string> comparator;
    std::optional<std::string> format;
    // Belongs to the qualifier, not to its comparator: 2 and 53 both give "is null", yet only 2
    // counts as negative.
    bool negative;
    // The qualifier a negative one is the opposite of, such as 23 for both 24 and 32. A qualifier
    // that is not negative maps to itself, and so does 35, although it is negative.
    int64_t positive;
  } cases[] = {
      {1, "is not null", std::nullopt, false, 1},
      {2, "is null", std::nullopt, true, 1},
      {5, "=", std::nullopt, false, 5},
      {6, "<>", std::nullopt, false, 6},
      {7, ">", std::nullopt, false, 7},
      {8, ">=", std::nullopt, false, 8},
      {9, "<", std::nullopt, false, 9},
      {10, "<=", std::nullopt, false, 10},
      {17, "<", std::nullopt, false, 17},
      {20, std::nullopt, std::nullopt, false, 20},
      {23, std::nullopt, "%%%@%%", false, 23},
      {24, std::nullopt, "%%%@%%", true, 23},
      {26, "<>", "%@", true, 25},
      {27, std::nullopt, "%@%%", false, 27},
      {28, std::nullopt, "%%%@", false, 28},
      {30, "is not null", std::nullopt, true, 29},
      {31, std::nullopt, "%@", true, 25},
      {32, std::nullopt, "%%%@%%", true, 23},
      {35, std::nullopt, std::nullopt, true, 35},
      {50, "=", std::nullopt, false, 50},
      {53, "is null", std::nullopt, false, 53},
      {99, std::nullopt, std::nullopt, false, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    EXPECT_EQ(P::convertQualifierToComparator(c.q), c.comparator);
    EXPECT_EQ(P::searchFormatForQualifier(c.q), c.format);
    EXPECT_EQ(P::isNegativeQualifier(c.q), c.negative);
    EXPECT_EQ(P::positiveQualifier(c.q), c.positive);
  }
  // In a format "%%" yields one percent sign and "%@" the value. The value's own percent sign
  // comes through unescaped, so escaping for "like" has to be done before this call.
  EXPECT_EQ(P::fillSearchFormat("%%%@%%", "50%"), "%50%%");
  // Four spaces per level; a negative level is treated as no indent.
  EXPECT_EQ(P::indentForLevel(2), "        ");
  EXPECT_EQ(P::indentForLevel(-1), "");
}

TEST(WZWherePredicate, Descriptions) {
  auto p = P::predicateWithKeyComparatorValue("mainRating", ">=", Value(3));
  // The description puts spaces around the comparator and lists the values after the text, so it
  // is not the SQL that the render method returns.
  EXPECT_EQ(p->descriptionWithIndent(1), "    mainRating >= ? with Bindings: ( 3, )");
  // A type without a description of its own falls back to a message naming the type, the key and
  // the values.
  EXPECT_EQ(typed("k", 12, "", {})->description(),
            "WZWherePredicate: Invalid/Unknown predicate type (12) with key of k values: ()");
  EXPECT_EQ(WZWhereClause::andClause({})->description(),
            "Where clause with no subordinate where clauses/predicates: (it's empty)");
  // Members are joined by the conjunction without the parentheses that the SQL text would have.
  EXPECT_EQ(WZWhereClause::orClause({p, P::predicateWithKeyQualifierValue("c", 2, Value())})->description(),
            "mainRating >= ? with Bindings: ( 3, ) or c is null");
  auto variable = makeRef<WZBindingVariable>(QZN::kMatchingStringIdsVarName, nullptr);
  EXPECT_EQ(variable->description(), "$matchingStringIds with query: '(null)'");
}

// ----- binding variables (on a library) -------------------------------------------------------

TEST(WZBindingVariable, ResolvesOncePerStatementAndBindsNullWithoutValue) {
  // Declared before the database reference, so it is destroyed after it.
  querytest::RatedLibrary lib({.minorVersion = 92});
  Ref<QZN::WZDatabase> db = lib.open();
  ASSERT_TRUE(db);
  auto uuids = WZSelect::selectFromTableWherePredicate(
      "masterUuid", "WZVersion", P::predicateWithKeyComparatorValue("mainRating", ">=", Value(4)));
  // One variable object goes into both predicates below, so its select could be run twice if the
  // first result were not reused.
  auto variable = makeRef<WZBindingVariable>(QZN::kMatchingMasterUuidsVarName, uuids);
  auto first = typed("masterUuid", P::kInList, "", {Value(variable)});
  auto second = typed("masterUuid", P::kNotInList, "", {Value(variable)});
  auto noValue =
      typed("stringId", P::kInList, "", {Value(makeRef<WZBindingVariable>(QZN::kMatchingStringIdsVarName, nullptr))});

  // Has to exist before the clause is rendered, because resolving a variable runs its select
  // during rendering.
  storetest::StatementTrace trace(db->databaseManager().get());
  platform::ValueArray values;
  // Shared by all members of the clause; this is where a resolved variable is kept for the rest of
  // the statement.
  WZBindingVariables variables;
  auto clause = WZWhereClause::orClause({first, second, noValue});
  EXPECT_EQ(clause->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, db.get()),
            "(masterUuid in (#?) or masterUuid not in (#?) or stringId in (#?))");
  // The searched text occurs only in the variable's select, since the clause itself never mentions
  // mainRating. Each traced statement adds 0 or 1.
  int runs = 0;
  for (const std::string& s : trace.statements()) runs += s.find("mainRating>=") != std::string::npos;
  EXPECT_EQ(runs, 1);
  // Must stop the test on failure, as the lines below index into the values.
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0], Value::set({Value("M6"), Value("M7"), Value("M8")}));  // 8 is the original
  // The second use gets the same set as the first, without another query.
  EXPECT_EQ(values[1], values[0]);
  // A variable without a query still takes its place as null, keeping three values for three
  // placeholders.
  EXPECT_TRUE(values[2].isNull());
  EXPECT_EQ(variables.count(QZN::kMatchingStringIdsVarName), 0u);

  // The null placeholder of an empty "in" matches no row.
  auto select = WZSelect::selectFromTableWherePredicate("modelId", "WZVersion", noValue);
  // Here the statement really runs, so the null is tested in the engine and not just in the list
  // of values.
  EXPECT_TRUE(querytest::ids(select->matchingVersionIdsLimitedToFromDatabase(nullptr, db.get())).empty());
}

}  // namespace
