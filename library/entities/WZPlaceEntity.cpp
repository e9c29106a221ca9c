// The place table and its R-tree side table.
#include "library/entities/WZPlaceEntity.h"

#include "library/model/WZPlace.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::kBool;
using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kDataBlob;
using JVMB_QUILLA::kDecimal;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerAsNumber;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kLazyLoad;
using JVMB_QUILLA::kTimestamp;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxEntity;
using JVMB_QUILLA::VxKResultSet;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxRTreeIndexEntity;
using platform::Ref;
using platform::Value;

namespace {

constexpr const char* kRTreeTableName = "WZPlace_RTree";
// Positions of the four bounds in a loaded row: minimum and maximum longitude, minimum and
// maximum latitude.
constexpr int64_t kFirstBoundColumn = 8;

const WZTableEntity::Table& placeTable() {
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<WZPlace>,
      {},
      {
          {JVMB_QUILLA::VxModelId, kIntegerPrimaryKey},
          {JVMB_QUILLA::VxUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&WZPlace::cacheUuid>},
          {WZPlaceDefaultName, kVarchar, 0, 0, WZRead::String, wzSetter<&WZPlace::cacheDefaultName>},
          {WZPlaceRecordLocator, kIntegerAsNumber, kCreateIndex, 0, WZRead::IntNumber,
           wzSetter<&WZPlace::cacheRecordLocator>},
          {WZPlaceType, kInteger, kCreateIndex, 0, WZRead::Int, wzSetter<&WZPlace::cacheType>},
          {WZPlaceIsLowest, kBool, kCreateIndex, 0, WZRead::Bool, wzSetter<&WZPlace::cacheIsLowest>},
          {WZPlaceUserDefined, kBool, kCreateIndex, 0, WZRead::Bool, wzSetter<&WZPlace::cacheUserDefined>},
          {WZPlaceGeoVersion, kDecimal, 0, 0, WZRead::Double, wzSetter<&WZPlace::cacheGeoVersion>},
          {WZPlaceMinLongitude, kDecimal},  // the four bounds: read together by the loader
          {WZPlaceMaxLongitude, kDecimal},
          {WZPlaceMinLatitude, kDecimal},
          {WZPlaceMaxLatitude, kDecimal},
          {WZPlaceCentroid, kVarchar, 0, 0, WZRead::String, wzSetter<&WZPlace::cacheCentroid>},
          {JVMB_QUILLA::VxCreateDate, kTimestamp, kCreateIndex, 0, WZRead::TimeInterval,
           wzSetter<&WZPlace::cacheCreateDateAsInterval>},
          {JVMB_QUILLA::VxModDate, kTimestamp, kCreateIndex, 0, WZRead::TimeInterval,
           wzSetter<&WZPlace::cacheModDateAsInterval>},
          {WZPlaceBoundaryData, kDataBlob, kLazyLoad},
      }};
  return table;
}

// YES when the connection's file has a table (or virtual table) of that name.
bool hasTable(JVMB_QUILLA::VxKDatabaseManager* connection, const std::string& name) {
  if (!connection) return false;
  Ref<VxKResultSet> rs = connection->query("select count(*) from sqlite_master where type='table' and name=?", name);
  const bool found = rs && rs->next() && rs->longLongForColumnIndex(0) > 0;
  if (rs) rs->close();
  return found;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZPlaceEntity, WZTableEntity, nullptr, nullptr)

WZPlaceEntity::WZPlaceEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                             JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, placeTable()) {
  setHasInfoDictionary(true);
  setCanFlushModels(true);
  setModelClass(WZPlace::staticClass());
  _rTreeIndexEntity = platform::makeRef<VxRTreeIndexEntity>(kRTreeTableName, databaseMgr(), database);
}

WZPlaceEntity::~WZPlaceEntity() = default;

Ref<VxRTreeIndexEntity> WZPlaceEntity::rTreeIndexEntity() const {
  std::lock_guard<platform::SpinLock> g(_rTreeLock);
  return _rTreeIndexEntity;
}

void WZPlaceEntity::setRTreeIndexEntity(Ref<VxRTreeIndexEntity> entity) {
  {
    std::lock_guard<platform::SpinLock> g(_rTreeLock);
    std::swap(_rTreeIndexEntity, entity);
  }
  // The old side table is released here, outside the lock.
}

Ref<VxModel> WZPlaceEntity::loadModelFromResultSet(VxKResultSet* resultSet) {
  Ref<VxModel> record = WZTableEntity::loadModelFromResultSet(resultSet);
  if (auto place = platform::refCast<WZPlace>(record)) {
    place->cacheMinLongitudeMaxLongitudeMinLatitudeMaxLatitude(
        resultSet->doubleForColumnIndex(kFirstBoundColumn), resultSet->doubleForColumnIndex(kFirstBoundColumn + 1),
        resultSet->doubleForColumnIndex(kFirstBoundColumn + 2), resultSet->doubleForColumnIndex(kFirstBoundColumn + 3));
  }
  return record;
}

bool WZPlaceEntity::createTableIfMissing() {
  const bool placeTableMade = WZTableEntity::createTableIfMissing();
  Ref<VxRTreeIndexEntity> rTree = rTreeIndexEntity();
  if (!rTree) return placeTableMade;
  // The side table's own create answers NO for a table that exists already.
  const bool rTreeMade = rTree->createTableIfMissing();
  return placeTableMade && (rTreeMade || hasTable(rTree->databaseMgr().get(), rTree->tableName()));
}

void WZPlaceEntity::waitForOutstandingWrites() {
  WZTableEntity::waitForOutstandingWrites();
  if (Ref<VxRTreeIndexEntity> rTree = rTreeIndexEntity()) rTree->waitForOutstandingWrites();
}

void WZPlaceEntity::copyRecordsToEntityWhereArgs(VxEntity* target, const std::string& where, const Value& args) {
  if (!target) return;
  // The ids the where text copies, taken before the copy, so the boxes follow their places.
  Ref<JVMB_QUILLA::VxRidList> copiedIds = where.empty() ? nullptr : modelIdListWhereArgs(where, args);
  WZTableEntity::copyRecordsToEntityWhereArgs(target, where, args);
  auto* targetPlaces = dynamic_cast<WZPlaceEntity*>(target);
  Ref<VxRTreeIndexEntity> from = rTreeIndexEntity();
  Ref<VxRTreeIndexEntity> to = targetPlaces ? targetPlaces->rTreeIndexEntity() : nullptr;
  if (!from || !to) return;
  if (where.empty()) {
    from->copyRecordsToEntityWhereArgs(to.get(), where, args);
  } else if (copiedIds && !copiedIds->isEmpty()) {
    from->copyRecordsToEntityWhere(to.get(), std::string(JVMB_QUILLA::VxModelId) + " in (#?)", copiedIds);
  }
}

}  // namespace QZN
