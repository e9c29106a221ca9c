// The keyword tree on fixture libraries: cleaning and splitting, lookups by name, parent and
// archive string, orderings, a stored parent loop, the import choice, the favourite across
// two opens, and the strings-file text.
#include <gtest/gtest.h>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/model/String+VantilsFix.h"
#include "library/model/WZKeyword.h"
#include "library/model/WZKeywordMgr.h"
#include "platform/StringsTable.h"
#include "platform/Text.h"
#include "store/StoreTestSupport.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

using libraryfixture::LibraryBuilder;
using librarytest::LibraryFolder;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using QZN::WZDatabase;
using QZN::WZKeyword;

// Shared by every open in these tests, so a library opened a second time is opened the same way.
constexpr JVMB_QUILLA::VxDatabaseOptions kPlugInOptions = 0x30;

TEST(WZKeywordText, CleaningAndSplitting) {
  // Cleaning turns each separator into one space and trims the ends, so ", " in the first case
  // becomes two spaces. Splitting cuts at the separators, trims the parts and drops empty ones. A
  // zero byte becomes a space but does not split, and double spaces inside a name are kept.
  struct Case {
    // A std::string and not a C string, because one case contains a zero byte and is built with
    // its length of 3.
    std::string text;
    std::string cleaned;
    std::vector<std::string> names;
  } cases[] = {
      {"  red, green;blue  ", "red  green blue", {"red", "green", "blue"}},
      {"one,,two", "one  two", {"one", "two"}},
      {"one;two", "one two", {"one", "two"}},
      {";", "", {}},
      {" , ,, ", "", {}},
      {std::string("a\0b", 3), "a b", {"a b"}},
      {"Big  Sur", "Big  Sur", {"Big  Sur"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WZKeyword::cleanKeywordString(c.text), c.cleaned);
    EXPECT_EQ(WZKeyword::splitUpMultipleKeywords(c.text), c.names);
  }
  EXPECT_EQ(WZKeyword::nameFromString(Value("solo")), Value("solo"));
  EXPECT_TRUE(WZKeyword::parentNameFromString(Value("solo")).isNil());
  // Names run from the keyword upwards, separated by tabs, so the direct parent is the second part
  // and "c" is the grandparent.
  EXPECT_EQ(WZKeyword::parentNameFromString(Value("a\tb\tc")), Value("b"));
  // The control character stands for a dot that belongs to a name. The literal is split in two
  // because a hex escape would otherwise swallow the digits of "2019".
  EXPECT_EQ(WZKeyword::convertFromKeypath("Trip\x1D"
                                          "2019\tTravel"),
            "Trip.2019\tTravel");
  // Digits are compared as numbers, so 2 comes before 10; compared as text, the 1 would put "item
  // 10" first.
  EXPECT_LT(QZN::caseInsensitiveNumericCompare("Item 2", "item 10"), 0);
}

// Roots "Quilla" (child "_Favorite_"), the imported label, "A" (child "A1", "Trip.2019"),
// "B" (child "A"); "café" stored decomposed; "Item 1", "Item 2", "item 10"; a loop X <-> Y.
struct Library {
  // Declared before the database so that it is destroyed after it, and the files outlive their
  // user.
  LibraryFolder dir;
  Ref<WZDatabase> db;
  int64_t quilla, favorite, label, a, a1, trip, b, aUnderB, cafe, x, y;

  Library() {
    LibraryBuilder k;
    // The hasChildren flag is stored with the row and not derived from it, so a keyword that gets
    // children below has to pass true here.
    auto add = [&](const std::string& name, std::optional<int64_t> parent, bool children = false) {
      libraryfixture::Row row{{"uuid", k.makeUuid()}, {"name", name}, {"hasChildren", children}};
      if (parent) row.push_back({"parentId", *parent});
      return k.addRow("WZKeyword", row);
    };
    quilla = add("Quilla", std::nullopt, true);
    favorite = add("_Favorite_", quilla);
    label = add(WZKeyword::importedKeywordString(), std::nullopt, true);
    a = add("A", std::nullopt, true);
    a1 = add("A1", a);
    trip = add("Trip.2019", a);
    b = add("B", std::nullopt, true);
    aUnderB = add("A", b);
    // The name is stored as e plus a combining accent, while the lookup test asks with the single
    // composed character.
    cafe = add(platform::Text::decomposed("caf\xC3\xA9"), std::nullopt);
    for (const char* n : {"Item 2", "item 10", "Item 1"}) add(n, std::nullopt);
    x = add("X", std::nullopt, true);
    // Y needs the id of X as its parent, so the loop cannot be written by the builder. X goes in
    // as a root and an update of the written file closes the loop before the library is opened.
    y = add("Y", x, true);
    add("imported child", label);
    EXPECT_TRUE(dir.write(k));
    // The loop: X's parent is Y.
    EXPECT_TRUE(dir.exec("Library.tsdb",
                         "update WZKeyword set parentId=" + std::to_string(y) + " where modelId=" + std::to_string(x)));
    db = open();
  }
  Ref<WZDatabase> open() {
    auto d = makeRef<WZDatabase>(dir.path());
    EXPECT_TRUE(d->openDatabaseWithOptions(kPlugInOptions));
    return d;
  }
  Ref<WZKeyword> id(int64_t modelId) const {
    return platform::refCast<WZKeyword>(
        JVMB_QUILLA::VxModel::modelForIdFromDatabase(WZKeyword::staticClass(), Value(modelId), db.get()));
  }
  // This closes whichever database the member holds at the end, which matters for the test that
  // replaces it.
  ~Library() { db->closeDatabase(); }
};

TEST(WZKeyword, LookupsByNameParentAndArchiveString) {
  Library lib;
  Ref<WZKeyword> a = lib.id(lib.a), b = lib.id(lib.b);
  ASSERT_TRUE(a && b);
  // There are two keywords named "A"; giving the parent B selects the lower one, while a search by
  // name alone returns the root.
  EXPECT_EQ(WZKeyword::findKeywordWithParentFromDatabase(Value("A"), b.get(), lib.db.get())->modelId(),
            uint64_t(lib.aUnderB));
  EXPECT_EQ(WZKeyword::findKeywordFromDatabase(Value("A"), lib.db.get()).get(), a.get());  // the highest
  EXPECT_EQ(WZKeyword::findKeywordWithStringFromDatabase(Value("A\tB"), lib.db.get())->modelId(),
            uint64_t(lib.aUnderB));
  // The whole path has to fit: A1 exists, but under A and not B. The next line shows that the case
  // has to match as well.
  EXPECT_FALSE(WZKeyword::findKeywordWithStringFromDatabase(Value("A1\tB"), lib.db.get()));
  EXPECT_FALSE(WZKeyword::findKeywordWithStringFromDatabase(Value("a\tb"), lib.db.get()));
  EXPECT_FALSE(WZKeyword::findKeywordWithStringFromDatabase(Value(), lib.db.get()));
  EXPECT_EQ(WZKeyword::findKeywordFromDatabase(Value("caf\xC3\xA9"), lib.db.get())->modelId(), uint64_t(lib.cafe));

  // Once the index is built, a found name runs no statement.
  storetest::StatementTrace trace(lib.db->databaseManager().get());
  // The earlier lookups have already built the index, so the trace that starts just above must
  // stay empty.
  EXPECT_TRUE(WZKeyword::findKeywordWithStringFromDatabase(Value("A1\tA"), lib.db.get()));
  EXPECT_TRUE(trace.statements().empty());

  Ref<WZKeyword> t = lib.id(lib.trip);
  // The archive string starts with the keyword and goes up; the inverted one starts at the root.
  EXPECT_EQ(t->archiveString(), Value("Trip.2019\tA"));
  EXPECT_EQ(t->invertedArchiveString(), Value("A\tTrip.2019"));
  // The dot in "Trip.2019" would look like a separator in a key path, so the key path hides it and
  // the conversion brings it back.
  EXPECT_EQ(WZKeyword::convertFromKeypath(t->keyPath().stringValue()), "Trip.2019\tA");
  EXPECT_EQ(a->archiveString(), Value("A"));
  EXPECT_EQ(lib.id(lib.a1)->displayName(), Value("A1"));
  EXPECT_EQ(lib.id(lib.a1)->displayablePathString(), Value("A1"));
  EXPECT_EQ(lib.id(lib.a1)->displayableAncestorString(), Value("A"));
}

TEST(WZKeyword, OrderingsPutTheFavouriteFirstAndTheLabelLast) {
  Library lib;
  auto byName = [&](const char* n) { return WZKeyword::findKeywordFromDatabase(Value(n), lib.db.get()); };
  // The list is deliberately out of order, with the label in the middle and the favourite at the
  // end.
  std::vector<Ref<WZKeyword>> list{byName("item 10"), byName("Item 2"), lib.id(lib.label), byName("Item 1"),
                                   lib.id(lib.favorite)};
  for (auto& k : list) ASSERT_TRUE(k);
  auto sorted = list;
  std::sort(sorted.begin(), sorted.end(), [](auto& p, auto& q) { return p->caseInsensitiveCompare(*q) < 0; });
  std::vector<std::string> names;
  for (auto& k : sorted) names.push_back(k->name().stringValue());
  EXPECT_EQ(names, (std::vector<std::string>{"_Favorite_", "Item 1", "Item 2", "item 10",
                                             WZKeyword::importedKeywordString()}));
  // The other comparison also puts the label behind an ordinary keyword, so its place does not
  // depend on which one a caller sorts with.
  EXPECT_GT(lib.id(lib.label)->compare(*byName("Item 1")), 0);
  // Equal names: the one without ancestors first.
  EXPECT_LT(lib.id(lib.a)->caseInsensitiveCompare(*lib.id(lib.aUnderB)), 0);
  // The arguments are swapped here, so the sign is swapped too; both comparisons agree on the tie
  // between equal names.
  EXPECT_GT(lib.id(lib.aUnderB)->compare(*lib.id(lib.a)), 0);
}

TEST(WZKeyword, AStoredParentLoopEnds) {
  Library lib;
  Ref<WZKeyword> x = lib.id(lib.x);
  ASSERT_TRUE(x);
  // From X the walk reaches Y and then X again, so one ancestor is counted and the archive string
  // names each keyword once.
  EXPECT_EQ(x->hierarchyLevel(), 1);
  EXPECT_EQ(x->archiveString(), Value("X\tY"));
  EXPECT_EQ(x->displayablePathString(), Value("X"));
  EXPECT_FALSE(x->infoDictionary().isNil());
  platform::ValueSet up{Value(lib.x)};
  WZKeyword::expandSetToIncludeAllParentIdsFromDatabase(up, lib.db.get());
  EXPECT_EQ(up, (platform::ValueSet{Value(lib.x), Value(lib.y)}));
  // Starting from Y this time: its child is X and the child of X is Y, which is already in the
  // set.
  platform::ValueSet down{Value(lib.y)};
  WZKeyword::expandSetToIncludeAllChildrenIdsFromDatabase(down, lib.db.get());
  EXPECT_EQ(down, (platform::ValueSet{Value(lib.x), Value(lib.y)}));
}

TEST(WZKeyword, TheImportChoice) {
  Library lib;
  // The rules are tried in order, and the numbers beside the calls are their places in it. A
  // keyword that already exists under Quilla, at the root or under the label is reused with its
  // path; only an unknown name depends on the flag and the lock.
  auto choose = [&](const char* name, bool quilla) {
    return WZKeyword::keywordToAddViaImportIsQuillaImportFromDatabase(name, quilla, lib.db.get());
  };
  std::string label = WZKeyword::importedKeywordString();
  EXPECT_TRUE(choose(" , ", false).isNil());                                      // 1 empty
  EXPECT_EQ(choose("_Favorite_", true), Value("_Favorite_\tQuilla"));             // 2 under Quilla
  EXPECT_EQ(choose("B", true), Value("B"));                                       // 3 a root
  EXPECT_EQ(choose("imported child", false), Value("imported child\t" + label));  // 4 under the label
  EXPECT_EQ(choose("new", true), Value("new\tQuilla"));                           // 6
  EXPECT_EQ(choose("new", false), Value("new"));                                  // 7
  // Locked keywords redirect an unknown name to the imported label, where Quilla was the answer
  // before.
  QZN::WZKeywordMgr::sharedKeywordMgr()->lockKeywords();
  EXPECT_EQ(choose("new", true), Value("new\t" + label));  // 5 locked
  // The manager is shared, so the lock has to be undone here or it would carry over into later
  // tests.
  QZN::WZKeywordMgr::sharedKeywordMgr()->toggleKeywordsLocked();
  EXPECT_FALSE(QZN::WZKeywordMgr::sharedKeywordMgr()->keywordsLocked());
}

TEST(WZKeyword, TheFavouriteBelongsToEachOpenOfTheLibrary) {
  Library lib;
  EXPECT_TRUE(lib.id(lib.favorite)->isFavorite());
  lib.db->closeDatabase();
  // The member is replaced, so that the lookups below and the destructor use the new database and
  // not the closed one.
  lib.db = lib.open();
  // The keyword is loaded again because the earlier object belongs to the first open.
  Ref<WZKeyword> again = lib.id(lib.favorite);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->isFavorite());
  EXPECT_FALSE(lib.id(lib.quilla)->isFavorite());
}

TEST(WZKeyword, TheStringsFileTextReadsBackAsTheNames) {
  LibraryFolder dir;
  LibraryBuilder k;
  // The name holds quotes, a backslash and text that looks like the end of one entry and the start
  // of another. If the quotes were not escaped, parsing would yield an extra entry "x" or fail.
  std::string odd = "say \"hi\" \\ \"; \"x\" = \"y";
  int64_t root = k.addRow("WZKeyword", {{"uuid", k.makeUuid()}, {"name", "R"}, {"hasChildren", true}});
  k.addRow("WZKeyword", {{"uuid", k.makeUuid()}, {"name", odd}, {"parentId", root}});
  ASSERT_TRUE(dir.write(k));
  auto db = makeRef<WZDatabase>(dir.path());
  ASSERT_TRUE(db->openDatabaseWithOptions(kPlugInOptions));
  std::string text = WZKeyword::localizableRepresentationForDatabase(db.get());
  auto entries = platform::StringsTable::parse(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(entries) << text;
  // The key is the path from the root down, joined by tabs, and the value is the name alone, so
  // equal names under different parents get different keys.
  EXPECT_EQ(*entries, (platform::StringsTable::Entries{{"R", "R"}, {"R\t" + odd, odd}}));
  db->closeDatabase();
}

}  // namespace
