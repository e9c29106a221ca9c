// The interned property texts: lookups and their caches, batch loads, adding texts with their
// character index, deleting them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "library/entities/PropertiesFileTestSupport.h"
#include "store/StoreTestSupport.h"

namespace {

using namespace JVMB_QUILLA;
using namespace QZN;
using platform::Ref;
using platform::Value;

// Texts handed to builder before write() are what the file holds when a test opens it. The members
// below serve the tests that open the file through openTwoTexts(); tests that change the file open
// it in a local scope instead.
class UniqueStringTable : public propertiestest::PropertiesFile {
 protected:
  // An empty initializer gives an empty list, not a null one, so a test can try both.
  static Ref<VxRidList> list(std::initializer_list<uint64_t> ids) {
    auto l = platform::makeRef<VxRidList>();
    for (uint64_t id : ids) l->setRid(id);
    return l;
  }
  // A read-only file of "Sunset" and "Été", its unique-string table and a trace of its
  // statements from now on.
  void openTwoTexts() {
    sunset = builder.internString("Sunset");
    ete = builder.internString("Été");
    write();
    db = open(true);
    s = strings(*db);
    // The trace is attached after the file is open and its string table fetched, so the statements
    // of opening are not counted against a lookup.
    trace_ = std::make_unique<storetest::StatementTrace>(db->connection(propertiestest::kFile).get());
  }

  int64_t sunset = 0;
  int64_t ete = 0;
  Ref<propertiestest::TestLibraryDatabase> db;
  Ref<WZUniqueStringEntity> s;
  // Declared last and so destroyed first, while the database whose connection it traces is still
  // held by db.
  std::unique_ptr<storetest::StatementTrace> trace_;
};

TEST_F(UniqueStringTable, LookupsQueryOnceAndAnswerFromTheCacheAfterwards) {
  openTwoTexts();
  storetest::StatementTrace& trace = *trace_;

  // One call with its expected answer. The field queries tells whether the call may reach the
  // database: true demands at least one statement, false demands none.
  struct Step {
    const char* what;
    std::function<Value()> call;
    Value expected;
    bool queries;
  };
  // The order matters, since all steps share one cache and build on what earlier ones left there.
  // The first lookup of "Sunset" queries and caches the pair in both directions, so the next two
  // are silent. Caching "Sunset" under 77 answers with the id it already had, and 77 stays
  // unknown. For "New" the two ways of adding differ on a read-only file: initialStringProperty
  // gives nil without a statement, addStringProperty looks the text up first and then gives nil.
  const Step steps[] = {
      {"empty text", [&] { return s->stringIdForString(""); }, Value(), false},
      {"empty text added", [&] { return s->initialStringProperty(""); }, Value(), false},
      {"nil text added", [&] { return s->addStringProperty(Value()); }, Value(), false},
      {"table hit", [&] { return s->stringIdForString("Sunset"); }, Value(sunset), true},
      {"then cached", [&] { return s->stringIdForString("Sunset"); }, Value(sunset), false},
      {"its pair cached", [&] { return s->stringForStringId(Value(sunset)); }, Value("Sunset"), false},
      {"lookup by id", [&] { return s->stringForStringId(Value(ete)); }, Value("Été"), true},
      {"id lookup cached the pair", [&] { return s->cachedStringIdForString("Été"); }, Value(ete), false},
      {"a cached text keeps its id", [&] { return s->cacheStringById("Sunset", Value(77)); }, Value(sunset), false},
      {"the other id is cached for nothing", [&] { return s->cachedStringForId(Value(77)); }, Value(), false},
      {"missing id", [&] { return s->stringForStringId(Value(999)); }, Value(), true},
      {"cached text added", [&] { return s->initialStringProperty("Sunset"); }, Value(sunset), false},
      {"new text on a read-only file", [&] { return s->initialStringProperty("New"); }, Value(), false},
      {"and nothing cached", [&] { return s->cachedStringIdForString("New"); }, Value(), false},
      {"new text looked up, not added", [&] { return s->addStringProperty("New"); }, Value(), true},
      {"stored text added", [&] { return s->addStringProperty("Été"); }, Value(ete), false},
      {"after emptying the caches",
       [&] {
         // "Été" was answered from the cache one step earlier, so a query here shows that the
         // caches were really emptied.
         s->uncacheAllStrings();
         return s->stringIdForString("Été");
       },
       Value(ete), true},
  };
  for (const Step& step : steps) {
    // Cleared before each call, so the trace holds the statements of this step alone.
    trace.clear();
    EXPECT_EQ(step.call(), step.expected) << step.what;
    EXPECT_EQ(!trace.statements().empty(), step.queries) << step.what;
  }
}

TEST_F(UniqueStringTable, BatchLoadsQueryOnlyForWhatTheCacheLacks) {
  openTwoTexts();
  storetest::StatementTrace& trace = *trace_;

  // The three ids share one statement. 999 has no row, which does not keep the other two from
  // being cached.
  s->cacheStringsForStringIds(list({uint64_t(sunset), uint64_t(ete), 999}).get());
  EXPECT_EQ(trace.statements().size(), 1u);
  EXPECT_EQ(s->cachedStringForId(Value(sunset)), Value("Sunset"));
  EXPECT_EQ(s->cachedStringIdForString("Été"), Value(ete));
  trace.clear();
  // Everything asked for is cached by now, and an empty or null list gives nothing to delete, so
  // these four calls together must issue no statement.
  s->cacheStringsForStringIds(list({uint64_t(sunset), uint64_t(ete)}).get());
  s->cacheStringsForStrings(Value::array({"Sunset", "Été"}));
  s->deleteStringsForIds(list({}).get());
  s->deleteStringsForIds(nullptr);
  EXPECT_TRUE(trace.statements().empty());

  // Removing by id also drops the way from text to id, and leaves the other pair alone.
  s->uncacheStringsForIds(list({uint64_t(sunset)}).get());
  EXPECT_FALSE(s->cachedStringIdForString("Sunset"));
  EXPECT_EQ(s->cachedStringForId(Value(ete)), Value("Été"));
  // A set works like an array. Of its three texts one is cached, one was just dropped and one is
  // not stored; the lacking ones take a single statement. The trace was last cleared before the
  // silent calls, so the count of 1 belongs to this load.
  s->cacheStringsForStrings(Value::set({"Sunset", "Été", "missing"}));
  EXPECT_EQ(trace.statements().size(), 1u);
  EXPECT_EQ(s->cachedStringForId(Value(sunset)), Value("Sunset"));
}

TEST_F(UniqueStringTable, ANewTextIsInsertedAndIndexedByItsBytesAboveBlank) {
  // Stored before the file is opened, so it has an id and index entries that the new text must be
  // added beside.
  const int64_t abc = builder.internString("abc");
  write();
  Value added;
  {
    // Local handles hide the fixture's members and are released at the end of the block, before
    // the file is read back with plain queries.
    auto db = open(false);
    auto s = strings(*db);
    added = s->initialStringProperty("Ab Z!");
    ASSERT_TRUE(added.isNumber());
    EXPECT_GT(added.longLongValue(), abc);
    EXPECT_EQ(s->initialStringProperty("Ab Z!"), added);  // cached: inserted once
    // "abc" is already stored and given twice, "xyz" is new. Only one row may be added, which the
    // count of 2 over both texts confirms below.
    s->addStringProperties(Value::array({"abc", "xyz", "abc"}));

    auto indexes = charIndexes(*db);
    // "Ab Z!" is found under a, b, z and !: capitals are indexed as small letters, and the blank
    // gets no index.
    for (unsigned char c : std::string("abz!")) {
      auto index = indexes->indexForCharacter(c);
      ASSERT_TRUE(index) << c;
      EXPECT_TRUE(index->stringIds()->isSet(added.unsignedLongLongValue())) << c;
    }
    EXPECT_FALSE(indexes->indexForCharacter(' '));
    // The index of a byte that was already in use is extended, not replaced: the older id is still
    // set.
    EXPECT_TRUE(indexes->indexForCharacter('a')->stringIds()->isSet(uint64_t(abc)));
    // The checks after this block read the stored lists, so the changed indexes must be written
    // before the database is let go.
    indexes->saveCharIndexes();
  }
  EXPECT_EQ(integers("select count(*) from WZUniqueString where stringProperty='Ab Z!'"), (std::vector<int64_t>{1}));
  EXPECT_EQ(integers("select modelId from WZUniqueString where stringProperty='Ab Z!'"),
            (std::vector<int64_t>{added.longLongValue()}));
  EXPECT_EQ(integers("select count(*) from WZUniqueString where stringProperty in ('abc', 'xyz')"),
            (std::vector<int64_t>{2}));
  // The stored lists of the bytes the file had gained the new id.
  for (int64_t byte : {'a', 'b'}) {
    // The loop variable is an integer, so to_string gives the byte's number, 97 for 'a', which is
    // how the character column is matched.
    auto rows = integers("select modelId from WZCharacterIndex where character=" + std::to_string(byte));
    ASSERT_EQ(rows.size(), 1u);
    auto stored = stringIdsBlob(rows[0]);
    ASSERT_TRUE(stored);
    auto ids = VxRidList::createWithData(std::span<const uint8_t>(*stored));
    ASSERT_TRUE(ids);
    EXPECT_TRUE(ids->isSet(added.unsignedLongLongValue())) << byte;
    EXPECT_TRUE(ids->isSet(uint64_t(abc))) << byte;
  }
}

TEST_F(UniqueStringTable, DeletedTextsLeaveTheTableTheCachesAndEveryCharacterIndex) {
  // Both texts have the same three letters, so each index list starts with both ids, and a
  // deletion that removed too much or too little would show.
  const int64_t abc = builder.internString("abc");
  const int64_t cab = builder.internString("cab");
  write();
  {
    auto db = open(false);
    auto s = strings(*db);
    // Loads the pair into the cache first; otherwise the two cache checks after the deletion would
    // pass without proving anything.
    ASSERT_EQ(s->stringForStringId(Value(abc)), Value("abc"));
    s->deleteStringsForIds(list({uint64_t(abc)}).get());
    EXPECT_FALSE(s->cachedStringForId(Value(abc)));
    EXPECT_FALSE(s->cachedStringIdForString("abc"));
    auto indexes = charIndexes(*db);
    for (unsigned char c : std::string("abc")) {
      auto index = indexes->indexForCharacter(c);
      ASSERT_TRUE(index);
      EXPECT_FALSE(index->stringIds()->isSet(uint64_t(abc))) << c;
      EXPECT_TRUE(index->stringIds()->isSet(uint64_t(cab))) << c;
      // The deletion changes the lists in memory and marks them dirty; the stored lists follow
      // with saveCharIndexes().
      EXPECT_TRUE(index->isDirty());
    }
    indexes->saveCharIndexes();
  }
  EXPECT_EQ(integers("select modelId from WZUniqueString"), (std::vector<int64_t>{cab}));
  for (int64_t row : integers("select modelId from WZCharacterIndex")) {
    auto stored = stringIdsBlob(row);
    ASSERT_TRUE(stored);
    auto ids = VxRidList::createWithData(std::span<const uint8_t>(*stored));
    ASSERT_TRUE(ids);
    // Comparing the whole list as text shows that the remaining id is the only one, not merely
    // that the deleted one is gone.
    EXPECT_EQ(ids->asCommaSeparatedString(), std::to_string(cab)) << row;
  }
}

}  // namespace
