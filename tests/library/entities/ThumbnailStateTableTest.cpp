// The thumbnail-file state table: its rows, filters and row-id indexes, and the hand-off of
// loaded states to cached versions.
#include <gtest/gtest.h>

#include <latch>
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
using librarytest::LibraryFolder;
using librarytest::TestLibraryDatabase;
using platform::Ref;
using platform::Value;

// The version table as the hand-off sees it: a plain entity under the version class.
using VersionsStandIn = librarytest::StandInTable<WZVersion>;

std::vector<librarytest::TableClass> tables() {
  return {librarytest::tableClass<QZImageProxyStateEntity>("ImageProxies.tsdb", QZImageProxyStateTableName,
                                                           QZImageProxyState::staticClass()),
          librarytest::tableClass<VersionsStandIn>("Library.tsdb", "WZVersion", WZVersion::staticClass())};
}

class ThumbnailStateTable : public ::testing::Test {
 protected:
  // The two files, the state table holding `rows` (SQL values after "insert into ... values").
  void write(const std::vector<std::string>& rows) {
    ASSERT_TRUE(folder.exec("Library.tsdb", "create table WZVersion (modelId integer primary key, uuid varchar)"));
    std::string sql = librarytest::kThumbnailStateDdl;
    for (const std::string& row : rows) sql += "insert into QZImageProxyState values " + row + ";";
    ASSERT_TRUE(folder.exec("ImageProxies.tsdb", sql));
  }
  Ref<TestLibraryDatabase> open(int64_t minor = 93) {
    auto db = platform::makeRef<TestLibraryDatabase>(folder.path(), minor, tables());
    EXPECT_TRUE(db->openDatabaseWithOptions(kOpenReadOnly));
    return db;
  }
  // A cached version of the stand-in entity.
  static Ref<WZVersion> cachedVersion(TestLibraryDatabase& db, uint64_t id, const char* uuid) {
    auto version = VxModel::createWithModelIdInDatabase<WZVersion>(Value(id), &db);
    version->cacheUuid(uuid);
    version->setIsPersisted();
    db.entityForClass(WZVersion::staticClass())->cacheModel(version);
    return version;
  }

  LibraryFolder folder;
};

TEST_F(ThumbnailStateTable, RowsReachTheirFieldsAndTheSizeIsWidthByHeight) {
  write({"(1, 'V1', 11, 1, 7, 50, 'a/thumb.jpg', 90, 120, 160, 4096)",
         "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"});
  auto db = open();
  auto entity = db->entity<QZImageProxyStateEntity>(QZImageProxyStateTableName);
  auto full = refCast<QZImageProxyState>(entity->modelForId(Value(1)));
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->isPersisted());
  EXPECT_EQ(full->versionUuid(), Value("V1"));
  EXPECT_EQ(full->versionId(), Value(11));
  EXPECT_TRUE(full->thumbnailsCurrent());
  EXPECT_EQ(full->thumbnailCacheIndex(), 7);
  EXPECT_EQ(full->thumbnailRendered(), 50);
  EXPECT_EQ(full->thumbnailPath(), Value("a/thumb.jpg"));
  EXPECT_EQ(full->thumbnailRotation(), 90);
  EXPECT_EQ(full->thumbnailSize().width, 160.0);
  EXPECT_EQ(full->thumbnailSize().height, 120.0);
  EXPECT_EQ(full->thumbnailWidth(), Value(160));
  EXPECT_EQ(full->thumbnailHeight(), Value(120));
  EXPECT_EQ(full->thumbnailFilesize(), Value(4096));

  auto empty = refCast<QZImageProxyState>(entity->modelForId(Value(2)));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->versionUuid().isNil());
  EXPECT_TRUE(empty->versionId().isNil());
  EXPECT_FALSE(empty->thumbnailsCurrent());
  EXPECT_EQ(empty->thumbnailRendered(), 0);
  EXPECT_EQ(empty->thumbnailWidth(), Value(0));
  EXPECT_TRUE(empty->thumbnailFilesize().isNil());
}

TEST_F(ThumbnailStateTable, TheFiltersAnswerFromTheCachedStates) {
  write({"(1, 'V1', 11, 0, 0, 50, NULL, 0, 0, 0, 0)", "(2, 'V2', 12, 1, 0, 100, NULL, 0, 0, 0, 0)",
         "(3, 'V3', 13, 1, 0, 1, NULL, 0, 0, 0, 0)"});
  auto db = open();
  auto entity = db->entity<QZImageProxyStateEntity>(QZImageProxyStateTableName);
  ASSERT_TRUE(entity->modelsWhere(""));  // the whole table, cached
  storetest::StatementTrace trace(db->connection("ImageProxies.tsdb").get());
  struct Case {
    const char* where;
    std::set<uint64_t> ids;
  };
  for (const Case& c : {Case{"(thumbnailsCurrent=0 and thumbnailRendered<>100) or thumbnailRendered=1", {1, 3}},
                        Case{"thumbnailRendered=50", {1}}}) {
    SCOPED_TRACE(c.where);
    ASSERT_TRUE(entity->entityMemoryFilterForWhere(c.where));
    std::set<uint64_t> ids;
    for (const auto& m : entity->modelsWhere(c.where).value_or(VxModelSet())) ids.insert(m->modelId());
    EXPECT_EQ(ids, c.ids);
  }
  EXPECT_TRUE(trace.statements().empty());
}

TEST_F(ThumbnailStateTable, RowIdIndexesHoldVersionIdsAtEveryMinorVersion) {
  write({});
  for (int64_t minor : {89, 93}) {
    SCOPED_TRACE(minor);
    auto db = platform::makeRef<TestLibraryDatabase>(folder.path(), minor, tables());
    ASSERT_TRUE(db->openDatabaseWithOptions(0));
    auto entity = db->entity<QZImageProxyStateEntity>(QZImageProxyStateTableName);
    ASSERT_TRUE(entity->ridIndexEntity());
    EXPECT_EQ(entity->ridIndexEntity()->tableName(), QZImageProxyState_RidIndexesTableName);
    EXPECT_EQ(entity->ridIndexEntity()->returnsIdColumn(), "versionId");
    ASSERT_TRUE(entity->ridIndexForFieldName("thumbnailsCurrent"));
    ASSERT_TRUE(entity->ridIndexForFieldName("thumbnailRendered"));
    auto state = VxModel::createWithModelIdInDatabase<QZImageProxyState>(Value(), db.get());
    ASSERT_TRUE(state);
    state->cacheVersionId(Value(uint64_t{7000000000} + minor));
    state->cacheThumbnailRendered(50);
    state->persist();
    Ref<VxRidList> ids = entity->ridIndexForFieldName("thumbnailRendered")->indexForValue(Value(50));
    ASSERT_TRUE(ids);
    EXPECT_TRUE(ids->isSet(uint64_t{7000000000} + minor));
    EXPECT_FALSE(ids->isSet(state->modelId()));
  }
}

TEST_F(ThumbnailStateTable, LoadedStatesGoToTheCachedVersionsOnly) {
  write({"(1, 'V1', NULL, 0, 0, 0, 'one', 0, 0, 0, 0)", "(2, 'V2', NULL, 0, 0, 0, 'two', 0, 0, 0, 0)"});
  auto db = open();
  Ref<WZVersion> v1 = cachedVersion(*db, 41, "V1");
  auto versions = db->entityForClass(WZVersion::staticClass());
  auto entity = db->entity<QZImageProxyStateEntity>(QZImageProxyStateTableName);

  auto states = entity->modelsWhere("");
  ASSERT_TRUE(states);
  EXPECT_EQ(states->size(), 2u);                // both answered
  EXPECT_EQ(versions->cachedModelCount(), 1u);  // the other version is not loaded
  auto s1 = refCast<QZImageProxyState>(entity->modelForId(Value(1)));
  EXPECT_EQ(v1->ipImageProxyState(), s1);
  EXPECT_EQ(s1->versionId(), Value(41));  // told its version's id
  auto s2 = refCast<QZImageProxyState>(entity->modelForId(Value(2)));
  EXPECT_TRUE(s2->versionId().isNil());
}

TEST_F(ThumbnailStateTable, AVersionKeepsTheFirstStateAttached) {
  write({"(1, 'V1', NULL, 0, 0, 0, 'loaded', 0, 0, 0, 0)"});
  auto db = open();
  Ref<WZVersion> v1 = cachedVersion(*db, 41, "V1");
  auto first = platform::makeRef<QZImageProxyState>();
  v1->setQZImageProxyState(first);
  ASSERT_TRUE(db->entity<QZImageProxyStateEntity>(QZImageProxyStateTableName)->modelsWhere(""));
  EXPECT_EQ(v1->ipImageProxyState(), first);
}

TEST_F(ThumbnailStateTable, TheBatchLoaderFreesTheConnectionOnceAndTheCallersCloseDoesNothing) {
  write({"(1, 'V1', NULL, 0, 0, 0, NULL, 0, 0, 0, 0)"});
  auto db = open();
  auto entity = db->entity<QZImageProxyStateEntity>(QZImageProxyStateTableName);
  Ref<VxKDatabaseManager> connection = db->connection("ImageProxies.tsdb");
  Ref<VxKResultSet> rs = entity->sqlForSelectWhere("")->queryWithArgs(Value::array());
  ASSERT_TRUE(rs);
  ASSERT_TRUE(connection->databaseLockHeldByCurrentThread());
  ASSERT_TRUE(entity->loadModelsFromResultSetLimit(rs.get(), 0));
  EXPECT_FALSE(connection->databaseLockHeldByCurrentThread());
  rs->close();  // the caller's own close
  EXPECT_FALSE(connection->databaseLockHeldByCurrentThread());
  bool otherThreadLocked = false;
  std::thread other([&] {
    otherThreadLocked = connection->tryLockDatabase();
    if (otherThreadLocked) connection->unlockDatabase();
  });
  other.join();
  EXPECT_TRUE(otherThreadLocked);
}

TEST_F(ThumbnailStateTable, TheHandOffRunsWhileAnotherThreadQueriesTheConnection) {
  std::vector<std::string> rows;
  for (int i = 1; i <= 50; ++i)
    rows.push_back("(" + std::to_string(i) + ", 'V" + std::to_string(i) + "', NULL, 0, 0, 0, NULL, 0, 0, 0, 0)");
  write(rows);
  auto db = open();
  std::vector<Ref<WZVersion>> cached;
  for (int i = 1; i <= 50; i += 2) cached.push_back(cachedVersion(*db, 100 + i, ("V" + std::to_string(i)).c_str()));
  auto entity = db->entity<QZImageProxyStateEntity>(QZImageProxyStateTableName);
  Ref<VxKDatabaseManager> connection = db->connection("ImageProxies.tsdb");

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
  querying.join();

  EXPECT_EQ(counted, 50);
  for (const Ref<WZVersion>& version : cached) {
    Ref<QZImageProxyState> state = version->ipImageProxyState();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->versionUuid(), version->uuid());
    EXPECT_EQ(state->versionId(), version->modelIdAsNumber());
  }
}

}  // namespace
