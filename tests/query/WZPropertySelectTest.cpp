// Property selects, the unique-string like select and the flash formatter, on a small
// properties file.
#include <gtest/gtest.h>

#include "library/database/WZDatabase.h"
#include "query/QueryTestSupport.h"
#include "query/WZBindingVariable.h"
#include "query/WZFlashFormatter.h"
#include "query/WZInvertSelect.h"
#include "query/WZPropertySelect.h"
#include "query/WZPropertySelectGroup.h"
#include "query/WZUniqueStringLikeSelect.h"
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
using QZN::WZFlashFormatter;
using QZN::WZInvertSelect;
using QZN::WZPropertySelect;
using QZN::WZPropertySelectGroup;
using QZN::WZSelect;
using QZN::WZUniqueStringLikeSelect;
using P = QZN::WZWherePredicate;
using Ids = std::vector<uint64_t>;

// What a select renders to: text stays nullopt when there is no select or it gives no statement,
// and values is the printed array of bound values.
struct Rendered {
  std::optional<std::string> text;
  std::string values;
  bool inverted = false;
};

// Unwraps one WZInvertSelect before rendering, so the text shown is that of the select inside and
// the inversion shows up in the flag alone. The database may be null, because the property selects
// below render without one.
Rendered render(Ref<WZSelect> select, QZN::WZDatabase* db = nullptr, const VxRidList* limit = nullptr) {
  Rendered r;
  if (auto invert = platform::refCast<WZInvertSelect>(select)) {
    r.inverted = true;
    select = invert->select();
  }
  // A null select returns before values is filled, so its values string is "" and not the "()" of
  // a select that binds nothing.
  if (!select) return r;
  platform::ValueArray values;
  WZBindingVariables variables;
  r.text = select->queryWithBindingValuesBindingVariablesLimitedToFromDatabase(values, variables, limit, db);
  r.values = Value::array(values).description();
  return r;
}

TEST(WZPropertySelect, RenderingAndBindings) {
  const char* aperture = "exifProperties.ApertureValue";
  // One criterion with its rendering. An empty text means the statement is not compared, while
  // nullopt demands that no statement comes out. Equality on a real number becomes a range: 2.8
  // gives 2.795 to 2.805, a margin of 0.005, but 0.02 gives 0.018 to 0.022, since a tenth of the
  // value is the smaller margin there. For 0 the margin is 0, so both bounds have to be inclusive
  // to find anything.
  struct Case {
    const char* name;
    const char* keyPath;
    int64_t q;
    Value first, second;
    std::optional<std::string> text;
    std::string values;
    bool inverted;
  } cases[] = {
      {"decimal equality", aperture, 5, Value(2.8), Value(),
       "select distinct versionId from WZExifNumberProperty where (propertyKey=?) and (numberProperty>=? and "
       "numberProperty<=?)\n",
       "(ApertureValue, 2.795, 2.805)", false},
      {"a tenth of a small value", aperture, 5, Value(0.02), Value(), "", "(ApertureValue, 0.018, 0.022)", false},
      {"equality with 0 is inclusive", aperture, 5, Value(0), Value(), "", "(ApertureValue, 0, 0)", false},
      {"not equal: the or-range", aperture, 6, Value(2.8), Value(),
       "select distinct versionId from WZExifNumberProperty where (propertyKey=?) and (numberProperty<? or "
       "numberProperty>?)\n",
       "(ApertureValue, 2.795, 2.805)", false},
      {"12 inverts", aperture, 12, Value(2.8), Value(), "", "(ApertureValue, 2.795, 2.805)", true},
      {"aperture turns greater into less", aperture, 7, Value(4), Value(),
       "select distinct versionId from WZExifNumberProperty where (propertyKey=?) and numberProperty<?\n",
       "(ApertureValue, 4)", false},
      {"between, bounds ordered", "exifProperties.ISOSpeedRating", 11, Value(200), Value(100),
       "select distinct versionId from WZExifNumberProperty where (propertyKey=?) and (numberProperty>=? and "
       "numberProperty<=?)\n",
       "(ISOSpeedRating, 100, 200)", false},
      {"basic keys restrict on the type too", "basicProperties.FileName", 1, Value(), Value(),
       "select distinct versionId from WZOtherProperty where (propertyKey=? and propertyType=?) and "
       "(numberProperty is not null)\n",
       "(FileName, 5)", false},
      {"no value: inverted", "exifProperties.ISOSpeedRating", 2, Value(), Value(),
       "select distinct versionId from WZExifNumberProperty where (propertyKey=?) and (numberProperty is not "
       "null)\n",
       "(ISOSpeedRating)", true},
      {"flash of another key: no condition", "exifProperties.ISOSpeedRating", 50, Value(1), Value(),
       "select distinct versionId from WZExifNumberProperty where (propertyKey=?)\n", "(ISOSpeedRating)", false},
      {"flash without a flash word", "exifProperties.Flash", 51, Value("sunny"), Value(),
       "select distinct versionId from WZExifNumberProperty where (propertyKey=?) and numberProperty<>?\n",
       "(Flash, sunny)", false},
      {"not a property path", "name", 5, Value(3), Value(), std::nullopt, "()", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<WZSelect> select =
        WZPropertySelect::selectFromPropertyKeyPathQualifierFirstValueSecondValue(c.keyPath, c.q, c.first, c.second);
    // The factory returns a select even for a path such as "name" that is no property path; that
    // case fails later, by rendering no text.
    ASSERT_TRUE(select);
    Rendered r = render(select);
    if (!c.text || !c.text->empty()) {
      EXPECT_EQ(r.text, c.text);
    }
    EXPECT_EQ(r.values, c.values);
    EXPECT_EQ(r.inverted, c.inverted);
  }
  // Qualifiers that compare need a value. Without one the factory gives null instead of a
  // statement with no condition, which would match each version that has the key. Qualifiers 1 and
  // 2 above work without a value.
  for (int64_t q : {5, 7, 11, 50}) {
    SCOPED_TRACE(q);
    EXPECT_EQ(WZPropertySelect::selectFromPropertyKeyPathQualifierFirstValueSecondValue(aperture, q, Value(), Value()),
              nullptr);
  }
  // Here a value is given, so the null comes from the qualifier: 40 is not one the factory
  // handles.
  EXPECT_EQ(WZPropertySelect::selectFromPropertyKeyPathQualifierFirstValueSecondValue(aperture, 40, Value(1), Value()),
            nullptr);
  // A limited select writes its id window in full.
  auto limit = listOf({2, (uint64_t{1} << 32) + 1});
  // The second id is 2^32 + 1 = 4294967297, so a window cut to 32 bits would end at 1. Qualifier 8
  // on the aperture key also comes out as "<=", the turned form seen with 7 above.
  Rendered limited =
      render(WZPropertySelect::selectFromPropertyKeyPathQualifierFirstValueSecondValue(aperture, 8, Value(2), Value()),
             nullptr, limit.get());
  EXPECT_EQ(limited.text,
            "select distinct versionId from WZExifNumberProperty where (versionId between 2 and 4294967297) and "
            "(propertyKey=?) and numberProperty<=?\n");
}

// The value is read as bits. 65 is 64 + 1, red eye and fired; 24 is 16 + 8, auto mode without the
// fired bit. Bit 32 overrides the rest, so 33 gives NoFlash although its fired bit is set. 5 and 7
// give a strobe word alone, without FlashFired.
TEST(WZFlashFormatter, WordsOfFlashValues) {
  struct Case {
    int value;
    const char* words;
  } cases[] = {
      {0, "FlashNotFired"},
      {1, "FlashFired"},
      {16, "FlashNotFired"},
      {24, "FlashNotFired, FlashAutoMode"},
      {65, "FlashFired, FlashRedEye"},
      {95, "FlashFired, FlashAutoMode, FlashReturnDetected, FlashRedEye"},
      {32, "NoFlash"},
      {33, "NoFlash"},
      {5, "StrobeNotDetected"},
      {7, "StrobeDetected"},
  };
  WZFlashFormatter formatter;
  for (const Case& c : cases) EXPECT_EQ(formatter.stringForObjectValue(Value(c.value)), c.words) << c.value;
  // A value that is not a number has no words, which is nullopt and not an empty string.
  EXPECT_EQ(formatter.stringForObjectValue(Value("x")), std::nullopt);
}

// Parsing goes the other way: words become the list of flash values from 0 to 127 that fit them,
// for qualifier 50, or that do not fit, for 51.
TEST(WZFlashFormatter, ParsingWordsIntoFlashValues) {
  // Turns the values into plain ints so that lists compare easily, and keeps nullopt (no flash
  // word found) apart from an empty list (words found, no value fits).
  auto values = [](const char* text, int64_t q) {
    std::optional<platform::ValueArray> got = WZFlashFormatter::possibleFlashsSettingsForStringQualifier(text, q);
    std::optional<std::vector<int>> out;
    if (got) {
      out.emplace();
      for (const Value& v : *got) out->push_back(v.intValue());
    }
    return out;
  };
  std::vector<int> odd, even, firedRedEye;
  for (int v = 0; v < 128; ++v) {
    (v & 1 ? odd : even).push_back(v);
    // 65 is 64 + 1, so a value must carry both the red eye bit and the fired bit; either one alone
    // is not enough.
    if ((v & 65) == 65) firedRedEye.push_back(v);
  }
  EXPECT_EQ(values("FlashFired", 50), odd);
  EXPECT_EQ(values("FlashFired", 51), even);
  EXPECT_EQ(values(" flashfired ,\n FLASHREDEYE ", 50), firedRedEye);
  // NoFlash with FlashFired narrows to 33 = 32 + 1. Other values holding both bits, such as 97,
  // are not offered.
  EXPECT_EQ(values("NoFlash, FlashFired", 50), (std::vector<int>{33}));
  // The word is known but qualifier 7 is neither 50 nor 51, so the list is empty. Unknown words on
  // the next line give nullopt instead.
  EXPECT_EQ(values("FlashFired", 7), std::vector<int>{});
  EXPECT_EQ(values("sunny, bright", 50), std::nullopt);
  EXPECT_EQ(values("", 50), std::nullopt);
}

// ----- on a properties file -----------------------------------------------------------------

class PropertyEvaluation : public ::testing::Test {
 protected:
  // Rows are written through the builder before the database is opened. Versions 4 and 5 have a
  // model but no aperture, and 6, 7 and 9 get no property here, which is what the inverted selects
  // below rely on.
  void SetUp() override {
    libraryfixture::LibraryBuilder& b = lib.builder();
    auto number = [&b](int64_t version, const char* key, Value v) {
      b.addRow("WZExifNumberProperty", {{"versionId", version}, {"propertyKey", key}, {"numberProperty", v}});
    };
    number(1, "ApertureValue", Value(2.8));
    number(2, "ApertureValue", Value(4.0));
    number(3, "ApertureValue", Value(0));
    number(1, "Flash", Value(0));   // not fired
    number(2, "Flash", Value(25));  // fired, auto
    number(3, "Flash", Value(16));  // not fired
    // A string property row holds the id of an interned string, not the text, so a text criterion
    // has to go through the unique string table.
    auto text = [&b](int64_t version, const char* key, const char* s) {
      b.addRow("WZExifStringProperty", {{"versionId", version}, {"propertyKey", key}, {"stringId", b.internString(s)}});
    };
    text(1, "Model", "Abacus 50% off");
    text(2, "Model", "Cabinet");
    text(4, "Model", "Zebra");
    text(5, "Model", "E\xCC\x81te\xCC\x81");  // with accents, stored decomposed
    db = lib.open();
    ASSERT_TRUE(db);
  }
  // A null select fails the test but returns an empty list, so the remaining checks still run
  // without dereferencing it.
  Ids eval(const Ref<WZSelect>& select, const VxRidList* limit = nullptr) {
    EXPECT_TRUE(select);
    if (!select) return {};
    return ids(select->matchingVersionIdsLimitedToFromDatabase(limit, db.get()));
  }
  Ref<WZSelect> criterion(const char* keyPath, int64_t q, Value first, Value second = Value()) {
    return WZPropertySelect::selectFromPropertyKeyPathQualifierFirstValueSecondValue(keyPath, q, first, second);
  }
  querytest::RatedLibrary lib{{.minorVersion = 92}};
  Ref<QZN::WZDatabase> db;
};

TEST_F(PropertyEvaluation, CriteriaEndToEnd) {
  const char* aperture = "exifProperties.ApertureValue";
  const char* model = "exifProperties.Model";
  EXPECT_EQ(eval(criterion(aperture, 5, Value(2.8))), Ids{1});
  EXPECT_EQ(eval(criterion(aperture, 5, Value(0))), Ids{3});
  // Inversion is the complement over the versions of the library, so versions without any aperture
  // row are included.
  EXPECT_EQ(eval(criterion(aperture, 12, Value(2.8))), (Ids{2, 3, 4, 5, 6, 7, 9}));  // inverted
  // Version 3 is absent because an aperture of 0 still counts as having a value.
  EXPECT_EQ(eval(criterion(aperture, 2, Value())), (Ids{4, 5, 6, 7, 9}));
  EXPECT_EQ(eval(criterion(model, 23, Value("50%"))), Ids{1});  // a literal percent sign
  // Matching ignores case: "ab" is found at the start of "Abacus" and inside "Cabinet". "Zebra"
  // has both letters but not side by side.
  EXPECT_EQ(eval(criterion(model, 23, Value("ab"))), (Ids{1, 2}));
  // Not-like is a condition on the strings and not an inversion. Versions 6, 7 and 9 have no model
  // row to test and so do not appear, unlike in the aperture results above.
  EXPECT_EQ(eval(criterion(model, 24, Value("ab"))), (Ids{4, 5}));
  // The search text is one composed character while the stored string is decomposed, so the
  // criterion has to bring its text into the stored form first.
  EXPECT_EQ(eval(criterion(model, 23, Value("\xC3\xA9"))), Ids{5});
  // Flash not fired, inverted: bit 0 set, or no flash value at all.
  EXPECT_EQ(eval(criterion("exifProperties.Flash", 54, Value("FlashNotFired"))), (Ids{2, 4, 5, 6, 7, 9}));
  // A key path that is no property path: nothing, and no SQL; inverted, the whole limit.
  storetest::StatementTrace trace(db->propertyDatabaseManager().get());
  EXPECT_EQ(eval(criterion("name", 5, Value(3))), Ids{});
  // The limit stands in for the whole library, so the complement of nothing is the limit itself,
  // found without asking the database.
  EXPECT_EQ(eval(WZInvertSelect::invertSelect(criterion("name", 5, Value(3))), listOf({2, 3}).get()), (Ids{2, 3}));
  EXPECT_TRUE(trace.statements().empty());
}

TEST_F(PropertyEvaluation, UniqueStringLikeNarrowsByTheCharacterIndex) {
  // The text is passed twice: once to look up its characters in the index and once inside the
  // predicate that makes the pattern.
  auto like = [](const char* text, int64_t q) {
    return WZUniqueStringLikeSelect::likeSelectForStringWherePredicate(
        text, P::predicateWithKeyQualifierValue("stringProperty", q, Value(text)));
  };
  // "Ab": the ids holding both 'a' and 'b' (Abacus, Cabinet, Zebra), then the pattern.
  platform::ValueArray values;
  WZBindingVariables variables;
  // The "#?" takes a whole id list as one bound value, so the list comes first and the pattern
  // second.
  EXPECT_EQ(like("Ab", 23)->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, db.get()),
            "select distinct modelId from WZUniqueString where modelId in (#?) and stringProperty like ? escape "
            "'\\'\n");
  ASSERT_EQ(values.size(), 2u);
  auto candidates = values[0].objectAs<VxRidList>();
  ASSERT_TRUE(candidates);
  // The index knows which characters a string has but not their order, so Zebra is a candidate
  // that the like pattern then drops.
  EXPECT_EQ(candidates->count(), 3u);
  EXPECT_EQ(values[1], Value("%Ab%"));

  // An unseen byte: an empty list, and nothing written.
  auto before = querytest::databaseFiles(lib.folder());
  // The array is reused, so it is emptied to let the size check count this call's values alone.
  values.clear();
  like("q", 23)->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, db.get());
  ASSERT_EQ(values.size(), 2u);
  ASSERT_TRUE(values[0].objectAs<VxRidList>());
  EXPECT_TRUE(values[0].objectAs<VxRidList>()->isEmpty());
  // Saving before the comparison brings out a write that was still pending in memory.
  db->saveDatabase();
  EXPECT_EQ(querytest::databaseFiles(lib.folder()), before);

  // Spaces only, and not-like: the plain statement.
  for (auto select : {like("  ", 23), like("ab", 24)}) {
    values.clear();
    std::optional<std::string> text =
        select->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, db.get());
    ASSERT_TRUE(text);
    // Spaces give no characters to narrow by. For not-like, narrowing would be wrong: a string
    // without an "a" is a match for not containing "ab", yet it would be missing from the
    // candidates.
    EXPECT_EQ(text->find("modelId in"), std::string::npos) << *text;
    EXPECT_EQ(values.size(), 1u);
  }
}

// Both subqueries need the ids of the matching strings. The group gets them from one string
// selection and hands them over through a shared variable.
TEST_F(PropertyEvaluation, AGroupRunsItsStringSelectionOnce) {
  auto stringIds = [] {
    auto p = P::predicateWithKeyPredicateType("stringId", P::kInList);
    // The list holds a named variable instead of ids. It has no value yet; the group's string
    // selection supplies the ids when the group runs.
    p->addValue(Value(makeRef<QZN::WZBindingVariable>(QZN::kMatchingStringIdsVarName, nullptr)));
    return p;
  };
  auto group = WZPropertySelectGroup::groupWithCombineSubQueries(QZN::WZSelectGroup::kUnion, {});
  group->addSubQuery(WZSelect::selectFromTableWherePredicate("versionId", "WZExifStringProperty", stringIds()));
  group->addSubQuery(WZSelect::selectFromTableWherePredicate("versionId", "WZIptcProperty", stringIds()));
  // "ab" selects the strings of versions 1 and 2, and the union then collects versions from either
  // property table.
  group->setStringSelectionSelect(WZUniqueStringLikeSelect::likeSelectForStringWherePredicate(
      "ab", P::predicateWithKeyQualifierValue("stringProperty", 23, Value("ab"))));
  storetest::StatementTrace trace(db->propertyDatabaseManager().get());
  EXPECT_EQ(eval(group), (Ids{1, 2}));
  int stringRuns = 0;
  // Each statement adds 1 if it reads the unique string table, so running the selection once per
  // subquery would give 2.
  for (const std::string& s : trace.statements()) stringRuns += s.find("from WZUniqueString") != std::string::npos;
  EXPECT_EQ(stringRuns, 1);
  // Version 1 matches but is outside the limit, and 4 is inside it but has "Zebra", which leaves
  // 2.
  EXPECT_EQ(eval(group, listOf({2, 4}).get()), Ids{2});
}

}  // namespace
