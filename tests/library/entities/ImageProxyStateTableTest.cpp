// The image-proxy state table: its rows and preview sizes, filters and row-id indexes, and
// the hand-off of loaded states to cached versions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "library/LibraryTestSupport.h"
#include "library/entities/WZImageProxyStateEntity.h"
#include "library/entities/WZSchemaChanges.h"
#include "library/entities/WZVersionEntity.h"
#include "library/model/WZImageProxyState.h"
#include "library/model/WZVersion.h"
#include "store/VxBoolRidIndex.h"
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

// The two tables lie in different files. A state is joined to its version by the version's uuid,
// not by a key the database could follow across the files.
std::vector<librarytest::TableClass> tables() {
  return {librarytest::tableClass<WZImageProxyStateEntity>("ImageProxies.tsdb", WZImageProxyStateTableName,
                                                           WZImageProxyState::staticClass()),
          librarytest::tableClass<WZVersionEntity>("Library.tsdb", WZVersionTableName, WZVersion::staticClass())};
}

std::set<uint64_t> idsOf(const std::optional<VxModelSet>& models) {
  std::set<uint64_t> ids;
  // No result counts as an empty set here, so comparing with a set of ids also catches a failed
  // load. The temporary made by value_or lives until the loop ends.
  for (const auto& m : models.value_or(VxModelSet())) ids.insert(m->modelId());
  return ids;
}

class ImageProxyStateTable : public ::testing::Test {
 protected:
  // A library of the library and image-proxy files at `minor` whose state table holds `rows`
  // and whose version table the versions of `versions` (id and uuid).
  void write(const std::vector<Row>& rows, int64_t minor = 93,
             const std::vector<std::pair<int64_t, std::string>>& versions = {}) {
    // The minor version decides which schema the files get, and with it whether the row-id indexes
    // exist.
    libraryfixture::Options options;
    options.minorVersion = minor;
    options.files = {DbFile::Library, DbFile::ImageProxies};
    libraryfixture::LibraryBuilder builder(options);
    for (const Row& row : rows) ASSERT_TRUE(builder.addRow(WZImageProxyStateTableName, row));
    for (const auto& [id, uuid] : versions)
      ASSERT_TRUE(builder.addRow(WZVersionTableName, {{"modelId", id}, {"uuid", uuid}}));
    ASSERT_TRUE(folder.write(builder));
  }
  // A test that writes another minor version passes the same one here.
  Ref<TestLibraryDatabase> open(int64_t minor = 93) {
    auto db = platform::makeRef<TestLibraryDatabase>(folder.path(), minor, tables());
    EXPECT_TRUE(db->openDatabaseWithOptions(kOpenReadOnly));
    return db;
  }
  static Ref<WZImageProxyStateEntity> states(TestLibraryDatabase& db) {
    return db.entity<WZImageProxyStateEntity>(WZImageProxyStateTableName);
  }
  static Ref<WZImageProxyState> state(TestLibraryDatabase& db, int64_t id) {
    return refCast<WZImageProxyState>(states(db)->modelForId(Value(id)));
  }
  // A version loaded from the version table, and so cached there.
  static Ref<WZVersion> loadedVersion(TestLibraryDatabase& db, int64_t id) {
    auto version = refCast<WZVersion>(db.entityForClass(WZVersion::staticClass())->modelForId(Value(id)));
    EXPECT_TRUE(version);
    return version;
  }
  // The version's state, which must be attached already: no statement may run for it.
  static Ref<WZImageProxyState> attachedState(TestLibraryDatabase& db, WZVersion& version) {
    // The trace watches the state file and begins before the getter runs, since a version without
    // an attached state fetches one from there on demand.
    storetest::StatementTrace trace(db.connection("ImageProxies.tsdb").get());
    Ref<WZImageProxyState> attached = version.imageProxyState();
    EXPECT_TRUE(trace.statements().empty()) << "the state was fetched, not attached";
    return attached;
  }

  LibraryFolder folder;
};

TEST_F(ImageProxyStateTable, RowsReachTheirFields) {
  // The second row mixes cells set to NULL with columns it leaves out, such as the version uuid
  // and the preview path. Its one true flag stands right after a NULL flag.
  write({{{"modelId", 1},
          {"versionUuid", "V1"},
          {"versionId", 11},
          {"thumbnailsCurrent", true},
          {"fullSizePreviewUpToDate", false},
          {"thumbnailCacheIndex", 7},
          {"thumbnailRendered", 50},
          {"previewRendered", 100},
          {"previewJpegRotation", 90},
          {"fullSizePreviewPath", "a/b.jpg"},
          {"fullSizePreviewChangeDate", platform::Date(300000000)}},
         {{"modelId", 2},
          {"thumbnailsCurrent", Value()},
          {"fullSizePreviewUpToDate", true},
          {"thumbnailCacheIndex", Value()},
          {"thumbnailRendered", Value()},
          {"previewRendered", Value()},
          {"previewJpegRotation", Value()}}});
  auto db = open();
  auto full = state(*db, 1);
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->isPersisted());
  EXPECT_EQ(full->versionUuid(), Value("V1"));
  EXPECT_EQ(full->versionId(), Value(11));
  EXPECT_TRUE(full->thumbnailsCurrent());
  EXPECT_FALSE(full->fullSizePreviewUpToDate());
  EXPECT_EQ(full->thumbnailCacheIndex(), 7);
  EXPECT_EQ(full->thumbnailRendered(), 50);
  EXPECT_EQ(full->previewRendered(), 100);
  EXPECT_EQ(full->previewJpegRotation(), 90);
  EXPECT_EQ(full->fullSizePreviewPath(), Value("a/b.jpg"));
  EXPECT_EQ(full->fullSizePreviewChangeDate(), platform::Date(300000000));

  auto empty = state(*db, 2);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->versionUuid().isNil());
  EXPECT_TRUE(empty->versionId().isNil());
  EXPECT_FALSE(empty->thumbnailsCurrent());
  EXPECT_TRUE(empty->fullSizePreviewUpToDate());  // a flag after a NULL one is read on its own
  // Rendered sizes are plain numbers, so NULL becomes 0, while the version id above is a value and
  // can stay nil.
  EXPECT_EQ(empty->thumbnailRendered(), 0);
  EXPECT_TRUE(empty->fullSizePreviewPath().isNil());
  EXPECT_FALSE(empty->fullSizePreviewChangeDate());
}

TEST_F(ImageProxyStateTable, ThePreviewSizeIsWidthByHeightInWholePixels) {
  // The ceiling for sizes too large for 64 bits. Converting 1e30 directly to an unsigned integer
  // is undefined in C++, so the result has to be clamped.
  constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();
  struct Case {
    const char* name;
    // Height comes first here, but ZXMakeSize takes the width first: 1200.75 and 1600 become 1600
    // by 1200.
    Value height, width;
    ZXSize expected;
  };
  // Each side is converted on its own. A height of 1e30 with a width of -1 gives the largest
  // height and a width of 0; fractions are cut off, and NULL and text count as 0.
  const std::vector<Case> cases = {
      {"fractions dropped", Value(1200.75), Value(1600), ZXMakeSize(1600, 1200)},
      {"NULL", Value(), Value(), ZXZeroSize},
      {"negative", Value(-5.5), Value(640), ZXMakeSize(640, 0)},
      {"beyond 64 bits", Value(1e30), Value(-1), ZXMakeSize(0, kLargest)},
      {"text", Value("tall"), Value(480), ZXMakeSize(480, 0)},
  };
  std::vector<Row> rows;
  for (size_t i = 0; i < cases.size(); ++i)
    rows.push_back(
        {{"modelId", int64_t(i + 1)}, {"previewJpegHeight", cases[i].height}, {"previewJpegWidth", cases[i].width}});
  write(rows);
  auto db = open();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto s = state(*db, int64_t(i + 1));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->rawPreviewJpegSize().width, cases[i].expected.width);
    EXPECT_EQ(s->rawPreviewJpegSize().height, cases[i].expected.height);
  }
}

// The stored row-id lists hold version ids, which here are other states' model ids: the
// filters must answer the states whose rows match, never the states those ids name.
TEST_F(ImageProxyStateTable, TheFourFiltersAnswerTheMatchingStatesFromMemoryAtEveryMinorVersion) {
  // Builds a state whose version id is mostly the model id of another state: state 1 belongs to
  // version 3, state 2 to version 1 and state 3 to version 2. A filter that mixed up the two kinds
  // of id would give a wrong set.
  auto row = [](int64_t id, int64_t versionId, bool previewCurrent, int64_t previewRendered, bool thumbsCurrent,
                int64_t thumbRendered) {
    return Row{{"modelId", id},
               {"versionUuid", "V" + std::to_string(versionId)},
               {"versionId", versionId},
               {"fullSizePreviewUpToDate", previewCurrent},
               {"previewRendered", previewRendered},
               {"thumbnailsCurrent", thumbsCurrent},
               {"thumbnailRendered", thumbRendered}};
  };
  struct Case {
    const char* where;
    std::set<uint64_t> ids;
  };
  // In the first filter, states 1 and 4 match as not current with sizes 50 and 7, and state 3
  // because its size is 1. State 2 is current at 100 and stays out. In the second, state 4 drops
  // out because its thumbnail size is 100.
  const std::vector<Case> cases = {
      {"(fullSizePreviewUpToDate=0 and previewRendered<>100) or previewRendered=1", {1, 3, 4}},
      {"(thumbnailsCurrent=0 and thumbnailRendered<>100) or thumbnailRendered=1", {1, 3}},
      {"thumbnailRendered=50", {1}},
      {"fullSizePreviewUpToDate=1", {2, 3}},
  };
  // The two versions lie on either side of the one that brings in the row-id indexes; the answers
  // must be the same with and without them.
  for (int64_t minor : {91, 92}) {
    SCOPED_TRACE(minor);
    LibraryFolder here;
    std::swap(folder, here);
    write({row(1, 3, false, 50, false, 50), row(2, 1, true, 100, true, 100), row(3, 2, true, 1, true, 1),
           row(4, 9, false, 7, false, 100)},
          minor);
    auto db = open(minor);
    auto entity = states(*db);
    // Has to come before the trace. Once the whole table is cached, the filters can be answered
    // without a query.
    ASSERT_TRUE(entity->modelsWhere(""));  // the whole table, cached
    storetest::StatementTrace trace(db->connection("ImageProxies.tsdb").get());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.where);
      // The memory filter is found by the text of the condition, so the strings in the cases must
      // be spelled as the entity knows them.
      ASSERT_TRUE(entity->entityMemoryFilterForWhere(c.where));
      EXPECT_EQ(idsOf(entity->modelsWhere(c.where)), c.ids);
    }
    // Checked after the loop, so a single query by one of the four filters is enough to fail.
    EXPECT_TRUE(trace.statements().empty());
    db->closeDatabase();
    std::swap(folder, here);
  }
}

TEST_F(ImageProxyStateTable, RowIdIndexesOfVersionIdsFromMinorVersion92) {
  const std::vector<const char*> indexed = {"thumbnailsCurrent", "fullSizePreviewUpToDate", "thumbnailRendered",
                                            "previewRendered"};
  for (int64_t minor : {91, 92}) {
    SCOPED_TRACE(minor);
    LibraryFolder here;
    std::swap(folder, here);
    // The version ids 30 and 40 cannot be taken for the model ids 1 and 2, so the lists show which
    // of the two they hold.
    write({{{"modelId", 1}, {"versionId", 30}, {"thumbnailsCurrent", true}},
           {{"modelId", 2}, {"versionId", 40}, {"thumbnailsCurrent", false}}},
          minor);
    auto db = open(minor);
    auto entity = states(*db);
    // Below this version the entity must offer neither the index table nor an index for a field,
    // so callers have to expect nil from both.
    if (minor < kSchemaChange_WZImageProxyStateRidIndexes) {
      EXPECT_FALSE(entity->ridIndexEntity());
      for (const char* field : indexed) EXPECT_FALSE(entity->ridIndexForFieldName(field)) << field;
    } else {
      ASSERT_TRUE(entity->ridIndexEntity());
      EXPECT_EQ(entity->ridIndexEntity()->tableName(), WZImageProxyState_RidIndexesTableName);
      EXPECT_EQ(entity->ridIndexEntity()->returnsIdColumn(), "versionId");
      for (const char* field : indexed) EXPECT_TRUE(entity->ridIndexForFieldName(field)) << field;
      // A flag column has two lists, one for each value. Version 30 has current thumbnails and is
      // in the first; version 40 is in the second.
      auto current = refCast<VxBoolRidIndex>(entity->ridIndexForFieldName("thumbnailsCurrent"));
      ASSERT_TRUE(current);
      Ref<VxRidList> yes = current->indexForBoolValue(true);
      Ref<VxRidList> no = current->indexForBoolValue(false);
      ASSERT_TRUE(yes && no);
      EXPECT_TRUE(yes->isSet(30));
      EXPECT_FALSE(yes->isSet(1));  // the state's own id is not listed
      EXPECT_TRUE(no->isSet(40));
      EXPECT_FALSE(no->isSet(30));
    }
    db->closeDatabase();
    std::swap(folder, here);
  }
}

TEST_F(ImageProxyStateTable, LoadedStatesGoToTheCachedVersionsOnlyAndLaterLoadsAttachTheRest) {
  // The third state has no version uuid. It can be handed to no version but still belongs in the
  // answer.
  write({{{"modelId", 1}, {"versionUuid", "V1"}}, {{"modelId", 2}, {"versionUuid", "V2"}}, {{"modelId", 3}}}, 93,
        {{41, "V1"}, {42, "V2"}});
  auto db = open();
  // Version 41 is loaded before the states and version 42 is not, so the first load finds a cached
  // version for "V1" alone.
  Ref<WZVersion> v1 = loadedVersion(*db, 41);
  auto versions = db->entityForClass(WZVersion::staticClass());

  EXPECT_EQ(idsOf(states(*db)->modelsWhere("")), (std::set<uint64_t>{1, 2, 3}));  // all answered
  // Handing over looks among cached versions and must not load version 42 just to give it a state.
  EXPECT_EQ(versions->cachedModelCount(), 1u);                                    // no version loaded
  EXPECT_EQ(attachedState(*db, *v1), state(*db, 1));

  // Once its version is cached, a later load hands the state over.
  Ref<WZVersion> v2 = loadedVersion(*db, 42);
  // State 2 was read before its version was cached, so it takes another load to attach it. Version
  // 41 goes through the same load and keeps its state.
  ASSERT_TRUE(states(*db)->modelsWhere(""));
  EXPECT_EQ(attachedState(*db, *v2), state(*db, 2));
  EXPECT_EQ(attachedState(*db, *v1), state(*db, 1));
}

TEST_F(ImageProxyStateTable, AVersionKeepsTheFirstStateHandedToIt) {
  // Both states name the same version, which can hold one of them.
  write({{{"modelId", 1}, {"versionUuid", "V1"}}, {{"modelId", 2}, {"versionUuid", "V1"}}}, 93, {{41, "V1"}});
  auto db = open();
  Ref<WZVersion> v1 = loadedVersion(*db, 41);
  // State 2 is loaded first on purpose: with the order of loading against the order of ids, the
  // result shows that the earlier load wins and not the lower id.
  ASSERT_EQ(idsOf(states(*db)->modelsWhere("modelId=?", 2)), (std::set<uint64_t>{2}));
  ASSERT_EQ(idsOf(states(*db)->modelsWhere("modelId=?", 1)), (std::set<uint64_t>{1}));
  EXPECT_EQ(attachedState(*db, *v1), state(*db, 2));
}

TEST_F(ImageProxyStateTable, TheBatchLoaderFreesTheConnectionAndTheCallersCloseIsHarmless) {
  write({{{"modelId", 1}, {"versionUuid", "V1"}}}, 93, {{41, "V1"}});
  auto db = open();
  // Cached before the batch runs, because the hand-over finds only versions that are already in
  // memory.
  Ref<WZVersion> v1 = loadedVersion(*db, 41);
  librarytest::expectBatchLoaderFreesTheConnection(*states(*db), *db->connection("ImageProxies.tsdb"));
  EXPECT_EQ(attachedState(*db, *v1), state(*db, 1));  // handed over after the close
}

}  // namespace
