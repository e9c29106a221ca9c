// Evaluation of filter trees that needs no entity: the in-memory tests of predicates
// (with the answers for nil and mixed-type values that differ from SQL on purpose), the
// connectives, the "modelId" id lists, the arguments of the SQL rendering, and filtering a
// given collection.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/Class.h"
#include "sql/VxConstants.h"
#include "store/VxFieldDef.h"
#include "store/VxModel.h"
#include "store/VxModelFilter.h"
#include "store/VxModelPredicate.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {
namespace {

using platform::Ref;
using platform::Value;
using P = VxModelPredicate;

// A model with three fields read by name.
class Row : public VxModel {
  QUILLAN_CLASS
 public:
  // The id is set through the base class and no entity is involved, so a row exists only in memory
  // and the id lists below can still match it.
  Row(uint64_t id, Value v, Value name = Value()) : v(std::move(v)), name(std::move(name)) { setModelId(id); }
  Value v, name;
};

// The getter names must match the names given to field() below, because a predicate holds only a
// field definition and finds the row's value by name.
QUILLAN_DEFINE_CLASS(Row, VxModel, nullptr, [](platform::Class& c) {
  c.addGetter<Row>("v", platform::Class::Kind::Object, [](const Row& r) { return r.v; });
  c.addGetter<Row>("name", platform::Class::Kind::Object, [](const Row& r) { return r.name; });
  c.addGetter<Row>("modelIdAsNumber", platform::Class::Kind::Object, [](const Row& r) { return r.modelIdAsNumber(); });
})

Ref<VxFieldDef> field(const char* name, int32_t type = kVarchar) {
  // Tests on v keep the varchar default even where the rows hold numbers, so the outcomes follow
  // the type of the stored value, not the declared type: 5 equals 5.0 but not "5".
  return platform::makeRef<VxFieldDef>(name, type, 0, 0);
}

Ref<VxRidList> ids(std::initializer_list<uint64_t> list) {
  auto l = platform::makeRef<VxRidList>();
  for (uint64_t id : list) l->setRid(id);
  return l;
}

// A null list prints as "nil" and an empty one as "{}", so an expectation can tell no answer from
// an answer without ids.
std::string show(const Ref<VxRidList>& l) {
  if (!l) return "nil";
  std::string s = "{";
  s.append(l->asCommaSeparatedString());
  s += '}';
  return s;
}

TEST(FilterEvaluation, PredicateAnswersForNilAndMixedTypes) {
  // These answers are the store's own where they differ from SQL: a number never equals
  // a text, "<>" and "not in" let nil pass, "not like" lets every non-text pass, LIKE
  // tests texts only.
  struct Case {
    int32_t type;
    Value v;
    // The operand on the right side, used first as a constant of the predicate and then as an
    // argument.
    Value b;
    bool passes;
  } cases[] = {
      {P::kEqual, 5, 5, true},
      {P::kEqual, 5, 5.0, true},
      {P::kEqual, true, 1, true},
      {P::kEqual, 5, "5", false},
      {P::kEqual, "a", "a", true},
      {P::kEqual, "a", "A", false},
      {P::kEqual, Value(), Value(), false},
      {P::kEqual, Value(), Value::null(), false},
      {P::kNotEqual, Value(), 5, true},
      {P::kNotEqual, 5, "5", true},
      {P::kNotEqual, 5, 5, false},
      {P::kLike, "ABC", "a_c", true},
      {P::kLike, 5, "5", false},
      {P::kLike, Value(), "%", false},
      {P::kLike, "a", 5, false},
      {P::kNotLike, 5, "5", true},
      {P::kNotLike, Value(), "%", true},
      {P::kNotLike, "abc", "a%", false},
      {P::kIn, 2, Value::set({1, 2}), true},
      {P::kIn, "x", Value::array({1, "x"}), true},
      {P::kIn, "1", Value::array({1}), false},
      {P::kIn, 3, Value(ids({3})), true},
      {P::kIn, 3.0, Value(ids({3})), true},
      {P::kIn, -3, Value(ids({3})), false},
      {P::kIn, "3", Value(ids({3})), false},
      {P::kIn, 3, 3, false},
      {P::kIn, 3, Value(), false},
      {P::kIn, Value(), Value::set({1}), false},
      {P::kNotIn, Value(), Value::set({1}), true},
      {P::kNotIn, 1, Value::set({1}), false},
      {P::kNotIn, 1, Value(), true},
      {P::kIsNull, Value(), Value(), true},
      {P::kIsNull, 0, Value(), false},
      {P::kIsNotNull, 0, Value(), true},
      {P::kIsNotNull, Value(), Value(), false},
      {0, 1, 1, false},
      {9, 1, 1, false},
  };
  // Each case runs twice, so a constant and a bound argument must give the same answer for the
  // same pair of values.
  for (const Case& c : cases) {
    auto row = platform::makeRef<Row>(1, c.v);
    // Passing a Value makes the operand a constant, so the nil arguments in the next call do not
    // matter.
    P constant(field("v"), c.type, c.b);
    EXPECT_EQ(constant.modelPassesFilterWithArguments(row.get(), Value()), c.passes)
        << c.type << " v=" << c.v.description() << " b=" << c.b.description();
    // The same through an argument.
    P bound(field("v"), c.type, int64_t{1});
    // The predicate was built with an int64_t, which is a position in the arguments and not a
    // value. Position 1 is the second entry, so "unused" only fills position 0 and c.b is what
    // gets compared.
    EXPECT_EQ(bound.modelPassesFilterWithArguments(row.get(), Value::array({"unused", c.b})), c.passes);
  }
  P p(field("v"), P::kEqual, Value(1));
  // A null model fails the predicate instead of being dereferenced.
  EXPECT_FALSE(p.modelPassesFilterWithArguments(nullptr, Value()));
}

TEST(FilterEvaluation, MissingArgumentsReadNil) {
  auto row = platform::makeRef<Row>(1, Value(5));
  // Position 2 lies past the end of shortArgs, which has one entry, so this predicate and the next
  // have no argument to read.
  P equal(field("v"), P::kEqual, int64_t{2});
  P notEqual(field("v"), P::kNotEqual, int64_t{2});
  P in(field("v"), P::kIn, int64_t{0});
  in.setBindType(P::kBindList);
  Value shortArgs = Value::array({5});
  EXPECT_TRUE(equal.bindingForArguments(shortArgs).isNil());
  EXPECT_FALSE(equal.modelPassesFilterWithArguments(row.get(), shortArgs));
  // The missing argument behaves like a nil operand: 5 = nil fails above, while 5 <> nil passes
  // here.
  EXPECT_TRUE(notEqual.modelPassesFilterWithArguments(row.get(), shortArgs));
  // Here the arguments as a whole are nil rather than too short, and the list predicate simply
  // matches nothing.
  EXPECT_FALSE(in.modelPassesFilterWithArguments(row.get(), Value()));
  platform::ValueArray out;
  equal.appendArgumentsToArgs(shortArgs, out);
  // A missing argument adds no entry at all, not even a nil one.
  EXPECT_TRUE(out.empty());
  in.appendArgumentsToArgs(shortArgs, out);
  // The single value 5 at position 0 is appended as it is, although the predicate binds a list.
  EXPECT_EQ(out, platform::ValueArray{Value(5)});
}

TEST(FilterEvaluation, Connectives) {
  auto row = platform::makeRef<Row>(1, Value(5), Value("abc"));
  auto yes = platform::makeRef<P>(field("v"), P::kEqual, Value(5));
  auto no = platform::makeRef<P>(field("v"), P::kEqual, Value(6));
  using M = VxModelFilter::Members;
  auto passes = [&](int32_t conj, const M& members) {
    return VxModelFilter(nullptr, conj, members).modelPassesFilterWithArguments(row.get(), Value());
  };
  // A filter without members passes every model, and the next line shows that this holds for "or"
  // too, unlike the usual rule that an empty disjunction is false.
  EXPECT_TRUE(passes(VxModelFilter::kAnd, {}));
  EXPECT_TRUE(passes(VxModelFilter::kOr, {}));
  EXPECT_TRUE(passes(VxModelFilter::kAnd, {yes, yes}));
  EXPECT_FALSE(passes(VxModelFilter::kAnd, {yes, no}));
  EXPECT_TRUE(passes(VxModelFilter::kOr, {no, yes}));
  EXPECT_FALSE(passes(VxModelFilter::kOr, {no, no}));
  auto nestedOr = platform::makeRef<VxModelFilter>(nullptr, VxModelFilter::kOr, M{no, yes});
  EXPECT_TRUE(passes(VxModelFilter::kAnd, {nestedOr, yes}));
  // The nested filter gets parentheses because "and" binds tighter than "or" in SQL; without them
  // the text would mean v=6 or (v=5 and v=5).
  EXPECT_EQ(VxModelFilter(nullptr, VxModelFilter::kAnd, M{nestedOr, yes}).sql(), "(v=6 or v=5) and v=5");
}

TEST(FilterEvaluation, ModelIdListsWithoutIndex) {
  auto idEq = platform::makeRef<P>(field(VxModelId, kIntegerPrimaryKey), P::kEqual, int64_t{0});
  auto idIn = platform::makeRef<P>(field(VxModelId, kIntegerPrimaryKey), P::kIn, int64_t{0});
  idIn->setBindType(P::kBindList);
  EXPECT_TRUE(idEq->canUseRidIndex());
  EXPECT_TRUE(idIn->canUseRidIndex());
  // Only some comparisons on the id qualify: equality and "in" name the ids they want, while "<>"
  // is refused.
  EXPECT_FALSE(P(field(VxModelId, kIntegerPrimaryKey), P::kNotEqual, Value(1)).canUseRidIndex());
  EXPECT_FALSE(P(field("v"), P::kEqual, Value(1)).canUseRidIndex());

  Ref<VxRidList> limit = ids({1, 2, 3, 9});
  struct Case {
    // Plain pointers are enough here, since idEq and idIn outlive the table.
    const P* p;
    Value arg;
    // Chooses whether limit or nullptr is passed; nullptr leaves the answer unrestricted.
    bool limited;
    // The ids expected after cutting to the limit {1,2,3,9}: the set {3,4} gives {3}, and the list
    // {2,9,10} gives {2,9}. Without the limit, -1 and "x" are still dropped because they are no
    // row ids.
    const char* answer;
  } cases[] = {
      {idEq.get(), 5, false, "{5}"},
      {idEq.get(), 5, true, "{}"},
      {idEq.get(), 2, true, "{2}"},
      {idEq.get(), Value(), false, "{}"},
      {idEq.get(), "2", false, "{}"},
      {idEq.get(), Value::null(), false, "{}"},  // NULL names no row, as in SQL
      {idIn.get(), Value::array({3, 4, -1, "x"}), false, "{3,4}"},
      {idIn.get(), Value::set({3, 4}), true, "{3}"},
      {idIn.get(), Value(ids({2, 9, 10})), true, "{2,9}"},
      {idIn.get(), Value(), false, "{}"},
      {idIn.get(), Value::null(), true, "{}"},
  };
  for (const Case& c : cases) {
    // Both predicates read position 0, hence the array with one entry around the argument.
    Ref<VxRidList> answer = c.p->idListForArgsLimitedToIds(Value::array({c.arg}), c.limited ? limit : nullptr);
    EXPECT_EQ(show(answer), c.answer) << c.arg.description();
    // The answer must be a list of its own, so that changing it cannot alter the caller's limit.
    EXPECT_NE(answer.get(), limit.get());
  }
  EXPECT_EQ(show(limit), "{1,2,3,9}");
  // A field without row-id index answers nothing from an index.
  EXPECT_FALSE(P(field("v"), P::kEqual, Value(1)).idListForArgsLimitedToIds(Value(), nullptr));
}

TEST(FilterEvaluation, IndexedMembersCombineWithinTheLimit) {
  auto idIn = [](int64_t arg) {
    auto p = platform::makeRef<P>(field(VxModelId, kIntegerPrimaryKey), P::kIn, arg);
    p->setBindType(P::kBindList);
    return p;
  };
  using M = VxModelFilter::Members;
  VxModelFilter both(nullptr, VxModelFilter::kAnd, M{idIn(0), idIn(1)});
  VxModelFilter either(nullptr, VxModelFilter::kOr, M{idIn(0), idIn(1)});
  // The lists share only id 3, so "and" gives {3} and "or" gives {1,2,3,4}, with 3 listed once.
  Value args = Value::array({Value(ids({1, 2, 3})), Value(ids({3, 4}))});
  Ref<VxRidList> limit = ids({2, 3, 4, 7});
  EXPECT_TRUE(both.canUseRidIndex());
  EXPECT_EQ(show(both.idListForArgs(args)), "{3}");
  EXPECT_EQ(show(either.idListForArgs(args)), "{1,2,3,4}");
  EXPECT_EQ(show(both.idListForArgsLimitedToIds(args, limit)), "{3}");
  // The union {1,2,3,4} loses 1, which the limit lacks, and does not gain 7, which only the limit
  // has.
  EXPECT_EQ(show(either.idListForArgsLimitedToIds(args, limit)), "{2,3,4}");
  EXPECT_EQ(show(limit), "{2,3,4,7}");
  // An empty and-answer ends the walk; an empty filter answers the limit itself.
  Value disjoint = Value::array({Value(ids({1})), Value(ids({2}))});
  EXPECT_EQ(show(both.ridIndexIdsForArgsLimitedToIds(disjoint, nullptr)), "{}");
  VxModelFilter empty(nullptr, VxModelFilter::kAnd);
  // This is the same object, not a copy, so a caller that changes the answer of an empty filter
  // changes its own limit.
  EXPECT_EQ(empty.idListForArgsLimitedToIds(args, limit).get(), limit.get());
  // A nested empty filter inside an or-filter does not hand out (or change) the limit.
  VxModelFilter withEmpty(nullptr, VxModelFilter::kOr,
                          M{platform::makeRef<VxModelFilter>(nullptr, VxModelFilter::kAnd), idIn(1)});
  // The empty member contributes the whole limit {2,3,4,7} and idIn(1) contributes {3,4}. Their
  // union must be collected in a separate list, since adding to the first member's answer would
  // write into the limit.
  Ref<VxRidList> answer = withEmpty.idListForArgsLimitedToIds(args, limit);
  EXPECT_NE(answer.get(), limit.get());
  EXPECT_EQ(show(answer), "{2,3,4,7}");
  EXPECT_EQ(show(limit), "{2,3,4,7}");
}

TEST(FilterEvaluation, SqlOfTheMembersWithoutIndexAndTheirArguments) {
  auto idIn = platform::makeRef<P>(field(VxModelId, kIntegerPrimaryKey), P::kIn, int64_t{0});
  idIn->setBindType(P::kBindList);
  auto name = platform::makeRef<P>(field("name"), P::kLike, int64_t{1});
  auto v = platform::makeRef<P>(field("v"), P::kEqual, int64_t{2});
  using M = VxModelFilter::Members;
  // The members read positions 0, 1 and 2 in this order, so the arguments line up with the
  // placeholders in the rendered text.
  VxModelFilter f(nullptr, VxModelFilter::kAnd, M{idIn, name, v});
  EXPECT_EQ(f.sql(), "modelId in (#?) and name like ? escape '\\' and v=?");
  EXPECT_EQ(f.nonRidIndexSql(), "name like ? escape '\\' and v=?");
  Value args = Value::array({Value::array({1}), "a%", 7});
  // The id list at position 0 is dropped together with its member, which leaves exactly two
  // arguments for the two remaining placeholders.
  EXPECT_EQ(f.nonRidIndexSqlArgsFromArgs(args), Value::array({"a%", 7}));
  platform::ValueArray all;
  f.appendArgumentsToArgs(args, all);
  // The list stays one nested entry and is not spread out, matching the single "#?" in the text.
  EXPECT_EQ(Value::array(all), args);
  // Without indexed members the arguments stay as they are.
  VxModelFilter plain(nullptr, VxModelFilter::kOr, M{name, v});
  EXPECT_EQ(plain.nonRidIndexSqlArgsFromArgs(args), args);
  EXPECT_EQ(plain.nonRidIndexSql(), "name like ? escape '\\' or v=?");
}

TEST(FilterEvaluation, GivenCollectionsKeepTheGivenModelsInOrder) {
  // Uncached models (no entity) and the caller's order survive the indexed members.
  auto idIn = platform::makeRef<P>(field(VxModelId, kIntegerPrimaryKey), P::kIn, int64_t{0});
  idIn->setBindType(P::kBindList);
  auto v = platform::makeRef<P>(field("v"), P::kNotEqual, Value(0));
  VxModelFilter f(nullptr, VxModelFilter::kAnd, VxModelFilter::Members{idIn, v});
  // The ids run 3, 1, 2, 4, so a result sorted by id would be noticed. With the id list {1,3,4},
  // row 2 fails on its id and row 4 on v=0, which leaves rows 3 and 1.
  VxModelArray rows = {platform::makeRef<Row>(3, Value(1)), platform::makeRef<Row>(1, Value(1)),
                       platform::makeRef<Row>(2, Value(1)), platform::makeRef<Row>(4, Value(0))};
  Value args = Value::array({Value::array({1, 3, 4})});
  VxModelArray passing = f.arrayOfModelsPassingFilterWithArgs(rows, args);
  // This must stop the test on failure, because the next lines index into the result.
  ASSERT_EQ(passing.size(), 2u);
  // Comparing pointers proves that the given object itself comes back, not another model with the
  // same id.
  EXPECT_EQ(passing[0].get(), rows[0].get());
  EXPECT_EQ(passing[1].get(), rows[1].get());
  VxModelSet set(rows.begin(), rows.end());
  VxModelSet passingSet = f.setOfModelsPassingFilterWithArgs(set, args);
  EXPECT_EQ(passingSet, VxModelSet({rows[0], rows[1]}));
  EXPECT_EQ(f.anyOfModelsPassingFilterWithArgs(rows, args).get(), rows[0].get());
  EXPECT_TRUE(f.arrayOfModelsPassingFilterWithArgs(VxModelArray{}, args).empty());
  // An or-filter tests every model against the whole filter.
  VxModelFilter either(nullptr, VxModelFilter::kOr, VxModelFilter::Members{idIn, v});
  // Only row 2 is in the id list, but rows 3 and 1 pass through v <> 0. Narrowing by the id list
  // first, as an and-filter may do, would lose them.
  EXPECT_EQ(either.arrayOfModelsPassingFilterWithArgs(rows, Value::array({Value::array({2})})).size(), 3u);
  // Row 4 fails both members, and with nothing passing the result is null.
  EXPECT_FALSE(either.anyOfModelsPassingFilterWithArgs(VxModelArray{rows[3]}, Value::array({Value::array({2})})));
}

TEST(FilterEvaluation, OneFilterServesManyThreads) {
  // A fresh filter (its getters not yet resolved) evaluated by eight threads at once.
  auto name = platform::makeRef<P>(field("name"), P::kLike, Value("a%"));
  auto v = platform::makeRef<P>(field("v"), P::kIn, Value::set({1, 3}));
  VxModelFilter f(nullptr, VxModelFilter::kAnd, VxModelFilter::Members{name, v});
  VxModelArray rows;
  // Odd ids get the name "ab" and a v of 1 or 3, even ids get "b" and 0 or 2. Both members
  // therefore accept the same 32 of the 64 rows.
  for (uint64_t id = 1; id <= 64; ++id)
    rows.push_back(platform::makeRef<Row>(id, Value(static_cast<int>(id % 4)), Value(id % 2 ? "ab" : "b")));
  constexpr int kThreads = 8;
  // The latch holds every thread until all eight have arrived, so that their first evaluations
  // overlap as far as possible.
  std::latch start(kThreads);
  // Sized before any thread starts: each thread writes only its own slot, so no lock is needed as
  // long as the vector does not grow.
  std::vector<size_t> counts(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it; the rest is captured by reference and
    // stays alive until the joins below.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      counts[static_cast<size_t>(t)] = f.arrayOfModelsPassingFilterWithArgs(rows, Value()).size();
    });
  }
  // All joins come before the counts are read, which makes the threads' writes visible here.
  for (auto& th : threads) th.join();
  for (size_t c : counts) EXPECT_EQ(c, 32u);
}

}  // namespace
}  // namespace JVMB_QUILLA
