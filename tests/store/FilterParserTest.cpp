// The parser of the in-memory filter language: which where texts it accepts, the tree it
// builds (seen through its SQL rendering and its description) and which it refuses.
#include <gtest/gtest.h>

#include <string>

#include "sql/VxKDatabaseManager.h"
#include "store/VxEntity.h"
#include "store/VxFieldDef.h"
#include "store/VxModelFilter.h"
#include "store/VxModelFilterParser.h"
#include "store/VxModelPredicate.h"

namespace JVMB_QUILLA {
namespace {

using platform::Ref;
using platform::Value;

// A table of every kind of field the parser tells apart.
class ParserEntity : public VxEntity {
 public:
  ParserEntity() : VxEntity("T", nullptr, nullptr) {
    addFieldWithType(VxModelId, kIntegerPrimaryKey);
    addFieldWithType("uuid", kVarchar);
    addFieldWithType("name", kVarchar);
    addFieldWithType("isInTrash", kBool);
    addFieldWithType("albumSubclass", kInteger);
    addFieldWithType("parentId", kIntegerAsNumber);
    addFieldWithType("amount", kDecimal);
    addFieldWithType("price", kDecimalAsNumber);
  }
};

struct Fixture : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(entity->fieldDefForField("name")); }
  Ref<ParserEntity> entity = platform::makeRef<ParserEntity>();
  Ref<VxModelFilter> parse(const std::string& where) {
    return VxModelFilter::createFilterForEntityWhere(entity.get(), where);
  }
};

using FilterParser = Fixture;

TEST_F(FilterParser, AcceptedTextsTheirDescriptionsAndSql) {
  // Descriptions of constant sets are left out: a set has no fixed order.
  struct Case {
    const char* where;
    const char* sql;
    const char* description;
  } cases[] = {
      {"isInTrash=1 and albumSubclass in (2,3)", "isInTrash=1 and albumSubclass in (2,3)", nullptr},
      {"  isInTrash = 1\n and\talbumSubclass  in(3 ,2)", "isInTrash=1 and albumSubclass in (2,3)", nullptr},
      {"(isInTrash=1) and name=? and uuid<>?", "(isInTrash=1) and name=? and uuid<>?",
       "    isInTrash = ? with constant binding: 1\nand\nname = ? binding to argument position 0\n"
       "and\nuuid <> ? binding to argument position 1\n"},
      {"(name=? and parentId<>100) or parentId=1", "(name=? and parentId<>100) or parentId=1",
       "    name = ? binding to argument position 0\n    and\n"
       "    parentId <> ? with constant binding: 100\nor\nparentId = ? with constant binding: 1\n"},
      {"name!='x'", "name<>'x'", "name <> ? with constant binding: x\n"},
      {"uuid in (#?) and name like ? escape '\\'", "uuid in (#?) and name like ? escape '\\'",
       "uuid in (#?) binding to argument position 0\nand\n"
       "name like ? escape '\\' binding to argument position 1\n"},
      {"name not like 'a\\%' escape '\\'", "name not like 'a\\%' escape '\\'",
       "name not like ? escape '\\' with constant binding: a\\%\n"},
      {"uuid not in (#?)", "uuid not in (#?)", "uuid not in (#?) binding to argument position 0\n"},
      {"name in ('x', 'y z')", "name in ('x','y z')", nullptr},
      {"albumSubclass in ()", "albumSubclass in ()", "albumSubclass in (#?) with constant binding: {()}\n"},
      {"albumSubclass not in (-1)", "albumSubclass not in (-1)",
       "albumSubclass not in (#?) with constant binding: {(-1)}\n"},
      {"parentId is null", "parentId is null", "parentId is null with constant binding: (null)\n"},
      {"parentId is not null or name=''", "parentId is not null or name=''",
       "parentId is not null with constant binding: (null)\nor\nname = ? with constant binding: \n"},
      {"\"isInTrash\"=0", "isInTrash=0", "isInTrash = ? with constant binding: 0\n"},
      {"modelId=5", "modelId=5", "modelId = ? with constant binding: 5\n"},
      {"price=?", "price=?", "price = ? binding to argument position 0\n"},
      {"(name=?)", "name=?", "name = ? binding to argument position 0\n"},
      {"((name=?))", "(name=?)", "    name = ? binding to argument position 0\n"},
      {"((name=? or uuid=?)) and parentId=1", "((name=? or uuid=?)) and parentId=1",
       "        name = ? binding to argument position 0\n        or\n"
       "        uuid = ? binding to argument position 1\nand\nparentId = ? with constant binding: 1\n"},
  };
  for (const Case& c : cases) {
    Ref<VxModelFilter> f = parse(c.where);
    ASSERT_TRUE(f) << c.where;
    EXPECT_EQ(f->sql(), c.sql) << c.where;
    if (c.description) {
      EXPECT_EQ(f->descriptionWithIndent(0), c.description) << c.where;
    }
  }
}

TEST_F(FilterParser, RefusedTexts) {
  const char* refused[] = {
      "",  // empty
      "   ",
      "a=1 or b=2 and c=3",  // "and" and "or" in one list
      "name=1 or uuid=2 and isInTrash=3",
      "albumSubclass<5",  // comparisons other than = and <>
      "albumSubclass>5",
      "albumSubclass<=5",
      "albumSubclass>=5",
      "name=uuid",       // a field compared with a word
      "is_in_trash=1",   // the tokenizer refuses "_"
      "unknown=1",       // no such field
      "amount=1",        // kDecimal
      "max(modelId)=1",  // derived (and refused by its marks)
      "name not =1",     // "not" before anything but like / in
      "name is 1",
      "name is not 1",
      "name in 1",
      "name in (?)",     // "in" needs (#?) or literals
      "name in (uuid)",  // literals are integers or quoted texts
      "name in (1 2)",
      "name in (1,",
      "name in (1,)",
      "(name=1",  // a parenthesized list without ")"
      "name=1)",
      "(name=1) )",     // stray ")"
      "name=1 uuid=2",  // a predicate followed by a stray token
      "name=1 and",
      "name=1 and ()",
      "()",            // a connective needs a member
      "name='it''s'",  // doubled quotes are left to SQL
      "name like ?",   // LIKE must name the backslash escape
      "name like ? escape '#'",
      "name like ? escape",
      "name=?? ",
      "name=#?",
  };
  for (const char* where : refused) EXPECT_FALSE(parse(where)) << where;
}

TEST_F(FilterParser, NestingIsBounded) {
  auto nested = [](int depth) {
    return std::string(static_cast<size_t>(depth), '(') + "name=?" + std::string(static_cast<size_t>(depth), ')');
  };
  EXPECT_TRUE(parse(nested(VxModelFilterParser::kMaxNesting)));
  EXPECT_FALSE(parse(nested(VxModelFilterParser::kMaxNesting + 1)));
  // Deep enough to overflow any stack if each "(" recursed.
  EXPECT_FALSE(parse(nested(100000)));
  EXPECT_FALSE(parse(std::string(100000, '(')));
  // The bound is on nesting, not on the parentheses of a text.
  std::string wide = "(name=?)";
  for (int i = 0; i < 1000; ++i) wide += " and (name=?)";
  EXPECT_TRUE(parse(wide));
}

TEST_F(FilterParser, TreeShapesAndArguments) {
  // A single predicate becomes an and-filter holding it.
  Ref<VxModelFilter> one = parse("name=?");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->conjunction(), VxModelFilter::kAnd);
  ASSERT_EQ(one->predicates().size(), 1u);

  // "(isInTrash=1) and ...": the first member is an and-filter holding the predicate.
  Ref<VxModelFilter> nested = parse("(isInTrash=1) and parentId=0 and name=?");
  ASSERT_TRUE(nested);
  ASSERT_EQ(nested->predicates().size(), 3u);
  auto first = refCast<VxModelFilter>(nested->predicates()[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->conjunction(), VxModelFilter::kAnd);
  EXPECT_EQ(first->predicates().size(), 1u);

  // "(a and b) or c": an or-filter of a nested and-filter and a predicate.
  Ref<VxModelFilter> mixed = parse("(name=? and parentId<>100) or parentId=1");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->conjunction(), VxModelFilter::kOr);
  ASSERT_EQ(mixed->predicates().size(), 2u);
  EXPECT_TRUE(refCast<VxModelFilter>(mixed->predicates()[0]));
  EXPECT_TRUE(refCast<VxModelPredicate>(mixed->predicates()[1]));

  // Arguments are numbered in text order; constants keep their types.
  Ref<VxModelFilter> f = parse("uuid in (#?) and name like ? escape '\\' and parentId=7 and uuid='7'");
  ASSERT_TRUE(f);
  auto p = [&](size_t i) { return refCast<VxModelPredicate>(f->predicates()[i]); };
  EXPECT_EQ(p(0)->predicateType(), VxModelPredicate::kIn);
  EXPECT_EQ(p(0)->bindType(), VxModelPredicate::kBindList);
  EXPECT_EQ(p(0)->argIndex(), 0);
  EXPECT_EQ(p(1)->predicateType(), VxModelPredicate::kLike);
  EXPECT_EQ(p(1)->bindType(), VxModelPredicate::kBindArgument);
  EXPECT_EQ(p(1)->argIndex(), 1);
  EXPECT_EQ(p(2)->bindValue(), Value(7));
  EXPECT_TRUE(p(2)->bindValue().isInteger());
  EXPECT_TRUE(p(3)->bindValue().isText());

  // isInTrash=1 and albumSubclass in (2,3): the constant set {2, 3}.
  Ref<VxModelFilter> set = parse("isInTrash=1 and albumSubclass in (2,3)");
  ASSERT_TRUE(set);
  EXPECT_EQ(refCast<VxModelPredicate>(set->predicates()[1])->bindValue(), Value::set({2, 3}));
  EXPECT_EQ(refCast<VxModelPredicate>(set->predicates()[0])->bindValue(), Value(1));
}

TEST_F(FilterParser, Descriptions) {
  Ref<VxModelFilter> f = parse("(name=? or uuid in (#?)) and parentId is null");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->descriptionWithIndent(0),
            "    name = ? binding to argument position 0\n"
            "    or\n"
            "    uuid in (#?) binding to argument position 1\n"
            "and\n"
            "parentId is null with constant binding: (null)\n");
  Ref<VxModelFilter> like = parse("name like 'a%' escape '\\'");
  ASSERT_TRUE(like);
  EXPECT_EQ(like->predicates()[0]->descriptionWithIndent(2),
            "        name like ? escape '\\' with constant binding: a%\n");
  VxModelFilter empty(entity.get(), VxModelFilter::kOr);
  EXPECT_EQ(empty.descriptionWithIndent(0), "Model filter with no subordinate model predicates: (it's empty)");
  EXPECT_EQ(VxModelFilter::indentForLevel(0), "");
  EXPECT_EQ(VxModelFilter::indentForLevel(-3), "");
  EXPECT_EQ(VxModelFilter::indentForLevel(2), "        ");
  VxModelPredicate unknown(entity->fieldDefForField("name"), 9);
  EXPECT_EQ(unknown.description().rfind("VxModelPredicate: Invalid/Unknown predicate type (9) with fieldDef of ", 0),
            0u);
  // The filter's description adds both groups of members.
  std::string d = parse("name=? and parentId=1")->description();
  EXPECT_NE(d.find("\nRidIndex Predicates: (\n)"), std::string::npos) << d;
  EXPECT_NE(d.find("\nNon-RidIndex Predicates: (\n    name = ? binding"), std::string::npos) << d;
}

TEST_F(FilterParser, RenderedTextConstantsDoubleTheirQuotes) {
  // Built by hand, since the parser leaves doubled quotes to SQL.
  VxModelPredicate p(entity->fieldDefForField("name"), VxModelPredicate::kEqual, Value("it's"));
  EXPECT_EQ(p.sql(), "name='it''s'");
  VxModelPredicate in(entity->fieldDefForField("name"), VxModelPredicate::kIn, Value::array({"o'k", 3}));
  EXPECT_EQ(in.sql(), "name in ('o''k',3)");
}

TEST_F(FilterParser, CopiesAreDeep) {
  Ref<VxModelFilter> f = parse("(name=? or uuid=?) and parentId=1");
  ASSERT_TRUE(f);
  Ref<VxModelFilter> c = f->copy();
  EXPECT_EQ(c->sql(), f->sql());
  EXPECT_EQ(c->entity(), f->entity());
  EXPECT_NE(c->predicates()[0].get(), f->predicates()[0].get());
  auto inner = refCast<VxModelFilter>(c->predicates()[0]);
  ASSERT_TRUE(inner);
  EXPECT_NE(inner->predicates()[0].get(), refCast<VxModelFilter>(f->predicates()[0])->predicates()[0].get());
}

}  // namespace
}  // namespace JVMB_QUILLA
