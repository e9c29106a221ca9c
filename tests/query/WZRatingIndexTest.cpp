// The rating index: its lists, both stored forms, the rebuild of a missing universe.
#include <gtest/gtest.h>

#include "library/database/WZDatabase.h"
#include "library/model/WZVersion.h"
#include "query/QueryTestSupport.h"
#include "query/WZMainRatingIndex.h"
#include "query/WZRatingIndex.h"
#include "sql/VxLockedDictionary.h"
#include "store/StoreTestSupport.h"
#include "store/VxBoolRidIndex.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"
#include "store/VxRidIndexEntity.h"

namespace {

using JVMB_QUILLA::VxRidList;
using libraryfixture::Options;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using querytest::ids;
using querytest::listOf;
using querytest::RatedLibrary;
using QZN::WZMainRatingIndex;
using QZN::WZRatingIndex;
using Ids = std::vector<uint64_t>;

// A null database gives a null index, so callers can check the result with a single ASSERT_TRUE
// instead of crashing on the call.
Ref<WZRatingIndex> ratingsOf(const Ref<QZN::WZDatabase>& db) {
  return db ? platform::refCast<WZRatingIndex>(db->ratingIndex()) : nullptr;
}

// The members of the seven lists for one id: which of "all", ">=0" ... "=5" hold it.
std::vector<bool> membership(const WZMainRatingIndex& index, uint64_t id) {
  // Slot r + 1 of the result belongs to rating r: slot 0 is the list of all ids, slot 4 is ">=3"
  // and slot 6 is "=5". A null list counts as not holding the id, so a missing list and an empty
  // one look the same here.
  std::vector<bool> in;
  for (int64_t r = -1; r <= 5; ++r) {
    Ref<VxRidList> list = index.indexForRatingOrMore(r);
    in.push_back(list && list->isSet(id));
  }
  return in;
}

// A main index in memory only, loaded (seven empty lists).
Ref<WZMainRatingIndex> memoryIndex() {
  auto index = makeRef<WZMainRatingIndex>("mainRating", nullptr);
  index->loadIndex();
  return index;
}

TEST(WZMainRatingIndex, SetMainRatingMovesTheIdThroughTheLevelLists) {
  struct Case {
    const char* name;
    // Ratings run from -1 to 5, so -2 cannot collide with a real starting rating.
    int64_t before;  // -2: not added
    int64_t rating;
    // True when the call changed the id's rating. Setting the rating it already has, or rating an
    // id that was not added, answers false.
    bool answer;
    std::vector<bool> in;  // all, >=0 ... >=4, =5
  } cases[] = {
      {"-1 in all only", -1, -1, false, {true, false, false, false, false, false, false}},
      {"3", -1, 3, true, {true, true, true, true, true, false, false}},
      {"5 everywhere", -1, 5, true, {true, true, true, true, true, true, true}},
      {"same rating twice", 3, 3, false, {true, true, true, true, true, false, false}},
      {"4 to 1", 4, 1, true, {true, true, true, false, false, false, false}},
      {"not in all", -2, 3, false, {false, false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<WZMainRatingIndex> index = memoryIndex();
    // The id has to be in the list of all ids before it can be rated, as the last case shows:
    // without addModelId the call answers false and the seven lists stay without the id.
    if (c.before > -2) {
      index->addModelId(42);
      index->setMainRatingForModelId(c.before, 42);
    }
    EXPECT_EQ(index->setMainRatingForModelId(c.rating, 42), c.answer);
    // Lowering a rating must also take the id out of the higher lists. In "4 to 1" it leaves
    // ">=2", ">=3" and ">=4", and stays in all, ">=0" and ">=1", which is slots 0 to 2.
    EXPECT_EQ(membership(*index, 42), c.in);
  }
}

TEST(WZMainRatingIndex, ReadersGetCopies) {
  Ref<WZMainRatingIndex> index = memoryIndex();
  index->addModelId(7);
  index->setMainRatingForModelId(3, 7);
  Ref<VxRidList> got = index->index3OrMore();
  // Both edits go to the returned list. If the index handed out its own list, the next read would
  // give 8 instead of 7.
  got->clearRid(7);
  got->setRid(8);
  EXPECT_EQ(ids(index->index3OrMore()), Ids{7});
  EXPECT_EQ(index->indexForRatingOrMore(6), nullptr);
  EXPECT_EQ(index->indexForRatingOrMore(-2), nullptr);
}

// ----- loading ------------------------------------------------------------------------------

TEST(WZRatingIndex, LoadsTheStoredRowsFrom92) {
  // By default the library holds ids 1 to 7 rated -1 to 5, so id n has rating n - 2. Id 8 is an
  // original rated 5, and id 9 is a blank master rated 2.
  RatedLibrary lib({.minorVersion = 92});
  Ref<QZN::WZDatabase> db = lib.open();
  ASSERT_TRUE(db);
  Ref<WZRatingIndex> ratings = ratingsOf(db);
  ASSERT_TRUE(ratings);
  // Id 8 is absent because originals are kept out of the index. For the same reason ">=5" below
  // holds 7 alone, although 8 is also rated 5.
  EXPECT_EQ(ids(ratings->allVersionIds()), (Ids{1, 2, 3, 4, 5, 6, 7, 9}));
  EXPECT_EQ(ids(ratings->indexForRatingOrMore(2)), (Ids{4, 5, 6, 7, 9}));
  EXPECT_EQ(ids(ratings->indexForRatingOrMore(5)), Ids{7});
  EXPECT_EQ(ids(ratings->blankMasterVersionIds()), Ids{9});
  EXPECT_EQ(ratings->indexForRatingOrMore(6), nullptr);
  EXPECT_EQ(ratings->indexForRatingOrMore(-2), nullptr);
}

TEST(WZRatingIndex, OnlySomeRowsStoredMakesTheOthersEmptyAndDirty) {
  RatedLibrary lib({.minorVersion = 92});
  // Rows of the caller's own replace the derived ones: "all" and ">=0" only.
  lib.builder().addRow(
      "WZVersion_RidIndexes",
      {{"indexName", "mainRating"}, {"value", "all"}, {"ridIndex", Value::data(listOf({1, 2})->encodeAsData())}});
  lib.builder().addRow(
      "WZVersion_RidIndexes",
      {{"indexName", "mainRating"}, {"value", ">=0"}, {"ridIndex", Value::data(listOf({2})->encodeAsData())}});
  Ref<QZN::WZDatabase> db = lib.open();
  ASSERT_TRUE(db);
  Ref<WZRatingIndex> ratings = ratingsOf(db);
  ASSERT_TRUE(ratings && ratings->mainRatingIndex());
  // The stored list is taken as it is, although the table has more versions: a list of all ids
  // that is present and not empty does not start the rebuild.
  EXPECT_EQ(ids(ratings->allVersionIds()), (Ids{1, 2}));
  EXPECT_EQ(ids(ratings->indexForRatingOrMore(0)), Ids{2});
  for (int64_t r = 1; r <= 5; ++r) {
    SCOPED_TRACE(r);
    Ref<VxRidList> list = ratings->indexForRatingOrMore(r);
    // A level without a row must still load as a real list, so that callers can tell "nothing
    // rated this high" from a rating out of range, which gives null.
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isEmpty());
  }
  // The open's save marks them clean (writing nothing, read-only); a load makes them anew.
  ratings->mainRatingIndex()->loadIndex();
  EXPECT_TRUE(ratings->mainRatingIndex()->isDirty());
  // No list for "1" of the blank-master index: nil.
  EXPECT_EQ(ratings->blankMasterVersionIds(), nullptr);
}

TEST(WZRatingIndex, AReadOnlyLoadAndSaveWriteNothing) {
  // Minor version 92 keeps the lists as rows of WZVersion_RidIndexes, while 91 keeps them as admin
  // properties. Both forms must stay untouched when the library is opened read-only.
  for (int64_t minor : {92, 91}) {
    SCOPED_TRACE(minor);
    RatedLibrary lib({.minorVersion = minor});
    // Without the list of all versions: the rebuild runs too.
    if (minor >= 92) {
      // Adding a row of one's own replaces the derived rows. This unrelated row therefore leaves
      // the table without any rating list.
      lib.builder().addRow("WZVersion_RidIndexes", {{"indexName", "other"}, {"value", "x"}});
    } else {
      lib.builder().setAdminProperty("allVersionIds", Value());
    }
    Ref<QZN::WZDatabase> db = lib.open();
    ASSERT_TRUE(db);
    // The snapshot comes after the open and before the saves, so a later difference can only come
    // from saving or closing.
    auto before = querytest::databaseFiles(lib.folder());
    db->ratingIndex()->saveIndexes();
    db->saveDatabase();
    db->closeDatabase();
    EXPECT_EQ(querytest::databaseFiles(lib.folder()), before);
  }
}

TEST(WZRatingIndex, Below92DecodesTheAdminBlobs) {
  RatedLibrary lib({.minorVersion = 91});
  // A nil value removes the property, while the line below stores bytes that do not decode. The
  // loader has to treat the two alike.
  lib.builder().setAdminProperty("rl3OrMore", Value());
  lib.builder().setAdminProperty("rl4OrMore", Value::data("garbage", 7));
  Ref<QZN::WZDatabase> db = lib.open();
  ASSERT_TRUE(db);
  Ref<WZRatingIndex> ratings = ratingsOf(db);
  ASSERT_TRUE(ratings);
  // One bad level must not spoil its neighbours. Since allVersionIds is intact no rebuild runs,
  // which is why levels 3 and 4 stay empty further down instead of being refilled from the table.
  EXPECT_EQ(ids(ratings->indexForRatingOrMore(2)), (Ids{4, 5, 6, 7, 9}));
  EXPECT_EQ(ids(ratings->allVersionIds()), (Ids{1, 2, 3, 4, 5, 6, 7, 9}));
  EXPECT_EQ(ids(ratings->blankMasterVersionIds()), Ids{9});
  // Missing, damaged or out of range: an empty list, never nil.
  for (int64_t r : {3, 4, 6, -2}) {
    SCOPED_TRACE(r);
    Ref<VxRidList> list = ratings->indexForRatingOrMore(r);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isEmpty());
  }
}

// ----- the rebuild of a missing universe ------------------------------------------------------

TEST(WZRatingIndex, AMissingUniverseIsRebuiltFromTheVersionTable) {
  struct Case {
    const char* name;
    int64_t minor;
    Value allBlob;  // below 92: what "allVersionIds" holds (nil: no row)
  } cases[] = {
      {"92 without rating rows", 92, Value()},
      {"91 without allVersionIds", 91, Value()},
      {"91 with a damaged allVersionIds", 91, Value::data("xx", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RatedLibrary lib({.minorVersion = c.minor});
    if (c.minor >= 92) {
      lib.builder().addRow("WZVersion_RidIndexes", {{"indexName", "other"}, {"value", "x"}});
    } else {
      lib.builder().setAdminProperty("allVersionIds", c.allBlob);
      // With the ">=2" list gone as well, the ids expected for that level can only come from the
      // rebuild and not from a blob that survived.
      lib.builder().setAdminProperty("rl2OrMore", Value());
    }
    Ref<QZN::WZDatabase> db = lib.open();
    ASSERT_TRUE(db);
    auto before = querytest::databaseFiles(lib.folder());
    Ref<WZRatingIndex> ratings = ratingsOf(db);
    ASSERT_TRUE(ratings);
    EXPECT_EQ(ids(ratings->allVersionIds()), (Ids{1, 2, 3, 4, 5, 6, 7, 9}));
    EXPECT_EQ(ids(ratings->indexForRatingOrMore(2)), (Ids{4, 5, 6, 7, 9}));
    EXPECT_EQ(ids(ratings->indexForRatingOrMore(5)), Ids{7});
    EXPECT_EQ(ids(ratings->blankMasterVersionIds()), Ids{9});
    // The answer for a rating out of range depends on the stored form, also after a rebuild: null
    // from 92 on, an empty list below it.
    Ref<VxRidList> outside = ratings->indexForRatingOrMore(6);
    if (c.minor >= 92) {
      EXPECT_EQ(outside, nullptr);
    } else {
      ASSERT_TRUE(outside);
      EXPECT_TRUE(outside->isEmpty());
    }
    // The rebuilt lists exist in memory only. Saving a read-only library must not carry them into
    // the files.
    db->saveDatabase();
    db->closeDatabase();
    EXPECT_EQ(querytest::databaseFiles(lib.folder()), before);
  }
}

TEST(WZRatingIndex, WithoutNonOriginalVersionsTheListsStayEmpty) {
  // The fields of a version are its id, its rating, whether it is an original and whether it is a
  // blank master. The single version here is an original, so the rebuild finds nothing to add, yet
  // it must still leave a list and not null.
  RatedLibrary lib({.minorVersion = 92}, {{1, 3, true}});
  lib.builder().addRow("WZVersion_RidIndexes", {{"indexName", "other"}, {"value", "x"}});
  Ref<QZN::WZDatabase> db = lib.open();
  ASSERT_TRUE(db);
  Ref<VxRidList> all = db->ratingIndex()->allVersionIds();
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->isEmpty());
}

TEST(WZRatingIndex, AfterInvalidatingAWritableLibraryRebuildsOnReopen) {
  RatedLibrary lib({.minorVersion = 92});
  {
    Ref<QZN::WZDatabase> db = lib.open(querytest::kWritable);
    ASSERT_TRUE(db);
    // No saveDatabase follows: invalidating and closing are enough for the emptied list to reach
    // the library.
    ratingsOf(db)->invalidateRatingIndexes();
    db->closeDatabase();
  }
  {
    // The stored "all" is empty now; the other rows are kept.
    Ref<QZN::WZDatabase> db = lib.open(querytest::kWritable);
    ASSERT_TRUE(db);
    EXPECT_EQ(ids(db->ratingIndex()->allVersionIds()), (Ids{1, 2, 3, 4, 5, 6, 7, 9}));
    db->saveDatabase();
    db->closeDatabase();
  }
  Ref<QZN::WZDatabase> db = lib.open();
  ASSERT_TRUE(db);
  EXPECT_EQ(ids(db->ratingIndex()->allVersionIds()), (Ids{1, 2, 3, 4, 5, 6, 7, 9}));
}

// ----- writers --------------------------------------------------------------------------------

TEST(WZRatingIndex, ALargeIdSurvivesASaveAndReload) {
  // This is 4294967301. Cut to 32 bits it would become 5, which is the id of an existing version,
  // so a narrowing anywhere on the way to disk and back would show up as a missing id.
  const uint64_t big = (uint64_t{1} << 32) + 5;
  RatedLibrary lib({.minorVersion = 92});
  {
    // The library has to be writable here, because a read-only one would drop the added id at the
    // save.
    Ref<QZN::WZDatabase> db = lib.open(querytest::kWritable);
    ASSERT_TRUE(db);
    Ref<WZRatingIndex> ratings = ratingsOf(db);
    ratings->addVersionIdWithMainRating(big, 4);
    db->saveDatabase();
    db->closeDatabase();
  }
  Ref<QZN::WZDatabase> db = lib.open();
  ASSERT_TRUE(db);
  Ref<VxRidList> four = db->ratingIndex()->indexForRatingOrMore(4);
  ASSERT_TRUE(four);
  EXPECT_TRUE(four->isSet(big));
  EXPECT_FALSE(db->ratingIndex()->indexForRatingOrMore(5)->isSet(big));
}

TEST(WZRatingIndex, RepairRebuildsFromTheTableReadingFullIds) {
  const int64_t big = (int64_t{1} << 32) + 9;
  // The big id is 4294967305 and would read as 9 if cut to 32 bits. Id 3 is an original, so the
  // repair has to leave it out.
  RatedLibrary lib({.minorVersion = 92}, {{1, 2}, {big, 4, false, true}, {3, 1, true}});
  Ref<QZN::WZDatabase> db = lib.open(querytest::kWritable);
  ASSERT_TRUE(db);
  Ref<WZRatingIndex> ratings = ratingsOf(db);
  ratings->addVersionIdWithMainRating(77, 5);  // no such version: the repair drops it
  ratings->repairRatingIndexes();
  EXPECT_EQ(ids(ratings->allVersionIds()), (Ids{1, uint64_t(big)}));
  EXPECT_EQ(ids(ratings->indexForRatingOrMore(3)), Ids{uint64_t(big)});
  EXPECT_EQ(ids(ratings->blankMasterVersionIds()), Ids{uint64_t(big)});
}

TEST(WZRatingIndex, AddingVersionsSkipsOriginalsAndMarksBlankMasters) {
  RatedLibrary lib({.minorVersion = 92});
  Ref<QZN::WZDatabase> db = lib.open();
  ASSERT_TRUE(db);
  Ref<WZRatingIndex> ratings = ratingsOf(db);
  auto version = [&db](int id) {
    return platform::refCast<QZN::WZVersion>(
        JVMB_QUILLA::VxModel::anyModelFromDatabaseWhere(QZN::WZVersion::staticClass(), db.get(), "modelId=?", id));
  };
  Ref<QZN::WZVersion> blank = version(9), original = version(8);
  ASSERT_TRUE(blank && original);
  // Id 9 is taken out first so that its return can be seen. Dropping it empties the blank master
  // list too, but that list stays non-null.
  ratings->dropVersionIds(listOf({9}).get());
  EXPECT_FALSE(ratings->allVersionIds()->isSet(9));
  ASSERT_TRUE(ratings->blankMasterVersionIds());
  EXPECT_TRUE(ratings->blankMasterVersionIds()->isEmpty());
  // The rating and the blank master mark are read from the version objects themselves. Id 9 is
  // rated 2, so it must reach ">=2" and stop before ">=3".
  ratings->addVersionsToIndex({blank, original});
  EXPECT_TRUE(ratings->allVersionIds()->isSet(9));
  EXPECT_TRUE(ratings->indexForRatingOrMore(2)->isSet(9));
  EXPECT_FALSE(ratings->indexForRatingOrMore(3)->isSet(9));
  EXPECT_EQ(ids(ratings->blankMasterVersionIds()), Ids{9});
  EXPECT_FALSE(ratings->allVersionIds()->isSet(8));
}

TEST(WZRatingIndex, DropAndCopyASubset) {
  RatedLibrary source({.minorVersion = 92});
  RatedLibrary target({.minorVersion = 92}, {{20, 1}});
  Ref<QZN::WZDatabase> from = source.open();
  Ref<QZN::WZDatabase> to = target.open(querytest::kWritable);
  ASSERT_TRUE(from && to);
  // Id 5 is rated 3, so it leaves ">=3" and only 6 and 7 remain there. The source is open
  // read-only, which does not prevent changes in memory.
  ratingsOf(from)->dropVersionIds(listOf({5}).get());
  EXPECT_EQ(ids(ratingsOf(from)->indexForRatingOrMore(3)), (Ids{6, 7}));
  ratingsOf(from)->copyIndexSubsetToDatabase(listOf({4, 5, 6, 9}).get(), to.get());
  // The copy replaces the target's lists and does not merge into them, so its own id 20 is gone.
  // Id 5 was asked for but is missing, because the source had already dropped it.
  EXPECT_EQ(ids(ratingsOf(to)->allVersionIds()), (Ids{4, 6, 9}));
  // Of the copied ids, 4 and 9 are rated 2 and 6 is rated 4, so each keeps the rating it had in
  // the source.
  EXPECT_EQ(ids(ratingsOf(to)->indexForRatingOrMore(3)), Ids{6});
  EXPECT_EQ(ids(ratingsOf(to)->blankMasterVersionIds()), Ids{9});
}

}  // namespace
