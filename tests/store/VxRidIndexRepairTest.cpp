// Row-id index repair: rebuilding from the table after a drift (ids above 2^31 included),
// and leaving everything as it was when the walk over the table fails.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <tuple>
#include <vector>

#include "store/RidIndexTestSupport.h"

using namespace ridindextest;
using JVMB_QUILLA::kRidIndexNullValue;
using storetest::TempDir;

namespace {

const std::vector<const char*> kColumns = {"name", "rank", "flag"};

// Five rows, two of them with ids at and above 2^31 and 2^32.
void fillNotes(NoteTable& t) {
  const std::vector<std::tuple<uint64_t, Value, Value, Value>> rows = {
      {1, Value("a"), Value(5), Value(1)},
      {2, Value("b"), Value(5), Value(0)},
      {3, Value(), Value(), Value(1)},
      {uint64_t{2147483648}, Value("a"), Value(7), Value(0)},
      {uint64_t{5000000001}, Value("c"), Value(7), Value(1)}};
  for (const auto& [id, name, rank, flag] : rows) t.insertRow(id, name, rank, flag);
}

void expectIndexesMatchTheTable(NoteTable& t) {
  for (const char* column : kColumns) {
    EXPECT_EQ(memoryOf(*t.index(column)), t.scan(column)) << column;
    EXPECT_EQ(t.stored(column), t.scan(column)) << column;
  }
}

TEST(RidIndexRepair, RebuildsEmptyAndDriftedIndexesFromTheTable) {
  struct Case {
    const char* name;
    bool allowDuplicates;
    bool loaded;
    std::vector<std::tuple<std::string, std::string, Ids>> stored;  // index, value, ids
  };
  const std::vector<Case> cases = {
      {"empty indexes", false, true, {}},
      {"stale values, deleted rows, an unknown value",
       false,
       true,
       {{"name", "a", {1, 2, 99}}, {"name", "zzz", {4}}, {"rank", "5", {3}}, {"flag", "1", {2147483648, 2}}}},
      // Adding alone could never take 1 out of "b" where an id may stand in several lists.
      {"duplicates allowed", true, true, {{"name", "b", {1, 2}}, {"name", "a", {1}}}},
      // An index that was never loaded is filled, not wiped.
      {"never loaded", false, false, {{"name", "a", {1}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    NoteTable t(dir.file("notes.db"), false, c.allowDuplicates);
    fillNotes(t);
    for (const auto& [index, value, ids] : c.stored) t.insertStored(index, Value(value), ids);
    if (c.loaded) t.entity->didOpenDatabase();
    t.entity->repairRidIndexes();
    t.indexes->waitForOutstandingWrites();
    expectIndexesMatchTheTable(t);
    EXPECT_EQ(memoryOf(*t.index("name")),
              (Lists{{"a", {1, 2147483648}}, {"b", {2}}, {"c", {5000000001}}, {kRidIndexNullValue, {3}}}));
    for (const char* column : kColumns) {
      for (const std::string& key : t.index(column)->indexesByValue()->allKeys())
        EXPECT_FALSE(ownList(*t.index(column), key)->isDirty()) << key;
    }
  }
}

TEST(RidIndexRepair, AFailingSelectLeavesTheIndexesUntouched) {
  TempDir dir;
  NoteTable t(dir.file("notes.db"));
  // A table without one of the indexed columns: the select of the repair cannot run.
  ASSERT_TRUE(t.db->update("drop table Note"));
  ASSERT_TRUE(t.db->update("create table Note (modelId integer primary key, name varchar, flag integer)"));
  ASSERT_TRUE(t.db->update("insert into Note values (1, 'a', 1)"));
  t.insertStored("name", Value("old"), Ids{7, 8});
  t.insertStored("flag", Value("0"), Ids{7});
  t.entity->didOpenDatabase();
  const Lists memoryBefore = memoryOf(*t.index("name"));
  const Lists storedBefore = t.stored("name");

  t.entity->repairRidIndexes();
  t.indexes->waitForOutstandingWrites();
  EXPECT_EQ(memoryOf(*t.index("name")), memoryBefore);
  EXPECT_EQ(memoryOf(*t.index("flag")), (Lists{{"0", {7}}}));
  EXPECT_EQ(t.stored("name"), storedBefore);
  EXPECT_EQ(t.stored("flag"), (Lists{{"0", {7}}}));
}

// The engine's progress callback interrupts the walk after some rows.
int interruptAfter(void* budget) { return --*static_cast<int*>(budget) < 0 ? 1 : 0; }

TEST(RidIndexRepair, AWalkFailingPartWayLeavesTheIndexesUntouched) {
  TempDir dir;
  NoteTable t(dir.file("notes.db"));
  ASSERT_TRUE(t.db->update("begin"));
  for (uint64_t id = 1; id <= 3000; ++id) t.insertRow(id, Value(id % 2 ? "odd" : "even"), Value(0), Value(0));
  ASSERT_TRUE(t.db->update("commit"));
  t.insertStored("name", Value("odd"), Ids{1, 99});
  t.entity->didOpenDatabase();

  int budget = 2000;  // virtual-machine steps: well into the table, far from its end
  sqlite3_progress_handler(t.db->db(), 1, &interruptAfter, &budget);
  t.entity->repairRidIndexes();
  sqlite3_progress_handler(t.db->db(), 0, nullptr, nullptr);
  t.indexes->waitForOutstandingWrites();
  ASSERT_LT(budget, 0) << "the walk was not interrupted";

  EXPECT_EQ(memoryOf(*t.index("name")), (Lists{{"odd", {1, 99}}}));
  EXPECT_EQ(t.stored("name"), (Lists{{"odd", {1, 99}}}));
  EXPECT_TRUE(t.index("rank")->isEmpty());

  t.entity->repairRidIndexes();  // the same walk, not interrupted
  t.indexes->waitForOutstandingWrites();
  EXPECT_EQ(memoryOf(*t.index("name")), t.scan("name"));
  EXPECT_EQ(t.stored("name"), t.scan("name"));
}

TEST(RidIndexRepair, AnEntityWithoutIndexesRunsNoQuery) {
  TempDir dir;
  auto db = storetest::openConnection(dir.file("plain.db"));
  auto entity = makeRef<VxEntity>("Plain", db, nullptr);
  entity->addFieldWithType(JVMB_QUILLA::VxModelId, JVMB_QUILLA::kIntegerPrimaryKey);
  entity->createTableIfMissing();
  {
    storetest::StatementTrace trace(db.get());
    entity->repairRidIndexes();
    EXPECT_TRUE(trace.statements().empty());
  }
  db->close();
}

}  // namespace
