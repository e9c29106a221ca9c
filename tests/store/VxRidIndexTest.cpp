// Row-id indexes: keys, the changes that models and ids make, the boolean index, loading
// and saving through the index table, a database without that table, and readers that
// run while an index changes.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "sql/VxConstants.h"
#include "sql/VxLockedDictionary.h"
#include "store/RidIndexTestSupport.h"
#include "store/VxBoolRidIndex.h"

using namespace ridindextest;
using JVMB_QUILLA::kRidIndexNullValue;
using JVMB_QUILLA::VxBoolRidIndex;
using storetest::StatementTrace;
using storetest::TempDir;

namespace {

// A loaded, empty index of the "name" column.
struct LoadedIndex {
  // Declared first, so the directory exists before the table opens its file there and is removed
  // after the table is gone.
  TempDir dir;
  NoteTable table{dir.file("notes.db")};
  Ref<VxRidIndex> name = table.index("name");
  // Loading gives the index its dictionary; until then additions are dropped.
  LoadedIndex() { name->loadIndex(); }
};

TEST(RidIndexKeys, NumbersShareTheKeyOfTheirTextAndNilHasItsOwn) {
  struct Case {
    Value value;
    std::string key;
  };
  // A number is keyed by its plain text, so 5, 5.0 and "5" meet under one key, and 5000000000
  // shows that the conversion does not stop at 32 bits. Both forms of nil share the null key.
  const std::vector<Case> cases = {
      {Value(), kRidIndexNullValue},
      {Value::null(), kRidIndexNullValue},
      {Value(5), "5"},
      {Value("5"), "5"},
      {Value(5.0), "5"},
      {Value(uint64_t{5000000000}), "5000000000"},
      {JVMB_QUILLA::gKTrue, "1"},
      {JVMB_QUILLA::gKFalse, "0"},
      {Value("Paris"), "Paris"},
      {Value(""), ""},
  };
  LoadedIndex f;
  for (const auto& c : cases) EXPECT_EQ(f.name->convertValueToIndexKey(c.value), c.key) << c.value.description();

  f.name->addToIndexForIdForValue(1, Value(5));
  f.name->addToIndexForIdForValue(2, Value("5"));
  f.name->addToIndexForIdForValue(3, Value());
  // Id 1 came in under the number and id 2 under the text, yet one lookup finds both.
  EXPECT_EQ(idsOf(f.name->indexForValue(Value("5")).get()), (Ids{1, 2}));
  // Readers get copies: changing one leaves the index as it was.
  Ref<VxRidList> copy = f.name->indexForValue(Value(5));
  copy->setRid(99);
  EXPECT_EQ(idsOf(f.name->indexForValue(Value(5)).get()), (Ids{1, 2}));
  // Id 3 was added under an empty Value and is found through the null one.
  EXPECT_EQ(idsOf(f.name->indexForValue(Value::null()).get()), (Ids{3}));
  EXPECT_EQ(memoryOf(*f.name), (Lists{{"5", {1, 2}}, {kRidIndexNullValue, {3}}}));
}

TEST(RidIndex, BeforeLoadingLookupsAnswerNilAndChangesFindNoList) {
  TempDir dir;
  NoteTable t(dir.file("notes.db"));
  Ref<VxRidIndex> name = t.index("name");
  // A null dictionary is the sign of an index not yet loaded. isEmpty answers true in that state
  // and also after loading without rows, so it cannot tell the two apart.
  EXPECT_FALSE(name->indexesByValue());
  EXPECT_TRUE(name->isEmpty());
  name->addToIndexForIdForValue(1, Value("a"));
  name->setIndexForValue(listOf({2}), Value("b"));
  EXPECT_FALSE(name->indexForValue(Value("a")));
  EXPECT_FALSE(name->indexForValue(Value("b")));
  // The caller gets a usable list, but the index has nowhere to keep it: ids set in it do not
  // become part of the index.
  Ref<VxRidList> unstored = name->indexForValueCreateIfMissing(Value("c"), true);
  ASSERT_TRUE(unstored);
  EXPECT_FALSE(name->indexForValue(Value("c")));

  name->loadIndex();  // no stored rows: an empty dictionary
  ASSERT_TRUE(name->indexesByValue());
  EXPECT_TRUE(name->isEmpty());
  Ref<VxRidList> made = name->indexForValueCreateIfMissing(Value("c"), true);
  EXPECT_TRUE(made->isDirty());
  // The same object comes back, not a copy as from indexForValue, so changes to it are changes to
  // the index.
  EXPECT_EQ(name->indexForValueCreateIfMissing(Value("c"), true), made);
  // A key with an empty list already counts as content.
  EXPECT_FALSE(name->isEmpty());
}

TEST(RidIndex, ModelWritesMoveTheirIdBetweenLists) {
  LoadedIndex f;
  auto note = makeRef<Note>(7, Value("a"));
  f.name->addToIndex(note.get());
  f.name->addToIndex(nullptr);
  EXPECT_EQ(memoryOf(*f.name), (Lists{{"a", {7}}}));

  // The index is told first, while the model still answers "a" as its name; the tests keep this
  // order for each field write.
  f.name->updateIndexForValue(note.get(), Value("b"));  // the field write; then the model caches "b"
  note->cacheName(Value("b"));
  EXPECT_EQ(memoryOf(*f.name), (Lists{{"b", {7}}}));

  // A stale entry elsewhere: a write of the current value leaves the id in that list only.
  f.name->addToIndexForIdForValue(7, Value("z"));
  // The new value equals the cached one, but the call still has to clear "z", so equal values are
  // no reason to return early.
  f.name->updateIndexForValue(note.get(), Value("b"));
  EXPECT_EQ(memoryOf(*f.name), (Lists{{"b", {7}}}));

  f.name->updateIndexForValue(note.get(), Value());  // to nil: the null list
  note->cacheName(Value());
  EXPECT_EQ(memoryOf(*f.name), (Lists{{kRidIndexNullValue, {7}}}));

  // The model's cached name is nil by now, and the id is taken from the null list.
  f.name->removeFromIndex(note.get());
  // memoryOf leaves out empty lists, so this says that no id is left, not that the keys are gone.
  EXPECT_EQ(memoryOf(*f.name), Lists{});
}

TEST(RidIndex, DuplicateIdsStayInTheirOtherListsWhenAllowed) {
  for (bool allowed : {false, true}) {
    TempDir dir;
    NoteTable t(dir.file("notes.db"), false, allowed);
    Ref<VxRidIndex> name = t.index("name");
    EXPECT_EQ(name->allowsDuplicateIds(), allowed);
    name->loadIndex();
    name->addToIndexForIdForValue(1, Value("a"));
    // The call gets an id and its new value but not the old one. With duplicates forbidden the id
    // has to leave the other lists; with duplicates allowed it stays under "a" as well.
    name->updateIndexForIdForValue(1, Value("b"));
    Lists expected = allowed ? Lists{{"a", {1}}, {"b", {1}}} : Lists{{"b", {1}}};
    EXPECT_EQ(memoryOf(*name), expected) << "duplicates allowed: " << allowed;
  }
}

TEST(RidIndex, AnIndexThatReturnsAnotherColumnReadsItFromTheModel) {
  TempDir dir;
  NoteTable t(dir.file("notes.db"), false, false, "versionId");
  Ref<VxRidIndex> name = t.index("name");
  EXPECT_EQ(name->returnsIdColumn(), "versionId");
  ASSERT_TRUE(name->returnIdSelector());
  // An index returning the default column has no selector.
  EXPECT_FALSE(NoteTable(dir.file("other.db")).index("name")->returnIdSelector());
  name->loadIndex();
  // The model id 7 and the version id differ, so the result shows which one was read; 3000000000
  // would not fit a signed 32-bit integer.
  auto note = makeRef<Note>(7, Value("a"), Value(), false, uint64_t{3000000000});
  EXPECT_EQ(name->idForModel(note.get()), uint64_t{3000000000});
  name->addToIndex(note.get());
  EXPECT_EQ(memoryOf(*name), (Lists{{"a", {3000000000}}}));
}

TEST(RidIndex, SetOperationsReachEveryList) {
  LoadedIndex f;
  // Id 3 stands in both lists. setIndexForValue replaces the whole list of a value, so calling
  // this again restores the same start whatever the step before left.
  auto fill = [&] {
    f.name->setIndexForValue(listOf({1, 2, 3}), Value("a"));
    f.name->setIndexForValue(listOf({3, 4}), Value("b"));
  };
  fill();
  f.name->removeRidFromIndex(3);
  EXPECT_EQ(memoryOf(*f.name), (Lists{{"a", {1, 2}}, {"b", {4}}}));
  // Id 1 sits in "a" and id 4 in "b", so one call has to go through both lists.
  f.name->removeRidsFromIndex(listOf({1, 4}).get());
  EXPECT_EQ(memoryOf(*f.name), (Lists{{"a", {2}}}));
  EXPECT_EQ(f.name->indexesByValue()->count(), 2u);  // the emptied list stays until saved

  fill();
  // The argument is a copy of {3, 4}, so it does not shrink while the lists are being reduced. "b"
  // loses both its ids and "a" loses 3.
  f.name->removeRidsFromIndex(f.name->indexForValue(Value("b")).get());  // one of its own lists
  EXPECT_EQ(memoryOf(*f.name), (Lists{{"a", {1, 2}}}));

  fill();
  // Each list keeps what it shares with {2, 4}: {1, 2, 3} becomes {2} and {3, 4} becomes {4}.
  f.name->andRids(listOf({2, 4}).get());
  EXPECT_EQ(memoryOf(*f.name), (Lists{{"a", {2}}, {"b", {4}}}));
  // Null acts as the empty set, so the lists are emptied while their keys stay.
  f.name->andRids(nullptr);
  EXPECT_EQ(memoryOf(*f.name), Lists{});
  EXPECT_FALSE(f.name->isEmpty());

  // A null list removes the key itself, which is what finally makes the index empty.
  f.name->setIndexForValue(nullptr, Value("a"));
  f.name->setIndexForValue(nullptr, Value("b"));
  EXPECT_TRUE(f.name->isEmpty());
}

TEST(RidIndex, CopyingFromAnotherIndexMergesKeyByKey) {
  LoadedIndex f;
  TempDir dir;
  NoteTable other(dir.file("other.db"));
  Ref<VxRidIndex> source = other.index("name");
  source->loadIndex();
  source->setIndexForValue(listOf({1, 2}), Value("a"));
  source->setIndexForValue(listOf({9}), Value("new"));
  f.name->setIndexForValue(listOf({5}), Value("a"));

  // Source and receiver are the same object here; the merge must leave its content unchanged.
  f.name->copyFromIndex(f.name.get());
  EXPECT_EQ(memoryOf(*f.name), (Lists{{"a", {5}}}));
  f.name->copyFromIndex(source.get());
  // "a" existed on both sides, so {5} and {1, 2} are united; "new" is taken over as a whole.
  EXPECT_EQ(memoryOf(*f.name), (Lists{{"a", {1, 2, 5}}, {"new", {9}}}));
  // The copied list has not been stored for this index yet, and the dirty mark is what makes a
  // save write it.
  EXPECT_TRUE(ownList(*f.name, "new")->isDirty());

  source->addToIndexForIdForValue(10, Value("new"));  // the copy is the receiver's own
  EXPECT_EQ(idsOf(f.name->indexForValue(Value("new")).get()), (Ids{9}));
}

TEST(BoolRidIndex, KeepsItsIdsUnderOneAndZero) {
  TempDir dir;
  NoteTable t(dir.file("notes.db"));
  // The cast answers null for an index of another kind, so this also checks that the "flag" column
  // got the boolean one.
  auto flag = platform::refCast<VxBoolRidIndex>(t.index("flag"));
  ASSERT_TRUE(flag);
  flag->loadIndex();
  EXPECT_EQ(VxBoolRidIndex::convertBoolValueToIndexKey(true), "1");
  EXPECT_EQ(VxBoolRidIndex::convertBoolValueToIndexKey(false), "0");

  // A model's BOOL getter answers the shared true and false numbers: keys "1" and "0".
  flag->addToIndex(makeRef<Note>(1, Value(), Value(), true).get());
  flag->addToIndex(makeRef<Note>(2, Value(), Value(), false).get());
  EXPECT_EQ(memoryOf(*flag), (Lists{{"0", {2}}, {"1", {1}}}));
  // count() is the number of ids under true, not of all ids: two are indexed, one counts.
  EXPECT_EQ(flag->count(), 1u);

  // Setting true also takes id 2 out of "0", whose list stays behind empty.
  flag->setReturnIdForValue(2, true);
  EXPECT_EQ(memoryOf(*flag), (Lists{{"1", {1, 2}}}));
  EXPECT_EQ(flag->count(), 2u);

  // A missing list is not made: the id only leaves the other list.
  flag->setIndexForValue(nullptr, Value(true));
  EXPECT_EQ(flag->count(), 0u);
  // With the list for true removed just before, id 3 has nowhere to go and is not recorded.
  flag->setReturnIdForValue(3, true);
  EXPECT_FALSE(flag->indexForBoolValue(true));
  flag->setReturnIdForValue(1, false);
  // The list for false was emptied earlier but never removed, so id 1 can move into it.
  EXPECT_EQ(idsOf(flag->indexForBoolValue(false).get()), (Ids{1}));

  Ref<VxRidList> given = listOf({4, 5});
  // Marked clean on purpose, so that the dirty mark checked below must come from the index and not
  // from the given list.
  given->setIsDirty(false);
  flag->setIndexForBoolValue(given.get(), true);
  Ref<VxRidList> stored = ownList(*flag, "1");
  EXPECT_NE(stored, given);
  EXPECT_TRUE(stored->isDirty());
  EXPECT_EQ(flag->count(), 2u);
  // Unlike setIndexForValue with null, this empties the list for true and keeps it, as the last
  // check shows.
  flag->setIndexForBoolValue(nullptr, true);
  EXPECT_EQ(flag->count(), 0u);
  ASSERT_TRUE(flag->indexForBoolValue(true));
}

TEST(RidIndex, DescriptionNamesTheIndexAndEveryList) {
  LoadedIndex f;
  f.name->addToIndexForIdForValue(3, Value("a"));
  std::string text = f.name->description();
  // rfind with start position 0 tests for a prefix. What stands between the angle brackets is not
  // compared.
  EXPECT_EQ(text.rfind("VxRidIndex<", 0), 0u) << text;
  EXPECT_NE(text.find(">: Index for name (returning modelId) in table Note_RidIndexes\nIndex Key: a with contents: "),
            std::string::npos)
      << text;
}

// ----- storage ----------------------------------------------------------------------------

TEST(RidIndexStorage, LoadingReadsEveryDecodableRowOfTheIndex) {
  TempDir dir;
  NoteTable t(dir.file("notes.db"));
  t.insertStored("name", Value("a"), Ids{1, 2});
  t.insertStored("name", Value(kRidIndexNullValue), Ids{3});
  t.insertStored("name", Value("noBlob"), Value::null());
  t.insertStored("name", Value("damaged"), Value::data(platform::Bytes{2, 0, 0}));  // another version
  t.insertStored("rank", Value::null(), Ids{9});                                    // a NULL value column: the null key
  // Opening the database loads the indexes of all three columns. Rows without a blob or with an
  // unreadable one are passed over and do not spoil the rest.
  t.entity->didOpenDatabase();
  EXPECT_EQ(memoryOf(*t.index("name")), (Lists{{"a", {1, 2}}, {kRidIndexNullValue, {3}}}));
  EXPECT_EQ(memoryOf(*t.index("rank")), (Lists{{kRidIndexNullValue, {9}}}));
  EXPECT_TRUE(t.index("flag")->isEmpty());
  // Loaded lists match their stored rows, so they start clean and the next save has nothing to
  // write for them.
  EXPECT_FALSE(ownList(*t.index("name"), "a")->isDirty());

  t.index("name")->addToIndexForIdForValue(5, Value("a"));  // a reload discards unsaved changes
  t.index("name")->loadIndex();
  EXPECT_EQ(idsOf(t.index("name")->indexForValue(Value("a")).get()), (Ids{1, 2}));
}

TEST(RidIndexStorage, ADatabaseWithoutTheIndexTableLoadsEmptyIndexes) {
  TempDir dir;
  {
    // Built by hand and closed again, so that the file holds the Note table and no index table
    // when it is reopened read-only.
    auto db = storetest::openConnection(dir.file("old.db"));
    ASSERT_TRUE(
        db->update("create table Note (modelId integer primary key, name varchar, rank integer, flag integer)"));
    ASSERT_TRUE(db->update("insert into Note values (1, 'a', 2, 1)"));
    db->close();
  }
  NoteTable t(dir.file("old.db"), /*readOnly=*/true);
  t.entity->didOpenDatabase();
  for (const char* name : {"name", "rank", "flag"}) {
    // The missing table must still give a dictionary: loaded and empty, not the null of an index
    // never loaded.
    ASSERT_TRUE(t.index(name)->indexesByValue()) << name;
    EXPECT_TRUE(t.index(name)->isEmpty()) << name;
  }
  // Read-only: saving writes nothing, marks stored lists clean and drops empty ones.
  Ref<VxRidIndex> name = t.index("name");
  name->addToIndexForIdForValue(1, Value("a"));
  name->setIndexForValue(makeRef<VxRidList>(), Value("gone"));
  t.save();
  EXPECT_FALSE(ownList(*name, "a")->isDirty());
  EXPECT_FALSE(name->indexForValue(Value("gone")));
  t.entity->repairRidIndexes();  // the table is there, its index table is not
  EXPECT_EQ(memoryOf(*name), (Lists{{"a", {1}}}));
  // Neither the save nor the repair created the index table.
  EXPECT_EQ(storetest::schemaNames(t.db.get(), "table"), std::vector<std::string>{"Note"});
}

TEST(RidIndexStorage, SavedIndexesReloadAsAFreshScanOfTheTable) {
  TempDir dir;
  const std::string path = dir.file("notes.db");
  {
    NoteTable t(path);
    t.entity->didOpenDatabase();
    const std::vector<std::tuple<uint64_t, Value, Value, bool>> rows = {
        {1, Value("a"), Value(5), true},
        {2, Value("5"), Value(5), false},
        {3, Value(), Value(), true},
        {uint64_t{3000000000}, Value("a"), Value(7), false}};
    for (const auto& [id, name, rank, flag] : rows) {
      t.insertRow(id, name, rank, Value(flag));
      // The row goes in through plain SQL, which tells the indexes nothing, so each is given a
      // model with the same values.
      auto note = makeRef<Note>(id, name, rank, flag);
      for (const char* index : {"name", "rank", "flag"}) t.index(index)->addToIndex(note.get());
    }
    t.save();
    // scan works out the lists from the table's rows, independently of the index, and so serves as
    // the expected result.
    EXPECT_EQ(t.stored("name"), t.scan("name"));
    EXPECT_EQ(t.stored("name").count(kRidIndexNullValue), 1u);  // the nil row's value column
    t.db->close();
  }
  // A new table object on the same file: its indexes can know only what the first one stored.
  NoteTable t(path);
  t.entity->didOpenDatabase();
  for (const char* column : {"name", "rank", "flag"}) EXPECT_EQ(memoryOf(*t.index(column)), t.scan(column)) << column;
  EXPECT_EQ(memoryOf(*t.index("rank")), (Lists{{"5", {1, 2}}, {"7", {3000000000}}, {kRidIndexNullValue, {3}}}));
}

// Records persisted, changed and deleted through their own operations keep the indexes
// current; what is saved reloads as a fresh scan of the table.
TEST(RidIndexStorage, ModelWritesKeepTheIndexesOfTheirTable) {
  TempDir dir;
  const std::string path = dir.file("notes.db");
  // Shared by both openings of the file, so it is declared outside the block.
  auto database = makeRef<VxDatabase>(dir.path());
  {
    NoteTable t(path, false, false, JVMB_QUILLA::VxModelId, database.get());
    t.entity->didOpenDatabase();
    auto a = t.newNote(1, Value("a"), Value(5), true);
    auto b = t.newNote(2, Value("b"), Value(5), false);
    auto c = t.newNote(3, Value(), Value(7), true);
    for (const auto& n : {a, b, c}) n->persist();
    EXPECT_EQ(memoryOf(*t.index("name")), (Lists{{"a", {1}}, {"b", {2}}, {kRidIndexNullValue, {3}}}));
    // From {a: 1, b: 2, null: 3} the first write gives {a: 1 and 2, null: 3}, the second {a: 2,
    // null: 1 and 3}, and the delete takes 3 out of the null list and its flag out of "1".
    b->setName(Value("a"));
    a->setName(Value());
    c->deleteModel();
    EXPECT_EQ(memoryOf(*t.index("name")), (Lists{{"a", {2}}, {kRidIndexNullValue, {1}}}));
    EXPECT_EQ(memoryOf(*t.index("flag")), (Lists{{"0", {2}}, {"1", {1}}}));
    t.save();
    t.db->close();
  }
  NoteTable t(path, false, false, JVMB_QUILLA::VxModelId, database.get());
  t.entity->didOpenDatabase();
  for (const char* column : {"name", "rank", "flag"}) EXPECT_EQ(memoryOf(*t.index(column)), t.scan(column)) << column;
}

TEST(RidIndexStorage, SavingWritesOnlyDirtyListsAndForgetsEmptiedValues) {
  TempDir dir;
  NoteTable t(dir.file("notes.db"));
  Ref<VxRidIndex> name = t.index("name");
  name->loadIndex();
  name->addToIndexForIdForValue(1, Value("a"));
  name->addToIndexForIdForValue(2, Value("b"));
  t.save();
  ASSERT_EQ(t.stored("name"), (Lists{{"a", {1}}, {"b", {2}}}));

  // Started after the first save, so the trace holds only what the later calls send.
  StatementTrace trace(t.db.get());
  name->saveIndex();  // nothing dirty: nothing written
  t.indexes->waitForOutstandingWrites();
  EXPECT_TRUE(trace.statements().empty());

  name->removeRidFromIndex(2);  // the last id of "b"
  t.save();
  // The emptied list is not stored as an empty row: its row is deleted, and the key leaves memory
  // too.
  EXPECT_EQ(t.stored("name"), (Lists{{"a", {1}}}));
  EXPECT_FALSE(name->indexForValue(Value("b")));
  trace.clear();
  // The removal of "b" must not be sent a second time.
  name->saveIndex();
  t.indexes->waitForOutstandingWrites();
  EXPECT_TRUE(trace.statements().empty());

  // A forced save rewrites every list, changed or not.
  name->forceSaveIndex();
  t.indexes->waitForOutstandingWrites();
  std::vector<std::string> writes;
  for (const auto& s : trace.statements())
    if (s.rfind("insert or replace into Note_RidIndexes", 0) == 0) writes.push_back(s);
  // "a" is clean and the one list left, so the single write is due to the force alone.
  EXPECT_EQ(writes.size(), 1u);

  // Removes the key from memory and the stored row in one call, without a save.
  name->dropIndexForValue(Value("a"));
  t.indexes->waitForOutstandingWrites();
  EXPECT_TRUE(name->isEmpty());
  EXPECT_EQ(t.stored("name"), Lists{});
}

// ----- concurrency ------------------------------------------------------------------------

// A writer moves ids between lists while readers combine what the index hands them: a
// dictionary of copies holds each id in exactly one list, and no reader ever walks a list
// that is being changed.
TEST(RidIndexConcurrency, ReadersOfSnapshotsSeeEachIdInExactlyOneList) {
  LoadedIndex f;
  constexpr uint64_t kIds = 200;
  const std::vector<std::string> keys = {"a", "b", "c", "d"};
  // The remainder by four puts 50 ids in each list.
  for (uint64_t id = 1; id <= kIds; ++id) f.name->addToIndexForIdForValue(id * 1000, Value(keys[id % 4]));

  std::atomic<bool> writerDone{false};
  std::atomic<int> badSnapshots{0};
  // The writer and three readers wait for each other, so that the reads overlap with the changes.
  std::latch start(4);
  std::thread writer([&] {
    start.arrive_and_wait();
    for (int round = 0; round < 4000; ++round) {
      // Walks through the ids 20 times. The key changes after seven rounds, and seven does not
      // divide 200, so an id can get another key on a later pass.
      uint64_t id = (round % kIds + 1) * 1000;
      f.name->updateIndexForIdForValue(id, Value(keys[(round / 7) % 4]));
    }
    writerDone = true;
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    // r is captured by value: the loop variable changes and ends while the thread still runs.
    readers.emplace_back([&, r] {
      start.arrive_and_wait();
      // The check comes last so that a reader takes a snapshot even if the writer has already
      // finished.
      do {
        if (r == 0) {
          uint64_t total = 0;
          Ids all;
          for (const auto& [key, list] : f.name->indexesByValue()->plainDictionary()) {
            total += list->count();
            all.merge(idsOf(list.get()));
          }
          // total counts an id once per list, all holds it once. An id caught in two lists would
          // give 201 against 200, one caught between lists 199, so both numbers must be 200.
          if (total != kIds || all.size() != kIds) ++badSnapshots;
        } else {
          // The union of per-value snapshots: a reader's own lists, combined in place.
          auto combined = makeRef<VxRidList>();
          for (const auto& key : keys)
            if (Ref<VxRidList> list = f.name->indexForValue(Value(key))) combined->orRids(list.get());
          // The four lists are fetched at different moments, so an id may be missed or met twice
          // while it moves. The union can therefore only be held to an upper limit.
          if (combined->count() > kIds) ++badSnapshots;
        }
      } while (!writerDone);
    });
  }
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(badSnapshots.load(), 0);
  uint64_t total = 0;
  for (const auto& [key, ids] : memoryOf(*f.name)) total += ids.size();
  EXPECT_EQ(total, kIds);
}

// Saves race with changes that empty and refill one value ("hot" holds one id, then none,
// over and over): after a last save the stored rows are exactly what memory holds (no id
// lost between the emptiness test and the removal of the key, no stale row left behind).
TEST(RidIndexConcurrency, SavesRacingChangesLoseNoId) {
  for (bool background : {false, true}) {
    SCOPED_TRACE(background ? "writes queued on the worker" : "writes run at once");
    TempDir dir;
    NoteTable t(dir.file("notes.db"));
    t.db->setBackgroundWritingEnabled(background);
    Ref<VxRidIndex> name = t.index("name");
    name->loadIndex();
    std::atomic<bool> writerDone{false};
    std::latch start(2);
    std::thread writer([&] {
      start.arrive_and_wait();
      for (uint64_t id = 1; id <= 2000; ++id) {
        name->addToIndexForIdForValue(id, Value("hot"));
        // Each id passes through "hot" and on to "cold", leaving "hot" empty for a moment in which
        // a save may drop its key. The last id, 2000, stays.
        if (id < 2000) name->updateIndexForIdForValue(id, Value("cold"));
      }
      writerDone = true;
    });
    std::thread saver([&] {
      start.arrive_and_wait();
      // Saves at least once, even if the writer is done before the first check.
      do name->saveIndex();
      while (!writerDone);
    });
    writer.join();
    saver.join();
    // Both threads have ended, so this save stores whatever changed after the saver's last pass.
    t.save();
    Ids cold;
    for (uint64_t id = 1; id < 2000; ++id) cold.insert(id);
    const Lists expected = {{"cold", cold}, {"hot", {2000}}};
    EXPECT_EQ(memoryOf(*name), expected);
    // Compared with the same lists as memory: a missing id would mean a change marked clean too
    // early, an extra one a row that was not replaced.
    EXPECT_EQ(t.stored("name"), expected);
  }
}

}  // namespace
