// Entity writes and model ids: the write path with and without a write queue, read-only
// connections, per-field writes and reads, the entity side of deletes, and the
// allocation, use and saving of model ids with the admin-data table.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sql/QueueTestSupport.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxSqlOperationQueue.h"
#include "store/EntityTestSupport.h"
#include "store/VxAdminDataEntity.h"
#include "store/VxDatabase.h"
#include "store/VxRidIndex.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidList.h"

namespace {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using storetest::note;
using storetest::NoteEntity;
using storetest::NoteTable;
using storetest::StatementTrace;
using storetest::TempDir;

// A database with an admin table and the Note table on one connection.
struct Library {
  // The directory is declared first, so it is destroyed last, after the entities and the
  // connection have dropped their references.
  TempDir dir;
  Ref<VxKDatabaseManager> db;
  Ref<VxDatabase> database;
  Ref<VxAdminDataEntity> admin;
  Ref<NoteEntity> notes;
  explicit Library(bool writeQueue = false) {
    db = storetest::openConnection(dir.file("library.db"));
    // Background writing is switched on before the entities are built, so with the flag set a
    // later entity write goes through the queue instead of running inside the call.
    if (writeQueue) db->setBackgroundWritingEnabled(true);
    database = makeRef<VxDatabase>(dir.file(""));
    // Both entities get the database as a raw pointer. The Ref above keeps it alive, and being
    // declared before them it is also released after them.
    admin = makeRef<VxAdminDataEntity>("AdminData", db, database.get());
    notes = makeRef<NoteEntity>(db, database.get());
    EXPECT_TRUE(admin->createTableIfMissing());
    EXPECT_TRUE(notes->createTableIfMissing());
  }
  ~Library() {
    // Models leave the cache while the connection is still open, which breaks the hold between
    // cache and models, as in NoteTable.
    notes->uncacheAllModels();
    db->close();
  }
  // Reads straight from the connection, not through the entity, so it does not wait for queued
  // writes. AReadWaitsForTheQueuedWrite uses this to see the old value. A query without a result
  // gives "".
  Value name(int64_t id) { return db->stringForQuery("select name from Note where modelId=?", id).value_or(""); }
};

TEST(EntityWrites, ReadOnlyConnectionRunsNothing) {
  TempDir dir;
  {
    // The file is copied to a directory that outlives this scope, and the scope ends the writable
    // connection before the copy is opened read-only.
    NoteTable made;  // the table exists, with one row
    made.insert(1, "one", "U1");
    std::filesystem::copy_file(made.dir.file("notes.db"), dir.file("ro.db"));
  }
  auto ro = storetest::openConnection(dir.file("ro.db"), true);
  ASSERT_TRUE(ro);
  // The hook is counted to show where deleteModels stops: on a read-only connection it must return
  // before willDeleteModel is called for a model.
  struct Counting : NoteEntity {
    using NoteEntity::NoteEntity;
    void willDeleteModel(VxModel*) override { ++willDelete; }
    int willDelete = 0;
  };
  auto e = makeRef<Counting>(ro, nullptr);
  // Tracing starts once the entity exists, so the count below covers just the calls made from here
  // on.
  StatementTrace trace(ro.get());
  e->executeUpdate("update Note set name=? where modelId=?", "two", 1);
  e->executeUpdateWithArgs(e->sqlForUpdateOfField("name"), Value::array({"two", 1}));
  e->writeValueToFieldForModelIdWithModDate(Value("two"), "name", Value(1), std::nullopt);
  // A refused write must not be counted as outstanding. If it were, nothing would ever count it
  // down, and the wait on the next line would have no end.
  EXPECT_FALSE(e->hasOutstandingWrites());
  e->waitForOutstandingWrites();
  VxModelArray models = {note(1)};
  e->deleteModels(VxModelCollection(models));
  EXPECT_EQ(e->willDelete, 0);
  EXPECT_EQ(NoteTable::countStarting(trace, "update"), 0u);
  // Reads still work on this connection, and the row keeps the name it was copied with, so none of
  // the three updates got through.
  EXPECT_EQ(e->stringValueForFieldForModelId("name", Value(1)), Value("one"));
  ro->close();
}

TEST(EntityWrites, WithoutAQueueWritesRunAtOnce) {
  NoteTable t;
  t.insert(1, "one", "U1");
  t.entity->executeUpdate("update Note set name=? where modelId=?", "uno", 1);
  // With no queue the statement has finished when executeUpdate returns, so the count is back to
  // zero and a direct read of the connection sees the new name without a wait.
  EXPECT_FALSE(t.entity->hasOutstandingWrites());
  EXPECT_EQ(t.db->stringForQuery("select name from Note where modelId=1"), "uno");
  // Nil statements count nothing.
  t.entity->executeUpdateWithArgs(VxKSqlSource(nullptr), Value::array());
  t.entity->executeMultiUpdateWithListOfArgs(nullptr, Value::array());
  EXPECT_FALSE(t.entity->hasOutstandingWrites());
  // One operation for a list of argument arrays; a failing statement still counts down.
  t.entity->executeMultiUpdateWithListOfArgs(
      makeRef<VxKPreparedSql>(t.db, "insert into Note (modelId, name) values (?,?)", false),
      Value::array({Value::array({2, "two"}), Value::array({3, "three"})}));
  t.entity->executeUpdate("insert into Nowhere values (?)", 1);
  EXPECT_FALSE(t.entity->hasOutstandingWrites());
  // Row 3 comes from the second argument array, so the list did not stop after the first one, and
  // the failed insert into a missing table did not disturb it.
  EXPECT_EQ(t.entity->stringValueForFieldForModelId("name", Value(3)), Value("three"));
  // Arguments follow the order of the field names and the id is passed apart from them: "deux"
  // goes to name and 22 to size, in row 2. The next call has a nil id and must change nothing, so
  // the reads below still find "deux" and 22.
  t.entity->updateWithDataForModelId(t.entity->sqlForUpdateOf({"name", "size"}), Value::array({"deux", 22}), Value(2));
  t.entity->updateWithDataForModelId(t.entity->sqlForUpdateOf({"name", "size"}), Value::array({"x", 0}), Value());
  EXPECT_EQ(t.entity->intValueForFieldForModelId("size", Value(2)), 22);
  EXPECT_EQ(t.entity->stringValueForFieldForModelId("name", Value(2)), Value("deux"));
}

TEST(EntityWrites, AReadWaitsForTheQueuedWrite) {
  Library lib(true);
  // This row goes in through the connection itself, so it is in the table before the worker is
  // blocked and does not count as an outstanding write of the entity.
  ASSERT_TRUE(lib.db->update("insert into Note (modelId, name) values (1, 'one')"));
  VxSqlOperationQueue* queue = lib.db->backgroundWriteQueue();
  ASSERT_TRUE(queue);
  // The block holds the queue's worker until open() is called, which makes the state between
  // queueing and running a write observable without timing.
  queuetest::WorkerBlock block(*queue);
  lib.notes->writeValueToFieldForModelIdWithModDate(Value("uno"), "name", Value(1), std::nullopt);
  EXPECT_TRUE(lib.notes->hasOutstandingWrites());
  EXPECT_EQ(lib.name(1), Value("one"));  // still queued behind the blocked worker
  block.open();
  // The entity's reader waits for outstanding writes before it queries, so it returns "uno" where
  // the direct read above returned "one". The block must be open by now, or this call would wait
  // on a worker that cannot move.
  EXPECT_EQ(lib.notes->stringValueForFieldForModelId("name", Value(1)), Value("uno"));
  EXPECT_FALSE(lib.notes->hasOutstandingWrites());
  // A thread holding the connection lock does not wait (the worker would need the lock).
  queuetest::WorkerBlock again(*queue);
  lib.notes->writeValueToFieldForModelIdWithModDate(Value("eins"), "name", Value(1), std::nullopt);
  lib.db->lockDatabase();
  lib.notes->waitForOutstandingWrites();
  // The wait returned with the write still outstanding. Had it waited, this thread would hold the
  // lock the worker needs while waiting for that same worker, a deadlock.
  EXPECT_TRUE(lib.notes->hasOutstandingWrites());
  // The lock is given back before the worker is let go, so the second wait is a real one and the
  // direct read after it finds "eins".
  lib.db->unlockDatabase();
  again.open();
  lib.notes->waitForOutstandingWrites();
  EXPECT_EQ(lib.name(1), Value("eins"));
}

TEST(EntityWrites, FieldWritesAndReads) {
  NoteTable t;
  t.insert(1, "one", "U1");
  t.entity->writeValueToFieldForModelIdWithModDate(Value(), "name", Value(1), std::nullopt);
  EXPECT_EQ(t.entity->stringValueForFieldForModelId("name", Value(1)), Value());
  // The engine is asked as well, because the reader returns nil both for a null column and for a
  // missing row. Only this query shows that row 1 is there and holds null.
  EXPECT_EQ(t.db->intForQuery("select name is null from Note where modelId=1"), 1);
  // Given a date, one call sets the field and the modification date together. The half second in
  // 1000.5 would expose a date cut to whole seconds.
  t.entity->writeValueToFieldForModelIdWithModDate(Value("b"), "name", Value(1), platform::Date(1000.5));
  EXPECT_EQ(t.entity->stringValueForFieldForModelId("name", Value(1)), Value("b"));
  EXPECT_EQ(t.entity->dateValueForFieldForModelId(VxModDate, Value(1)), Value(platform::Date(1000.5)));
  // Nothing for a nil id or while closing.
  t.entity->writeValueToFieldForModelIdWithModDate(Value("c"), "name", Value(), std::nullopt);
  // The closing flag is cleared again before the read, so the "b" found below shows that the write
  // was dropped and not put off until the entity reopened.
  t.entity->setEntityIsClosing(true);
  t.entity->writeValueToFieldForModelIdWithModDate(Value("c"), "name", Value(1), std::nullopt);
  t.entity->setEntityIsClosing(false);
  EXPECT_EQ(t.entity->stringValueForFieldForModelId("name", Value(1)), Value("b"));

  // Every reader, on a row and on a missing row; 64-bit integers come back whole.
  const int64_t big = (int64_t{1} << 40) + 3;
  // The value is 2^40 + 3, or 1099511627779. Cut to 32 bits it would come back as 3, so a
  // narrowing anywhere between write and read fails the next two checks.
  t.entity->writeValueToFieldForModelIdWithModDate(Value(big), "size", Value(1), std::nullopt);
  EXPECT_EQ(t.entity->intValueForFieldForModelId("size", Value(1)), big);
  EXPECT_EQ(t.entity->numberValueForFieldForModelId("size", Value(1)), Value(big));
  EXPECT_TRUE(t.entity->boolValueForFieldForModelId("size", Value(1)));
  // A blob goes into the name column, which is otherwise used for text, and must come back as the
  // same two bytes.
  t.entity->writeValueToFieldForModelIdWithModDate(Value::data(platform::Bytes{9, 8}), "name", Value(1), std::nullopt);
  EXPECT_EQ(t.entity->dataValueForFieldForModelId("name", Value(1)), Value::data(platform::Bytes{9, 8}));
  // Row 2 does not exist. The integer reader answers -1 and the boolean one false, while the
  // readers that return a Value answer nil. A caller cannot tell that -1 from a stored -1.
  EXPECT_EQ(t.entity->intValueForFieldForModelId("size", Value(2)), -1);
  EXPECT_FALSE(t.entity->boolValueForFieldForModelId("size", Value(2)));
  EXPECT_EQ(t.entity->stringValueForFieldForModelId("name", Value(2)), Value());
  EXPECT_EQ(t.entity->numberValueForFieldForModelId("size", Value(2)), Value());
  EXPECT_EQ(t.entity->dataValueForFieldForModelId("name", Value(2)), Value());
  EXPECT_EQ(t.entity->dateValueForFieldForModelId(VxModDate, Value(2)), Value());
}

TEST(EntityWrites, DeletingTheInMemorySide) {
  NoteTable t;
  auto a = note(1, "A");
  auto b = note(2, "B");
  t.entity->cacheModel(a);
  t.entity->cacheModel(b);
  // Id 5 is not cached and is passed over. Model 1 is marked deleted, loses its entity and leaves
  // the cache, while model 2 is untouched. No rows are inserted in this test, so just the cache is
  // at work.
  t.entity->deleteOfModelsWithIds(Value::array({1, 5}));
  EXPECT_TRUE(a->isDeleted());
  EXPECT_EQ(a->databaseEntity(), nullptr);
  EXPECT_EQ(t.entity->cachedModelForId(1), nullptr);
  EXPECT_FALSE(b->isDeleted());
  // An entity that creates no models leaves them.
  t.entity->setCanCreateModels(false);
  // The ids may come as a set as well as an array. Model 2 is still cached here, so it is the flag
  // alone that spares it.
  t.entity->deleteOfModelsWithIds(Value::set({2}));
  EXPECT_FALSE(b->isDeleted());
  t.entity->setCanCreateModels(true);
  t.entity->deleteOfModelObjectWithId(Value(2));
  EXPECT_TRUE(b->isDeleted());
  EXPECT_EQ(t.entity->cachedModelCount(), 0u);
}

TEST(EntityWrites, DeletesReachTheRowIdIndexesAndTheTable) {
  TempDir dir;
  auto db = storetest::openConnection(dir.file("indexed.db"));
  // Notes with a row-id index over "flag".
  struct Indexed : NoteEntity {
    Indexed(Ref<VxKDatabaseManager> c, Ref<VxRidIndexEntity> index)
        : NoteEntity(c, nullptr, storetest::NoteColumns::entityShape(), "Indexed") {
      // The index entity is set before the field with kRidIndex is added, so it is already there
      // when the option asks for an index.
      setRidIndexEntity(std::move(index));
      addFieldWithTypeOptions("flag", kBool, kRidIndex);
    }
    // Ids are recorded instead of counted, so the test can tell which of the deletes below reached
    // the hook.
    void willDeleteModel(VxModel* m) override { willDelete.push_back(m->modelId()); }
    std::vector<uint64_t> willDelete;
  };
  auto e = makeRef<Indexed>(db, makeRef<VxRidIndexEntity>("Indexed_RidIndexes", db, nullptr));
  ASSERT_TRUE(e->createTableIfMissing());
  Ref<VxRidIndex> index = e->ridIndexForFieldName("flag");
  ASSERT_TRUE(index);
  index->loadIndex();
  for (int64_t id = 1; id <= 4; ++id) {
    // This insert bypasses the entity, so the index learns nothing from it. The id is added by
    // hand to keep index and table in step, giving 1,2,3,4 under true.
    ASSERT_TRUE(db->update("insert into Indexed (modelId, uuid, name, flag) values (?, ?, 'n', 1)", id,
                           "U" + std::to_string(id)));
    index->addToIndexForIdForValue(static_cast<uint64_t>(id), Value(true));
  }
  // Loading through modelForId caches models 1 and 2. Ids 3 and 4 stay uncached, which the delete
  // of 3 below depends on.
  auto one = e->modelForId(Value(1));
  auto two = e->modelForId(Value(2));
  ASSERT_TRUE(one && two);
  // The in-memory side: a cached id and an uncached one both leave the index.
  e->deleteOfModelObjectWithId(Value(1));
  e->deleteOfModelObjectWithId(Value(3));
  EXPECT_TRUE(one->isDeleted());
  EXPECT_EQ(e->cachedModelForId(1), nullptr);
  Ref<VxRidList> flagged = index->indexForValue(Value(true));
  ASSERT_TRUE(flagged);
  EXPECT_EQ(flagged->asCommaSeparatedString(), "2,4");
  // The whole delete: the hook for each model, then the rows go.
  VxModelArray models = {two};
  e->deleteModels(VxModelCollection(models));
  // The list holds 2 alone: the in-memory deletes of 1 and 3 did not call the hook, which belongs
  // to the whole delete.
  EXPECT_EQ(e->willDelete, (std::vector<uint64_t>{2}));
  EXPECT_TRUE(two->isDeleted());
  e->waitForOutstandingWrites();
  EXPECT_EQ(db->intForQuery("select count(*) from Indexed where modelId=2"), 0);
  // Of the ids 2,4 left by the in-memory deletes, deleteModels took out 2 as well, so the index
  // follows both ways of deleting.
  EXPECT_EQ(index->indexForValue(Value(true))->asCommaSeparatedString(), "4");
  // No fixture owns this entity, so the test does by hand what NoteTable's destructor does:
  // uncache first, then close.
  e->uncacheAllModels();
  db->close();
}

// ----- Model ids -------------------------------------------------------------------------------

TEST(EntityModelIds, FirstAllocationTakesTheAdminRowOrTheTable) {
  struct Case {
    const char* name;
    std::vector<int64_t> rows;  // ids in the table
    uint64_t adminNext;         // 0: no admin row
    std::vector<uint64_t> expected;
  };
  const std::vector<Case> cases = {
      {"empty table, no admin row", {}, 0, {1, 2}},
      {"rows up to 41, no admin row", {3, 41}, 0, {42, 43}},
      {"the admin row wins over the table", {500}, 100, {100, 101}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new library, since the next id is remembered once it has been determined.
    Library lib;
    for (int64_t id : c.rows) ASSERT_TRUE(lib.db->update("insert into Note (modelId, name) values (?, 'x')", id));
    if (c.adminNext) lib.admin->setNextIdForEntity(c.adminNext, "Note");
    // Braced initializers are evaluated from left to right, so the two ids are stored in the order
    // they were allocated.
    std::vector<uint64_t> got = {lib.notes->nextModelId(), lib.notes->nextModelId()};
    EXPECT_EQ(got, c.expected);
  }
  // Ids used elsewhere push the next one up, never down.
  Library lib;
  lib.admin->setNextIdForEntity(100, "Note");
  EXPECT_EQ(lib.notes->nextModelId(), 100u);
  // Using 150 makes 151 the next id, and handing that out leaves 152. Id 50 lies below that and
  // changes nothing, so 152 follows.
  lib.notes->usedModelId(150);
  EXPECT_EQ(lib.notes->nextModelId(), 151u);
  lib.notes->usedModelId(50);
  EXPECT_EQ(lib.notes->nextModelId(), 152u);
  // A recompute does not lower it either.
  lib.notes->recomputeNextModelId();
  // This table has no rows, so a recompute that trusted the table alone would start over and hand
  // out ids already given away.
  EXPECT_EQ(lib.notes->nextModelId(), 153u);
}

TEST(EntityModelIds, ConcurrentFirstAllocationsHandOutEachIdOnce) {
  Library lib;
  // The highest row id is 7, so the first id handed out must be 8.
  ASSERT_TRUE(lib.db->update("insert into Note (modelId, name) values (7, 'x')"));
  constexpr int kThreads = 16;
  constexpr int kEach = 50;
  std::vector<std::vector<uint64_t>> got(kThreads);
  // The latch releases the threads together, so they compete for the first allocation, when the
  // next id has yet to be determined.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it. Each thread appends to
    // its own vector, and the outer vector has its full size already, so the results need no lock.
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      for (int k = 0; k < kEach; ++k) got[i].push_back(lib.notes->nextModelId());
    });
  }
  for (auto& th : threads) th.join();
  std::vector<uint64_t> all;
  for (const auto& g : got) all.insert(all.end(), g.begin(), g.end());
  std::sort(all.begin(), all.end());
  std::vector<uint64_t> expected(kThreads * kEach);
  // 16 threads with 50 ids each give 800 ids, 8 to 807. Equality with the sorted list rules out
  // both duplicates and gaps.
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = 8 + i;
  EXPECT_EQ(all, expected);
}

TEST(EntityModelIds, SavingWritesOnlyAChangedId) {
  Library lib;
  StatementTrace trace(lib.db.get());
  lib.notes->saveNextModelId();
  EXPECT_EQ(NoteTable::countStarting(trace, "insert or replace"), 0u);
  lib.notes->usedModelId(9);
  lib.notes->saveNextModelId();
  EXPECT_EQ(lib.admin->nextIdForEntity("Note"), 10u);
  // Clearing the trace leaves just the next save to be counted. The id is still 10, as saved, so
  // no statement may run.
  trace.clear();
  lib.notes->saveNextModelId();
  EXPECT_EQ(NoteTable::countStarting(trace, "insert or replace"), 0u);
  // Allocating 10 moves the next id to 11, so the save that follows has something to write again.
  EXPECT_EQ(lib.notes->nextModelId(), 10u);
  lib.notes->saveNextModelId();
  EXPECT_EQ(lib.admin->nextIdForEntity("Note"), 11u);
  // Without an admin-data entity nothing is written and nothing breaks.
  NoteTable bare;
  bare.entity->usedModelId(3);
  bare.entity->saveNextModelId();
  EXPECT_EQ(bare.entity->nextModelId(), 4u);
}

// The first allocation marks the database as not closed cleanly. That write runs at once
// here (no write queue), under the connection lock: the entity's spin lock must be free.
TEST(EntityModelIds, TheDirtyMarkIsWrittenOutsideTheSpinLock) {
  Library lib;
  // The trace callback is a plain C function pointer and cannot capture, so its state travels
  // through the context pointer.
  struct Watch {
    NoteEntity* entity;
    int writes = 0;
    bool heldDuringWrite = false;
  } watch{lib.notes.get()};
  // SQLite calls this on the thread that runs the statement, as the statement starts. With no
  // queue that is the allocating thread, so a spin lock held around the write would be seen as
  // held here.
  sqlite3_trace_v2(
      lib.db->db(), SQLITE_TRACE_STMT,
      [](unsigned, void* ctx, void*, void* x) {
        auto* w = static_cast<Watch*>(ctx);
        if (std::string(static_cast<const char*>(x)).rfind("insert or replace", 0) == 0) {
          ++w->writes;
          w->heldDuringWrite |= w->entity->spinLockHeld();
        }
        return 0;
      },
      &watch);
  lib.notes->usedModelId(4);  // skip the first determination: straight to the allocation
  EXPECT_EQ(lib.notes->nextModelId(), 5u);
  EXPECT_EQ(lib.notes->nextModelId(), 6u);
  // Tracing must end before the watch goes out of scope. The library was declared earlier and is
  // destroyed later, so statements run while it closes would otherwise reach a dead object.
  sqlite3_trace_v2(lib.db->db(), 0, nullptr, nullptr);
  EXPECT_EQ(watch.writes, 1);  // the first allocation only
  EXPECT_FALSE(watch.heldDuringWrite);
  EXPECT_FALSE(lib.admin->closedCleanly());
  // The property must exist too, which shows that the mark was really stored and that false is not
  // just the answer for a missing entry.
  EXPECT_TRUE(lib.admin->propertyExistsForAreaPropertyName("", "closedClean"));
}

}  // namespace
