// Model loading: rows to cached models with the limit, the id-result loader, the lookups
// by id, uuid, id list (with its chunked path) and uuid collection, and their failures.
#include <gtest/gtest.h>

#include <set>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "sql/VxKCanceler.h"
#include "store/EntityTestSupport.h"
#include "store/VxRidList.h"

namespace {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using storetest::note;
using storetest::Note;
using storetest::NoteTable;
using storetest::StatementTrace;

std::set<uint64_t> idsOf(const std::optional<VxModelSet>& models) {
  std::set<uint64_t> ids;
  if (models)
    for (const auto& m : *models) ids.insert(m->modelId());
  return ids;
}

Ref<VxRidList> listOf(std::initializer_list<uint64_t> ids) {
  auto l = makeRef<VxRidList>();
  for (uint64_t id : ids) l->setRid(id);
  return l;
}

// A table with notes 1..n named "n<id>", uuid "U<id>".
struct Notes : NoteTable {
  explicit Notes(int n = 5) {
    for (int i = 1; i <= n; ++i) insert(i, "n" + std::to_string(i), "U" + std::to_string(i));
  }
  size_t selects(const StatementTrace& t) const { return countStarting(t, "select"); }
};

TEST(EntityLoading, LoadersReuseCachedObjectsAndStopAtTheLimit) {
  Notes t;
  auto cached = note(2, "U2");
  t.entity->cacheModel(cached);
  // Rows 1, 1, 2, 3: two rows of one id are one model.
  const char* rows =
      "select modelId, uuid, name from Note where modelId=1 union all select modelId, uuid, name from Note "
      "where modelId=1 union all select modelId, uuid, name from Note where modelId in (2,3)";
  struct Case {
    uint64_t limit;
    std::set<uint64_t> ids;
    bool rowsLeft;
  };
  for (const Case& c :
       std::vector<Case>{{0, {1, 2, 3}, false}, {1, {1}, true}, {2, {1, 2}, true}, {3, {1, 2, 3}, false}}) {
    SCOPED_TRACE(c.limit);
    auto rs = t.db->query(rows);
    auto models = t.entity->loadModelsFromResultSetLimit(rs.get(), c.limit);
    EXPECT_EQ(idsOf(models), c.ids);
    EXPECT_EQ(rs->next(), c.rowsLeft);  // the loader leaves the set open
    rs->close();
    if (c.ids.count(2)) {
      EXPECT_EQ(models->count(cached), 1u);
    }
  }
  EXPECT_EQ(t.entity->rowsBuilt.load(), 2);  // 1 and 3, once each: later rows found them cached
  EXPECT_EQ(t.entity->cachedModelCount(), 3u);

  // The array keeps row order and repeats; its limit counts entries.
  auto rs = t.db->query(rows);
  auto array = t.entity->loadArrayOfModelsFromResultSetLimit(rs.get(), 3);
  rs->close();
  ASSERT_TRUE(array);
  ASSERT_EQ(array->size(), 3u);
  EXPECT_EQ((*array)[0], (*array)[1]);
  EXPECT_EQ((*array)[2], cached);
}

TEST(EntityLoading, RepeatedIdsOutOfOrderAreOneCachedModel) {
  // Rows 3, 1, 3 with nothing cached: the whole-set loaders enter new models in runs of
  // ascending ids; the repeat must still come back as the first row's object, unbuilt.
  Notes t;
  const char* rows =
      "select modelId, uuid, name from Note where modelId=3 union all select modelId, uuid, name from Note "
      "where modelId=1 union all select modelId, uuid, name from Note where modelId=3";
  auto rs = t.db->query(rows);
  auto array = t.entity->loadArrayOfModelsFromResultSetLimit(rs.get(), 0);
  rs->close();
  ASSERT_TRUE(array);
  ASSERT_EQ(array->size(), 3u);
  EXPECT_EQ((*array)[0], (*array)[2]);
  EXPECT_EQ(t.entity->cachedModelForId(3), (*array)[0]);
  EXPECT_EQ(t.entity->cachedModelForUuid("U3"), (*array)[0]);
  EXPECT_EQ(t.entity->rowsBuilt.load(), 2);
  EXPECT_EQ(t.entity->cachedModelCount(), 2u);
  {
    platform::ReaderLock g(t.entity->cachedModelsLock());
    EXPECT_EQ(t.entity->cachedModels().size(), 2u);
  }
  rs = t.db->query(rows);
  auto set = t.entity->loadModelsFromResultSetLimit(rs.get(), 0);
  rs->close();
  EXPECT_EQ(idsOf(set), (std::set<uint64_t>{1, 3}));
  EXPECT_EQ(set->count((*array)[0]), 1u);  // the cached objects again
}

TEST(EntityLoading, SkippedRowsAndRowsWithoutId) {
  Notes t(0);
  t.insert(1, "skip", "U1");
  t.insert(2, "skip", "U2");
  auto rs = t.db->query("select modelId, uuid, name from Note");
  EXPECT_FALSE(t.entity->loadModelsFromResultSetLimit(rs.get(), 0));
  rs->close();
  rs = t.db->query("select modelId, uuid, name from Note");
  EXPECT_FALSE(t.entity->loadArrayOfModelsFromResultSetLimit(rs.get(), 0));
  rs->close();
  EXPECT_EQ(t.entity->cachedModelCount(), 0u);
  // A NULL id is not looked up: the row loader builds the model even with id 0 cached.
  auto zero = note(0);
  t.entity->cacheModel(zero);
  rs = t.db->query("select NULL, 'U9', 'nine'");
  auto models = t.entity->loadModelsFromResultSetLimit(rs.get(), 0);
  rs->close();
  ASSERT_TRUE(models);
  EXPECT_EQ(t.entity->rowsBuilt.load(), 1);
  EXPECT_EQ(models->count(zero), 0u);
}

TEST(EntityLoading, SingleLookupsAskTheCacheFirst) {
  Notes t;
  StatementTrace trace(t.db.get());
  EXPECT_EQ(t.entity->modelForId(Value()), nullptr);
  EXPECT_EQ(t.entity->modelForUuid(""), nullptr);
  EXPECT_EQ(t.selects(trace), 0u);

  auto three = t.entity->modelForId(Value(3));
  ASSERT_TRUE(three);
  EXPECT_EQ(platform::refCast<Note>(three)->name(), Value("n3"));
  EXPECT_EQ(t.entity->modelForId(Value(3)), three);
  EXPECT_EQ(t.entity->modelForUuid("U3"), three);
  EXPECT_EQ(t.selects(trace), 1u);
  auto four = t.entity->modelForUuid("U4");
  ASSERT_TRUE(four);
  EXPECT_EQ(four->modelId(), 4u);
  EXPECT_EQ(t.entity->modelForId(Value(4)), four);
  EXPECT_EQ(t.entity->modelForId(Value(99)), nullptr);
  EXPECT_EQ(t.entity->modelForUuid("nope"), nullptr);

  // Closing: loads by id are answered but not cached; uuid lookups run nothing.
  t.entity->setEntityIsClosing(true);
  trace.clear();
  auto five = t.entity->modelForId(Value(5));
  ASSERT_TRUE(five);
  auto again = t.entity->modelForId(Value(5));
  EXPECT_NE(again, five);
  EXPECT_EQ(t.selects(trace), 2u);
  trace.clear();
  EXPECT_EQ(t.entity->modelForUuid("U1"), nullptr);
  EXPECT_FALSE(t.entity->modelsForUuids(Value::array({"U1"})));
  auto idRows = t.db->query("select 1");
  EXPECT_TRUE(t.entity->loadModelsFromIdResultSetLimit(idRows.get(), 0).empty());
  idRows->close();
  EXPECT_EQ(t.selects(trace), 0u);  // not even the id rows were read
}

TEST(EntityLoading, IdListLookupsFetchOnlyTheMisses) {
  Notes t;
  StatementTrace trace(t.db.get());
  EXPECT_FALSE(t.entity->modelsForIdList(nullptr));
  EXPECT_FALSE(t.entity->modelsForIdList(makeRef<VxRidList>().get()));
  EXPECT_FALSE(t.entity->modelsForIds(Value::array()));
  EXPECT_FALSE(t.entity->modelsForIds(Value()));
  auto two = t.entity->modelForId(Value(2));
  trace.clear();

  auto all = t.entity->modelsForIdList(listOf({1, 2, 3, 42}).get());
  EXPECT_EQ(idsOf(all), (std::set<uint64_t>{1, 2, 3}));
  EXPECT_EQ(all->count(two), 1u);
  EXPECT_EQ(NoteTable::countStarting(trace, "select modelId,uuid,name from Note where rowId in (?,?,?)"), 1u);
  trace.clear();
  // Everything cached now: no SQL, the cached objects.
  auto again = t.entity->modelsForIds(Value::set({1, 2, 3}));
  EXPECT_EQ(idsOf(again), (std::set<uint64_t>{1, 2, 3}));
  EXPECT_EQ(t.selects(trace), 0u);
  // Nothing cached but misses without rows: nil.
  EXPECT_FALSE(t.entity->modelsForIds(Value::array({77, 78})));
  // A list in a value takes the list path.
  auto viaValue = t.entity->modelsForIds(Value(listOf({4, 5})));
  EXPECT_EQ(idsOf(viaValue), (std::set<uint64_t>{4, 5}));
}

TEST(EntityLoading, ManyMissesAreLoadedInChunksOfTheWholeList) {
  for (uint64_t limit : {3, 2}) {  // 2 misses: below the limit, then at it
    SCOPED_TRACE(limit);
    NoteTable t;
    for (int64_t id : {1, 3000, 7000}) t.insert(id, "x", "U" + std::to_string(id));
    t.entity->setIdListChunkLimit(limit);
    auto first = t.entity->modelForId(Value(1));
    StatementTrace trace(t.db.get());
    auto ids = listOf({1, 3000, 7000});
    auto models = t.entity->modelsForIdList(ids.get());
    EXPECT_EQ(idsOf(models), (std::set<uint64_t>{1, 3000, 7000}));
    EXPECT_EQ(models->count(first), 1u);  // a cached row gives its cached object again
    EXPECT_EQ(models->size(), 3u);
    size_t chunkQueries = NoteTable::countStarting(trace, "select modelId,uuid,name from Note where rowId in");
    if (limit == 3) {
      EXPECT_EQ(chunkQueries, 1u);
      EXPECT_EQ(NoteTable::countStarting(trace, "select modelId,uuid,name from Note where rowId in (?,?)"), 1u);
    } else {
      EXPECT_GE(chunkQueries, 3u);  // one per block of ids: 1, 3000 and 7000 lie in three
    }
  }
}

TEST(EntityLoading, UuidCollectionsAndIdResults) {
  Notes t;
  auto one = t.entity->modelForId(Value(1));
  StatementTrace trace(t.db.get());
  EXPECT_FALSE(t.entity->modelsForUuids(Value::array()));
  auto byUuid = t.entity->modelsForUuids(Value::array({"U1", "U2", "none"}));
  EXPECT_EQ(idsOf(byUuid), (std::set<uint64_t>{1, 2}));
  EXPECT_EQ(byUuid->count(one), 1u);
  EXPECT_EQ(t.selects(trace), 1u);  // asked even though U1 was cached
  EXPECT_FALSE(t.entity->modelsForUuids(Value::set({"none"})));

  // Ids from another query: cached ones directly, the rest in one lookup after the rows.
  auto rs = t.db->query("select modelId from Note where modelId in (1,2,3,4) order by modelId");
  auto models = t.entity->loadModelsFromIdResultSetLimit(rs.get(), 0);
  rs->close();
  EXPECT_EQ(idsOf(models), (std::set<uint64_t>{1, 2, 3, 4}));
  // The limit stops the reading once enough cached models were found...
  rs = t.db->query("select modelId from Note where modelId in (1,2,5) order by modelId");
  models = t.entity->loadModelsFromIdResultSetLimit(rs.get(), 2);
  EXPECT_TRUE(rs->next());
  rs->close();
  EXPECT_EQ(idsOf(models), (std::set<uint64_t>{1, 2}));
  // ...but does not cut the lookup of the misses.
  NoteTable fresh;  // nothing cached
  for (int id = 3; id <= 5; ++id) fresh.insert(id, "f", "F" + std::to_string(id));
  rs = fresh.db->query("select modelId from Note order by modelId");
  models = fresh.entity->loadModelsFromIdResultSetLimit(rs.get(), 1);
  rs->close();
  EXPECT_EQ(idsOf(models), (std::set<uint64_t>{3, 4, 5}));
}

TEST(EntityLoading, CanceledAndFailingQueriesGiveWhatWasLoaded) {
  Notes t;
  auto canceler = makeRef<VxKCanceler>();
  canceler->setCanceled(true);
  EXPECT_FALSE(t.entity->modelsForIdListWithCanceler(listOf({1, 2}).get(), canceler.get()));
  EXPECT_FALSE(t.entity->modelsForUuidsWithCanceler(Value::array({"U1"}), canceler.get()));

  // A row loader that raises: the lookup answers nothing and lets go of the connection.
  struct Raising : storetest::NoteEntity {
    using NoteEntity::NoteEntity;
    Ref<VxModel> loadModelFromResultSet(VxKResultSet*) override {
      throw platform::Exception("TestException", "row loader failed");
    }
  };
  auto raising = makeRef<Raising>(t.db, nullptr);
  EXPECT_EQ(raising->modelForId(Value(1)), nullptr);
  EXPECT_FALSE(raising->modelsForIds(Value::array({1, 2})));
  EXPECT_FALSE(t.db->databaseLockHeldByCurrentThread());
  // A table that does not exist yields no rows.
  auto missing = makeRef<storetest::NoteEntity>(t.db, nullptr, storetest::NoteColumns::entityShape(), "Missing");
  EXPECT_EQ(missing->modelForId(Value(1)), nullptr);
  EXPECT_FALSE(missing->modelsForIdList(listOf({1}).get()));
}

TEST(EntityLoading, ColumnValuesByFieldType) {
  NoteTable t;
  auto rs = t.db->query("select 7, 2.5, 100.0, x'0102', 'text', NULL");
  ASSERT_TRUE(rs->next());
  struct Case {
    int32_t type;
    int64_t column;
    Value expected;
  };
  const std::vector<Case> cases = {
      {kIntegerPrimaryKey, 0, Value(7)},
      {kIntegerAsNumber, 0, Value(7)},
      {kInteger, 0, Value(7)},
      {kBool, 0, Value(7)},
      {kDecimal, 1, Value(2.5)},
      {kDecimalAsNumber, 1, Value(2.5)},
      {kTimestamp, 2, Value(platform::Date(100.0))},
      {kTimestampAsTimeInterval, 2, Value(platform::Date(100.0))},
      {kDataBlob, 3, Value::data(platform::Bytes{1, 2})},
      {kVarchar, 4, Value("text")},
      {kVarcharPrimaryKey, 4, Value("text")},
      {99, 4, Value("text")},
      {kInteger, 5, Value()},
      {kVarchar, 5, Value()},
      {kDataBlob, 5, Value()},
      {kTimestamp, 5, Value()},
      {kDecimal, 5, Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.column));
    Value v = VxEntity::objectFromResultSetForTypeForColumnIndex(rs.get(), c.type, c.column);
    EXPECT_EQ(v.kind(), c.expected.kind());
    EXPECT_EQ(v, c.expected);
  }
  rs->close();
}

}  // namespace
