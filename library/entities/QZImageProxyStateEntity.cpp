// The thumbnail-file table of the image-proxy file.
#include "library/entities/QZImageProxyStateEntity.h"

#include "library/model/QZImageProxyState.h"
#include "library/model/WZVersion.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/VxDatabase.h"
#include "store/VxModelFilter.h"

namespace QZN {

using JVMB_QUILLA::kBool;
using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerAsNumber;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kRidIndex;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxEntity;
using JVMB_QUILLA::VxKDatabaseManager;
using JVMB_QUILLA::VxKResultSet;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelId;
using JVMB_QUILLA::VxModelSet;
using platform::Ref;

namespace {

using QZ = QZImageProxyState;

// Positions of the two size columns in a loaded row.
constexpr int64_t kThumbnailHeightColumn = 8;
// Both positions count from zero in the order of the table's column list: the model id is 0,
// height is 8 and width is 9. A column inserted, removed or moved ahead of them shifts these
// numbers, and the size would then be read from the wrong columns.
constexpr int64_t kThumbnailWidthColumn = 9;

// The table is a function-local static, so it is built once, on the first call, and every entity
// of this class gets a reference to the same object. Height and width carry no reader or setter
// because one call needs both values; loadModelFromResultSet stores them together.
const WZTableEntity::Table& qzTable() {
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<QZ>,
      {QZImageProxyState_RidIndexesTableName, QZImageProxyStateVersionId},
      {
          {VxModelId, kIntegerPrimaryKey},
          {QZImageProxyStateVersionUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&QZ::cacheVersionUuid>},
          {QZImageProxyStateVersionId, kIntegerAsNumber, kCreateIndex, 0, WZRead::IntNumber,
           wzSetter<&QZ::cacheVersionId>},
          {QZImageProxyStateThumbnailsCurrent, kBool, kCreateIndex | kRidIndex, 0, WZRead::Bool,
           wzSetter<&QZ::cacheThumbnailsCurrent>},
          {QZImageProxyStateThumbnailCacheIndex, kInteger, 0, 0, WZRead::Long, wzSetter<&QZ::cacheThumbnailCacheIndex>},
          {QZImageProxyStateThumbnailRendered, kInteger, kCreateIndex | kRidIndex, 0, WZRead::Int,
           wzSetter<&QZ::cacheThumbnailRendered>},
          {QZImageProxyStateThumbnailPath, kVarchar, 0, 0, WZRead::String, wzSetter<&QZ::cacheThumbnailPath>},
          {QZImageProxyStateThumbnailRotation, kInteger, 0, 0, WZRead::Long, wzSetter<&QZ::cacheThumbnailRotation>},
          {QZImageProxyStateThumbnailHeight, kIntegerAsNumber},  // read with the width below
          {QZImageProxyStateThumbnailWidth, kIntegerAsNumber},
          {QZImageProxyStateThumbnailFilesize, kIntegerAsNumber, 0, 0, WZRead::IntNumber,
           wzSetter<&QZ::cacheThumbnailFilesize>},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(QZImageProxyStateEntity, WZTableEntity, nullptr, nullptr)

QZImageProxyStateEntity::QZImageProxyStateEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager,
                                                 VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, qzTable()) {
  setCanFlushModels(true);
  setModelClass(QZ::staticClass());
  setupFilters();
}

QZImageProxyStateEntity::~QZImageProxyStateEntity() = default;

void QZImageProxyStateEntity::setupFilters() {
  // Matches a row with thumbnailsCurrent 0 unless thumbnailRendered is 100, and any row with
  // thumbnailRendered 1. So 0 with 50 matches, 0 with 100 does not, and 1 with 1 matches through
  // the second half.
  registerEntityMemoryFilterForWhere("(thumbnailsCurrent=0 and thumbnailRendered<>100) or thumbnailRendered=1");
  registerEntityMemoryFilterForWhere("thumbnailRendered=50");
}

Ref<VxModel> QZImageProxyStateEntity::loadModelFromResultSet(VxKResultSet* resultSet) {
  Ref<VxModel> record = WZTableEntity::loadModelFromResultSet(resultSet);
  // The cast guards the size step: a null record or one of another class skips it and is returned
  // as the base made it. The row stores height before width, but the setter takes width first.
  if (auto state = platform::refCast<QZ>(record))
    state->cacheThumbnailSize(resultSet->doubleForColumnIndex(kThumbnailWidthColumn),
                              resultSet->doubleForColumnIndex(kThumbnailHeightColumn));
  return record;
}

std::optional<VxModelSet> QZImageProxyStateEntity::loadModelsFromResultSetLimit(VxKResultSet* resultSet,
                                                                                uint64_t limit) {
  std::optional<VxModelSet> states = loadModelsAndCloseResultSet(resultSet, limit);
  // The hand-over needs the whole batch, so it follows the load, and an empty optional is returned
  // untouched. A state loaded singly through loadModelFromResultSet is not handed over there.
  if (states) handToCachedOwners(*states, &QZ::versionUuid, &WZVersion::setQZImageProxyState);
  return states;
}

}  // namespace QZN
