// The batch iterator: batches of whole blocks, columns as arrays or dictionaries,
// cancellation, empty walks, long runs of empty batches, reset and requery.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "sql/VxKCanceler.h"
#include "sql/VxKDatabaseManager.h"
#include "store/EntityTestSupport.h"
#include "store/StoreTestSupport.h"
#include "store/VxIterator.h"
#include "store/VxRidList.h"

namespace {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using storetest::TempDir;

// Runs `body` on a thread with a small stack and waits for it.
void runOnSmallStack(size_t bytes, void (*body)(void*), void* arg) {
  // A pthread start routine takes a single pointer, so body and arg travel together in this
  // struct. It lives in this frame, which is sound because the function waits for the thread
  // before it returns.
  struct Call {
    void (*body)(void*);
    void* arg;
  } call{body, arg};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  // The lambda captures nothing, so it converts to the plain function pointer that pthread_create
  // expects.
  auto start = [](void* p) -> void* {
    auto* c = static_cast<Call*>(p);
    c->body(c->arg);
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, start, &call), 0);
  // Joining ends the thread's use of call and arg, so the caller can read what body stored as soon
  // as this function returns.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

class Iterator : public ::testing::Test {
 protected:
  void SetUp() override {
    db = storetest::openConnection(dir.file("t.db"));
    ASSERT_TRUE(db);
    rows = makeRef<VxEntity>("T", db, nullptr);
    rows->addFieldWithType(VxModelId, kIntegerPrimaryKey);
    rows->addFieldWithType("name", kVarchar);
    rows->addFieldWithType("n", kInteger);
    // A lazily loaded field stays out of the default columns; a walk must name it to get it.
    rows->addFieldWithTypeOptions("note", kVarchar, kLazyLoad);
    // Walks over this entity answer column values, whereas the Note entity used by
    // IteratorOfModels answers model objects.
    rows->setCanCreateModels(false);
    ASSERT_TRUE(rows->createTableIfMissing());
  }
  void TearDown() override { db->close(); }

  // Rows with the given ids; n is the id modulo 7, name "r<id>".
  void insert(const std::vector<uint64_t>& ids) {
    // One transaction around the loop spares a commit per row, which matters for the tests that
    // insert thousands.
    ASSERT_TRUE(db->update("begin"));
    for (uint64_t id : ids) {
      // Tests choose their n=? arguments by the modulo: id 5 gets n 5, and id 8 would get n 1.
      ASSERT_TRUE(
          db->update("insert into T (modelId,name,n,note) values(?,?,?,?)", id, "r" + std::to_string(id), id % 7, "x"));
    }
    ASSERT_TRUE(db->update("commit"));
  }
  // Both ends are included: range(1, 3) gives 1, 2, 3. When from is greater than to, the result is
  // empty.
  static std::vector<uint64_t> range(uint64_t from, uint64_t to, uint64_t step = 1) {
    std::vector<uint64_t> ids;
    for (uint64_t id = from; id <= to; id += step) ids.push_back(id);
    return ids;
  }
  // Column 0 (the id) of each array the walk answers, in order.
  static std::vector<uint64_t> walk(VxIterator& it) {
    std::vector<uint64_t> ids;
    // The first empty answer ends the loop. The iterator's first column has to be modelId, so this
    // helper does not suit walks with other chosen columns or dictionaries.
    for (Value row = it.next(); row; row = it.next()) ids.push_back(row.at(0).unsignedLongLongValue());
    return ids;
  }
  // The number of ids bound to each batch fetch, from the statements the engine ran.
  static std::vector<size_t> batchSizes(const storetest::StatementTrace& trace) {
    std::vector<size_t> sizes;
    for (const std::string& sql : trace.statements()) {
      // Counting question marks gives the number of ids as long as a fetch binds nothing else.
      // Sizes come out in the order in which the statements ran.
      if (sql.find("rowId in (") != std::string::npos) sizes.push_back(std::count(sql.begin(), sql.end(), '?'));
    }
    return sizes;
  }

  TempDir dir;
  Ref<VxKDatabaseManager> db;
  Ref<VxEntity> rows;
};

TEST_F(Iterator, WalksTenThousandRowsInBatchesOfWholeBlocks) {
  insert(range(1, 10000));
  // Blocks of ids 0-1023, 1024-2047, ...: the first holds 1023 rows, the last 785.
  struct Case {
    uint64_t batchSize;
    std::vector<size_t> sizes;
  };
  // The sizes fit one rule: add whole blocks until the batch holds at least batchSize ids. For
  // 1025, the first block's 1023 ids are too few, so the second joins and makes 2047; later pairs
  // make 2048, and the rest is 1024 + 785 = 1809. Sizes 0 and 1 both give one block per batch.
  const std::vector<Case> cases = {
      {kDefaultModelIterBatchSize, {3071, 3072, 3072, 785}},
      {0, {1023, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 785}},
      {1, {1023, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 785}},
      {1025, {2047, 2048, 2048, 2048, 1809}},
      {100000, {10000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batchSize);
    auto it = VxIterator::createWithEntityWhere(rows.get(), "");
    ASSERT_TRUE(it);
    EXPECT_EQ(it->batchSize(), kDefaultModelIterBatchSize);
    it->setBatchSize(c.batchSize);
    // The count covers the whole result, whatever the batch size, and is known before the first
    // row is fetched.
    EXPECT_EQ(it->count(), 10000u);
    // Tracing starts after the iterator exists, so the trace covers the walk itself.
    storetest::StatementTrace trace(db->db());
    std::vector<uint64_t> ids = walk(*it);
    EXPECT_EQ(batchSizes(trace), c.sizes);
    // Sorting keeps the test independent of row order within a batch, yet a missing or repeated id
    // still shows.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, range(1, 10000));
    EXPECT_FALSE(it->next());  // exhausted stays exhausted
  }
}

TEST_F(Iterator, DefaultColumnsAreTheAutoLoadFields) {
  insert({5});
  // Id 5 has n = 5 % 7 = 5, so the one row matches.
  auto it = VxIterator::createWithEntityWhere(rows.get(), "n=?", 5);
  ASSERT_TRUE(it);
  EXPECT_EQ(it->returnColumns(), (std::vector<std::string>{"modelId", "name", "n"}));
  Value row = it->next();
  EXPECT_EQ(row, Value::array({5, "r5", 5}));
}

TEST_F(Iterator, ChosenColumnsAsArraysOrDictionaries) {
  insert({3, 4});
  // Here note is named explicitly, so it is answered although it is lazy. The values follow the
  // order of the names given.
  auto it =
      VxIterator::createWithEntityReturningWhereArgs(rows.get(), {"name", "note"}, "modelId=?", Value::array({4}));
  ASSERT_TRUE(it);
  EXPECT_EQ(it->next(), Value::array({"r4", "x"}));
  EXPECT_FALSE(it->next());
  // The form of the rows can change on an existing iterator; the reset then lets the same row be
  // answered again as a dictionary.
  it->setReturnDictionary(true);
  it->reset();
  EXPECT_EQ(it->next(), Value::dictionary({{"name", "r4"}, {"note", "x"}}));
}

TEST_F(Iterator, CanceledPartWayAnswersNil) {
  insert(range(1, 5000));
  auto canceler = makeRef<VxKCanceler>();
  auto it = VxIterator::createWithEntityCancelerWhere(rows.get(), canceler, "");
  ASSERT_TRUE(it);
  EXPECT_EQ(it->canceler(), canceler);
  // A hundred rows end well inside the first batch, which holds 3071 ids at the default size, so
  // the cancellation arrives with rows still waiting.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(it->next());
  canceler->setCanceled(true);
  EXPECT_FALSE(it->next());  // objects remain in the batch
  EXPECT_FALSE(it->next());
  EXPECT_EQ(it->count(), 5000u);
  // Cancelling pauses the walk without discarding it: once the canceler is taken away, next()
  // answers rows again.
  it->setCanceler(nullptr);
  EXPECT_TRUE(it->next());
}

TEST_F(Iterator, QueriesWithoutRows) {
  insert({1, 2});
  // Ids 1 and 2 have n 1 and 2, so nothing matches 6. An empty result still gives a usable
  // iterator, unlike the null entity below, which gives none.
  auto none = VxIterator::createWithEntityWhere(rows.get(), "n=?", 6);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->count(), 0u);
  EXPECT_FALSE(none->next());
  // No argument array: the id query does not run and the walk is empty.
  auto nilArgs = VxIterator::createWithEntityWhereArgs(rows.get(), "n=?", Value());
  ASSERT_TRUE(nilArgs);
  EXPECT_EQ(nilArgs->count(), 0u);
  EXPECT_FALSE(nilArgs->next());
  EXPECT_FALSE(VxIterator::createWithEntityWhere(nullptr, ""));
  EXPECT_FALSE(VxIterator::createWithEntityModelIds(nullptr, makeRef<VxRidList>()));
}

TEST_F(Iterator, LongRunsOfEmptyBatchesAreWalkedWithoutDeepCalls) {
  // One id per block, 5000 blocks; only the last id has a row. With a batch size of 1 each
  // block is a batch of its own, so 4999 empty batches come before the one row; the walk
  // runs on a stack of 512 KiB.
  auto ids = makeRef<VxRidList>();
  // Each block spans 1024 ids, so block * 1024 is the first id of its block and no two ids share
  // one.
  for (uint64_t block = 1; block <= 5000; ++block) ids->setRid(block * 1024);
  insert({5000 * 1024});
  auto it = VxIterator::createWithEntityModelIds(rows.get(), ids);
  ASSERT_TRUE(it);
  it->setBatchSize(1);
  EXPECT_EQ(it->modelIds(), ids);
  struct Walk {
    VxIterator* it;
    std::vector<uint64_t> found;
  } w{it.get(), {}};
  // Recursing once per empty batch would leave about 100 bytes of stack per level (524288 / 4999),
  // too little for real calls. Passing therefore needs a loop inside next().
  runOnSmallStack(
      512 << 10,
      [](void* p) {
        auto* w = static_cast<Walk*>(p);
        w->found = walk(*w->it);
      },
      &w);
  EXPECT_EQ(w.found, (std::vector<uint64_t>{5000 * 1024}));
}

TEST_F(Iterator, BatchesWhoseRowsWereDeletedAreSkipped) {
  insert(range(1, 5000));
  auto it = VxIterator::createWithEntityWhere(rows.get(), "");
  ASSERT_TRUE(it);
  it->setBatchSize(0);
  // The ids were already collected, so the iterator still holds the deleted ones. Ids 1024 to 3071
  // are exactly two blocks, and batch size 0 makes each a batch of its own, giving two empty
  // batches in mid-walk.
  ASSERT_TRUE(db->update("delete from T where modelId>=? and modelId<?", 1024, 3072));
  std::vector<uint64_t> ids = walk(*it);
  std::vector<uint64_t> expected = range(1, 1023);
  for (uint64_t id : range(3072, 5000)) expected.push_back(id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, expected);
}

TEST_F(Iterator, ResetWalksTheSameIdsAndRequeryTheCurrentOnes) {
  insert({1, 2, 3});
  auto it = VxIterator::createWithEntityWhere(rows.get(), "modelId>?", 1);
  ASSERT_TRUE(it);
  EXPECT_EQ(it->where(), "modelId>?");
  EXPECT_EQ(it->queryArgs(), Value::array({1}));
  std::vector<uint64_t> first = walk(*it);
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<uint64_t>{2, 3}));
  // Id 4 matches the condition but arrives after the id query ran, so reset() must not show it and
  // requery() must.
  insert({4});
  it->reset();
  std::vector<uint64_t> again = walk(*it);
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, first);
  it->requery();
  std::vector<uint64_t> now = walk(*it);
  std::sort(now.begin(), now.end());
  EXPECT_EQ(now, (std::vector<uint64_t>{2, 3, 4}));
}

TEST(IteratorOfModels, AnswersCachedModels) {
  storetest::NoteTable t;
  ASSERT_TRUE(t.db->update("begin"));
  for (int id = 1; id <= 3000; ++id) t.insert(id, "n" + std::to_string(id), "U" + std::to_string(id));
  ASSERT_TRUE(t.db->update("commit"));
  auto it = VxIterator::createWithEntityWhere(t.entity.get(), "modelId>?", 1000);
  ASSERT_TRUE(it);
  // An empty column list goes with a walk that answers models instead of column values.
  EXPECT_TRUE(it->returnColumns().empty());
  // The set drops duplicates and keeps ids sorted, so its size and two ends together prove that
  // 1001 to 3000 came out complete.
  std::set<uint64_t> ids;
  for (Value v = it->next(); v; v = it->next()) {
    auto note = v.objectAs<storetest::Note>();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->name(), Value("n" + std::to_string(note->modelId())));
    // The walk and the entity's cache must hand out the same note for an id.
    EXPECT_EQ(t.entity->cachedModelForId(note->modelId()), note);
    ids.insert(note->modelId());
  }
  EXPECT_EQ(ids.size(), 2000u);
  EXPECT_EQ(*ids.begin(), 1001u);
  EXPECT_EQ(*ids.rbegin(), 3000u);
  t.entity->uncacheAllModels();
}

TEST_F(Iterator, Description) {
  auto it = VxIterator::createWithEntityReturningWhereArgs(rows.get(), {"name"}, "n=?", Value::array({1}));
  ASSERT_TRUE(it);
  const std::string d = it->description();
  // Searching backwards from position 0 can match just at the start, so this is a prefix test.
  // What stands between the angle brackets is left open.
  EXPECT_EQ(d.rfind("VxIterator<", 0), 0u) << d;
  EXPECT_NE(d.find("> returning "), std::string::npos) << d;
  EXPECT_NE(d.find("name"), std::string::npos) << d;
  EXPECT_NE(d.find(": query: n=?"), std::string::npos) << d;
}

}  // namespace
