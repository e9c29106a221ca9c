// The thumbnail-file state table: its rows, filters and row-id indexes, and the hand-off of
// loaded states to cached versions.
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

#include "library/LibraryTestSupport.h"
#include "library/entities/QZImageProxyStateEntity.h"
#include "library/model/QZImageProxyState.h"
#include "library/model/WZVersion.h"
#include "sql/VxKResultSet.h"
#include "store/VxModelFilter.h"
#include "store/VxRidIndex.h"
#include "store/VxRidIndexEntity.h"

namespace {

using namespace JVMB_QUILLA;
using namespace QZN;
using libraryfixture::DbFile;
using libraryfixture::Row;
using librarytest::LibraryFolder;
using librarytest::TestLibraryDatabase;
using platform::Ref;
using platform::Value;

// The version table as the hand-off sees it: a plain entity under the version class.
using VersionsStandIn = librarytest::StandInTable<WZVersion>;

// The two tables lie in separate files. The state table is the real class under test; the version
// table is needed because the hand-off looks up the entity registered for the version class.
std::vector<librarytest::TableClass> tables() {
  return {librarytest::tableClass<QZImageProxyStateEntity>("ImageProxies.tsdb", QZImageProxyStateTableName,
                                                           QZImageProxyState::staticClass()),
          librarytest::tableClass<VersionsStandIn>("Library.tsdb", "WZVersion", WZVersion::staticClass())};
}

// A state row of the columns given; the builder's defaults are replaced by NULL.
Row stateRow(const Row& given) {
  // These columns start as NULL so that a test sees a value just where it gave one.
  Row row{{"thumbnailsCurrent", Value()},
          {"thumbnailCacheIndex", Value()},
          {"thumbnailRendered", Value()},
          {"thumbnailRotation", Value()}};
  for (const auto& cell : given) {
    // A given cell takes the place of the NULL one instead of being added beside it, which would
    // name the column twice. For modelId 1 and thumbnailRendered 50, the rendered cell is
    // overwritten and modelId appended, making five cells.
    auto same = std::find_if(row.begin(), row.end(), [&](const auto& c) { return c.first == cell.first; });
    if (same != row.end())
      same->second = cell.second;
    else
      row.push_back(cell);
  }
  return row;
}

class ThumbnailStateTable : public ::testing::Test {
 protected:
  // A library of the library and image-proxy files whose state table holds `rows`.
  void write(const std::vector<Row>& rows, bool reorderedColumns = false) {
    libraryfixture::Options options;
    options.reorderedColumns = reorderedColumns;
    options.files = {DbFile::Library, DbFile::ImageProxies};
    libraryfixture::LibraryBuilder builder(options);
    for (const Row& row : rows) ASSERT_TRUE(builder.addRow(QZImageProxyStateTableName, stateRow(row)));
    ASSERT_TRUE(folder.write(builder));
  }
  // Read-only suits the tests that merely load; a test that persists a state has to pass false.
  Ref<TestLibraryDatabase> open(int64_t minor = 93, bool readOnly = true) {
    auto db = platform::makeRef<TestLibraryDatabase>(folder.path(), minor, tables());
    EXPECT_TRUE(db->openDatabaseWithOptions(readOnly ? kOpenReadOnly : 0));
    return db;
  }
  static Ref<QZImageProxyStateEntity> states(TestLibraryDatabase& db) {
    return db.entity<QZImageProxyStateEntity>(QZImageProxyStateTableName);
  }
  // A cached version of the stand-in entity.
  static Ref<WZVersion> cachedVersion(TestLibraryDatabase& db, uint64_t id, const std::string& uuid) {
    return librarytest::cachedRecord<WZVersion>(db, id, uuid);
  }

  LibraryFolder folder;
};

TEST_F(ThumbnailStateTable, RowsReachTheirFieldsAndTheSizeIsWidthByHeight) {
  for (bool reordered : {false, true}) {
    SCOPED_TRACE(reordered ? "columns stored in another order" : "columns in schema order");
    LibraryFolder here;
    // write() and open() work on the fixture's folder, so each round swaps in a fresh one and
    // swaps the old one back at the end. The database is declared after `here` and is thus
    // released before the used folder goes.
    std::swap(folder, here);
    write({{{"modelId", 1},
            {"versionUuid", "V1"},
            {"versionId", 11},
            {"thumbnailsCurrent", true},
            {"thumbnailCacheIndex", 7},
            {"thumbnailRendered", 50},
            {"thumbnailPath", "a/thumb.jpg"},
            {"thumbnailRotation", 90},
            {"thumbnailHeight", 120},
            {"thumbnailWidth", 160},
            {"thumbnailFilesize", 4096}},
           {{"modelId", 2}}},
          reordered);
    auto db = open();
    auto full = refCast<QZImageProxyState>(states(*db)->modelForId(Value(1)));
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->isPersisted());
    EXPECT_EQ(full->versionUuid(), Value("V1"));
    EXPECT_EQ(full->versionId(), Value(11));
    EXPECT_TRUE(full->thumbnailsCurrent());
    EXPECT_EQ(full->thumbnailCacheIndex(), 7);
    EXPECT_EQ(full->thumbnailRendered(), 50);
    EXPECT_EQ(full->thumbnailPath(), Value("a/thumb.jpg"));
    EXPECT_EQ(full->thumbnailRotation(), 90);
    // The row gives the height before the width, so 160 by 120 shows that the two are matched by
    // column and not by position.
    EXPECT_EQ(full->thumbnailSize().width, 160.0);
    EXPECT_EQ(full->thumbnailSize().height, 120.0);
    EXPECT_EQ(full->thumbnailWidth(), Value(160));
    EXPECT_EQ(full->thumbnailHeight(), Value(120));
    EXPECT_EQ(full->thumbnailFilesize(), Value(4096));

    auto empty = refCast<QZImageProxyState>(states(*db)->modelForId(Value(2)));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->versionUuid().isNil());
    EXPECT_TRUE(empty->versionId().isNil());
    EXPECT_FALSE(empty->thumbnailsCurrent());
    EXPECT_EQ(empty->thumbnailRendered(), 0);
    // The width of a row that stores none reads as 0, whereas the file size next to it stays nil.
    EXPECT_EQ(empty->thumbnailWidth(), Value(0));
    EXPECT_TRUE(empty->thumbnailFilesize().isNil());
    std::swap(folder, here);
  }
}

// The stored row-id lists hold version ids, which here are other states' model ids: the
// filters must answer the states whose rows match, never the states those ids name.
TEST_F(ThumbnailStateTable, TheFiltersAnswerTheMatchingStatesFromMemory) {
  // Model ids 1 to 4 go with version ids 3, 1, 2 and 9. Reading a version id as a model id would
  // thus give a wrong state: for thumbnailRendered=50 the matching version id is 3, which would
  // name state 3 instead of state 1.
  write(
      {{{"modelId", 1},
        {"versionUuid", "V3"},
        {"versionId", 3},
        {"thumbnailsCurrent", false},
        {"thumbnailRendered", 50}},
       {{"modelId", 2},
        {"versionUuid", "V1"},
        {"versionId", 1},
        {"thumbnailsCurrent", true},
        {"thumbnailRendered", 100}},
       {{"modelId", 3}, {"versionUuid", "V2"}, {"versionId", 2}, {"thumbnailsCurrent", true}, {"thumbnailRendered", 1}},
       {{"modelId", 4},
        {"versionUuid", "V9"},
        {"versionId", 9},
        {"thumbnailsCurrent", false},
        {"thumbnailRendered", 100}}});
  for (int64_t minor : {91, 93}) {
    SCOPED_TRACE(minor);
    auto db = open(minor);
    auto entity = states(*db);
    ASSERT_TRUE(entity->modelsWhere(""));  // the whole table, cached
    // Started after the whole table is cached, so any statement it records comes from the filters
    // below.
    storetest::StatementTrace trace(db->connection("ImageProxies.tsdb").get());
    struct Case {
      const char* where;
      std::set<uint64_t> ids;
    };
    // State 1 passes the first half (not current, 50 is not 100) and state 3 the second (rendered
    // is 1). State 4 is not current but has 100, and state 2 is current with 100, so both stay
    // out.
    for (const Case& c : {Case{"(thumbnailsCurrent=0 and thumbnailRendered<>100) or thumbnailRendered=1", {1, 3}},
                          Case{"thumbnailRendered=50", {1}}}) {
      SCOPED_TRACE(c.where);
      ASSERT_TRUE(entity->entityMemoryFilterForWhere(c.where));
      std::set<uint64_t> ids;
      // No answer becomes an empty set, so the comparison fails with a message instead of reading
      // an empty optional.
      for (const auto& m : entity->modelsWhere(c.where).value_or(VxModelSet())) ids.insert(m->modelId());
      EXPECT_EQ(ids, c.ids);
    }
    // No statement reached the connection, so the answers came from the cached states.
    EXPECT_TRUE(trace.statements().empty());
  }
}

TEST_F(ThumbnailStateTable, RowIdIndexesHoldVersionIdsAtEveryMinorVersion) {
  write({{{"modelId", 1}, {"versionId", 30}, {"thumbnailRendered", 50}}});
  for (int64_t minor : {89, 93}) {
    SCOPED_TRACE(minor);
    // Writable, since a state is persisted further down.
    auto db = open(minor, false);
    auto entity = states(*db);
    ASSERT_TRUE(entity->ridIndexEntity());
    EXPECT_EQ(entity->ridIndexEntity()->tableName(), QZImageProxyState_RidIndexesTableName);
    EXPECT_EQ(entity->ridIndexEntity()->returnsIdColumn(), "versionId");
    ASSERT_TRUE(entity->ridIndexForFieldName("thumbnailsCurrent"));
    Ref<VxRidIndex> rendered = entity->ridIndexForFieldName("thumbnailRendered");
    ASSERT_TRUE(rendered);
    // The stored list, loaded at open, and one more state persisted now.
    auto state = VxModel::createWithModelIdInDatabase<QZImageProxyState>(Value(), db.get());
    ASSERT_TRUE(state);
    // Larger than 2^32 (4294967296), so an id cut to 32 bits would not be found again.
    state->cacheVersionId(Value(uint64_t{7000000000}));
    state->cacheThumbnailRendered(50);
    state->persist();
    Ref<VxRidList> ids = rendered->indexForValue(Value(50));
    ASSERT_TRUE(ids);
    EXPECT_TRUE(ids->isSet(30));
    EXPECT_TRUE(ids->isSet(uint64_t{7000000000}));
    // 1 is the stored state's model id. Together with the new state's own id in the next check, it
    // shows that the list holds version ids and nothing from the modelId column.
    EXPECT_FALSE(ids->isSet(1));
    EXPECT_FALSE(ids->isSet(state->modelId()));
    // The next round opens the same file under another minor version, so this one is closed first.
    db->closeDatabase();
  }
}

TEST_F(ThumbnailStateTable, LoadedStatesGoToTheCachedVersionsOnly) {
  write({{{"modelId", 1}, {"versionUuid", "V1"}, {"thumbnailPath", "one"}},
         {{"modelId", 2}, {"versionUuid", "V2"}, {"thumbnailPath", "two"}}});
  auto db = open();
  // Version V1 is cached under id 41 and V2 is not, which gives the load one state with a receiver
  // and one without.
  Ref<WZVersion> v1 = cachedVersion(*db, 41, "V1");
  auto versions = db->entityForClass(WZVersion::staticClass());

  auto loaded = states(*db)->modelsWhere("");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->size(), 2u);                // both answered
  EXPECT_EQ(versions->cachedModelCount(), 1u);  // the other version is not loaded
  auto s1 = refCast<QZImageProxyState>(states(*db)->modelForId(Value(1)));
  EXPECT_EQ(v1->ipImageProxyState(), s1);
  // The row stored no versionId; the 41 came from the cached version during the hand-off. State 2
  // found no version and keeps its nil.
  EXPECT_EQ(s1->versionId(), Value(41));  // told its version's id
  auto s2 = refCast<QZImageProxyState>(states(*db)->modelForId(Value(2)));
  EXPECT_TRUE(s2->versionId().isNil());
}

TEST_F(ThumbnailStateTable, AVersionKeepsTheFirstStateAttached) {
  write({{{"modelId", 1}, {"versionUuid", "V1"}, {"thumbnailPath", "loaded"}}});
  auto db = open();
  Ref<WZVersion> v1 = cachedVersion(*db, 41, "V1");
  auto first = platform::makeRef<QZImageProxyState>();
  // Attached before the table is loaded, so the state from the file arrives second and must not
  // replace it.
  v1->setQZImageProxyState(first);
  ASSERT_TRUE(states(*db)->modelsWhere(""));
  EXPECT_EQ(v1->ipImageProxyState(), first);
}

TEST_F(ThumbnailStateTable, TheBatchLoaderFreesTheConnectionOnceAndTheCallersCloseDoesNothing) {
  write({{{"modelId", 1}, {"versionUuid", "V1"}}});
  auto db = open();
  librarytest::expectBatchLoaderFreesTheConnection(*states(*db), *db->connection("ImageProxies.tsdb"));
}

TEST_F(ThumbnailStateTable, TheHandOffRunsWhileAnotherThreadQueriesTheConnection) {
  std::vector<Row> rows;
  // No row gives a thumbnailPath, so the "is null" filter used below matches all 50 states.
  for (int i = 1; i <= 50; ++i) rows.push_back({{"modelId", i}, {"versionUuid", "V" + std::to_string(i)}});
  write(rows);
  auto db = open();
  std::vector<Ref<WZVersion>> cached;
  // The odd numbers give 25 cached versions, V1 as 101 up to V49 as 149. The even states find no
  // version, so both outcomes occur during the race.
  for (int i = 1; i <= 50; i += 2) cached.push_back(cachedVersion(*db, 100 + i, "V" + std::to_string(i)));
  auto entity = states(*db);
  Ref<VxKDatabaseManager> connection = db->connection("ImageProxies.tsdb");

  // Holds both threads until the other is ready, so that their loops overlap instead of running
  // one after the other.
  std::latch start(2);
  int64_t counted = -1;
  std::thread querying([&] {
    start.arrive_and_wait();
    for (int round = 0; round < 20; ++round) {
      auto rs = connection->query("select count(*) from QZImageProxyState");
      if (rs && rs->next()) counted = rs->longLongForColumnIndex(0);
      if (rs) rs->close();
    }
  });
  start.arrive_and_wait();
  for (int round = 0; round < 20; ++round) entity->modelsWhere("thumbnailPath is null");
  // The join must come before `counted` is read: it is a plain integer written by the other
  // thread, and the join orders that write before the read.
  querying.join();

  EXPECT_EQ(counted, 50);
  // Checks both directions of the link: the version has the state with its own uuid, and that
  // state knows the version's id, such as 101 for V1.
  for (const Ref<WZVersion>& version : cached) {
    Ref<QZImageProxyState> state = version->ipImageProxyState();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->versionUuid(), version->uuid());
    EXPECT_EQ(state->versionId(), version->modelIdAsNumber());
  }
}

}  // namespace
