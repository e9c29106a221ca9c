// The image-proxy state table of the image-proxy file.
#include "library/entities/WZImageProxyStateEntity.h"

#include "library/entities/WZSchemaChanges.h"
#include "library/model/WZImageProxyState.h"
#include "library/model/WZVersion.h"
#include "library/model/ZXSize.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/VxModelFilter.h"

namespace QZN {

using JVMB_QUILLA::kBool;
using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerAsNumber;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kRidIndex;
using JVMB_QUILLA::kTimestamp;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxKDatabaseManager;
using JVMB_QUILLA::VxKResultSet;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelId;
using JVMB_QUILLA::VxModelSet;
using platform::Ref;

namespace {

using WZ = WZImageProxyState;

// Positions of the two size columns in a loaded row.
constexpr int64_t kPreviewJpegHeightColumn = 8;
// Both positions count from zero in the column list of stateTable below: the model id is 0, the
// version uuid 1, and so on to height at 8 and width at 9. A column added, removed or moved before
// them has to shift both numbers, or the size is read from the wrong columns.
constexpr int64_t kPreviewJpegWidthColumn = 9;

// Describes the table once, on the first call, and hands the same object to the constructor on
// later calls. The second group names the row-id index table and keys it by version id instead of
// the row's own id, which is why the indexed sets hold version ids; the schema change constant
// ties it to a library version. The four columns marked kRidIndex are the ones it covers. Height
// and width have no reader or setter here, so the generic row loader leaves them to
// loadModelFromResultSet.
const WZTableEntity::Table& stateTable() {
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<WZ>,
      {WZImageProxyState_RidIndexesTableName, WZImageProxyStateVersionId, false,
       kSchemaChange_WZImageProxyStateRidIndexes},
      {
          {VxModelId, kIntegerPrimaryKey},
          {WZImageProxyStateVersionUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&WZ::cacheVersionUuid>},
          {WZImageProxyStateVersionId, kIntegerAsNumber, kCreateIndex, 0, WZRead::IntNumber,
           wzSetter<&WZ::cacheVersionId>},
          {WZImageProxyStateThumbnailsCurrent, kBool, kCreateIndex | kRidIndex, 0, WZRead::Bool,
           wzSetter<&WZ::cacheThumbnailsCurrent>},
          {WZImageProxyStateFullSizePreviewUpToDate, kBool, kCreateIndex | kRidIndex, 0, WZRead::Bool,
           wzSetter<&WZ::cacheFullSizePreviewUpToDate>},
          {WZImageProxyStateThumbnailCacheIndex, kInteger, 0, 0, WZRead::Int, wzSetter<&WZ::cacheThumbnailCacheIndex>},
          {WZImageProxyStateThumbnailRendered, kInteger, kCreateIndex | kRidIndex, 0, WZRead::Int,
           wzSetter<&WZ::cacheThumbnailRendered>},
          {WZImageProxyStatePreviewRendered, kInteger, kRidIndex, 0, WZRead::Int, wzSetter<&WZ::cachePreviewRendered>},
          {WZImageProxyStatePreviewJpegHeight, kIntegerAsNumber},  // read with the width below
          {WZImageProxyStatePreviewJpegWidth, kIntegerAsNumber},
          {WZImageProxyStatePreviewJpegRotation, kInteger, 0, 0, WZRead::Int, wzSetter<&WZ::cachePreviewJpegRotation>},
          {WZImageProxyStateFullSizePreviewPath, kVarchar, 0, 0, WZRead::String,
           wzSetter<&WZ::cacheFullSizePreviewPath>},
          {WZImageProxyStateFullSizePreviewChangeDate, kTimestamp, 0, 0, WZRead::Date,
           wzSetter<&WZ::cacheFullSizePreviewChangeDate>},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZImageProxyStateEntity, WZTableEntity, nullptr, nullptr)

WZImageProxyStateEntity::WZImageProxyStateEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager,
                                                 VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, stateTable()) {
  setModelClass(WZ::staticClass());
  // States may be flushed from memory, so a record obtained earlier need not stay cached.
  setCanFlushModels(true);
  setupFilters();
}

WZImageProxyStateEntity::~WZImageProxyStateEntity() = default;

// The clauses are registered as literal text, and a query meant to be answered from memory, like
// the one in the header, is written with the same text.
void WZImageProxyStateEntity::setupFilters() {
  // With the preview out of date, a render state of 50 matches and 100 does not. A state of 1
  // matches through the second half even when the preview is up to date.
  registerEntityMemoryFilterForWhere("(fullSizePreviewUpToDate=0 and previewRendered<>100) or previewRendered=1");
  // The same shape as the clause above, for thumbnails: 0 with state 100 is left out, while state
  // 1 is taken whatever thumbnailsCurrent says.
  registerEntityMemoryFilterForWhere("(thumbnailsCurrent=0 and thumbnailRendered<>100) or thumbnailRendered=1");
  registerEntityMemoryFilterForWhere("thumbnailRendered=50");
  registerEntityMemoryFilterForWhere("fullSizePreviewUpToDate=1");
}

Ref<VxModel> WZImageProxyStateEntity::loadModelFromResultSet(VxKResultSet* resultSet) {
  // The base runs first because it creates the record and fills the columns that have setters; the
  // size is then added to that record.
  Ref<VxModel> record = WZTableEntity::loadModelFromResultSet(resultSet);
  // If the base gave no record, or one of another class, the size step is skipped and its result
  // is returned unchanged.
  if (auto state = platform::refCast<WZ>(record)) {
    const uint64_t height = ZXPixelsFromStored(resultSet->doubleForColumnIndex(kPreviewJpegHeightColumn));
    const uint64_t width = ZXPixelsFromStored(resultSet->doubleForColumnIndex(kPreviewJpegWidthColumn));
    // The table stores height before width, but the size takes width first. A row with height 800
    // and width 1200.7 becomes 1200 by 800.
    state->cachePreviewJpegSize(ZXMakeSize(width, height));
  }
  return record;
}

std::optional<VxModelSet> WZImageProxyStateEntity::loadModelsFromResultSetLimit(VxKResultSet* resultSet,
                                                                                uint64_t limit) {
  std::optional<VxModelSet> states = loadModelsAndCloseResultSet(resultSet, limit);
  // The hand-over looks versions up by the uuid the row loader has put into each state, so it has
  // to follow the load. When the load yields no set at all, nothing is handed over and the empty
  // optional goes back to the caller.
  if (states) handToCachedOwners(*states, &WZ::versionUuid, &WZVersion::setImageProxyState);
  return states;
}

}  // namespace QZN
