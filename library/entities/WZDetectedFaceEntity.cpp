// The detected-face table of the face file.
#include "library/entities/WZDetectedFaceEntity.h"

#include <algorithm>

#include "library/model/WZDetectedFace.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

using JVMB_QUILLA::kBool;
using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kDecimal;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerAsNumber;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxKDatabaseManager;
using JVMB_QUILLA::VxMaxModelId;
using JVMB_QUILLA::VxModelId;
using JVMB_QUILLA::VxUuid;
using platform::Ref;
using platform::Value;

namespace {

using F = WZDetectedFace;

// Maps each column of a detected face to the reader and setter that fill the record, and works out
// which model id may be handed out next. Loading and querying are left to the generic table
// entity, driven by this column table. The constructor also registers two max() fields, which the
// id computation later selects by name. That computation spans three columns because new ids must
// stay clear of face keys and correlated face keys too.
const WZTableEntity::Table& faceTable() {
  // A local static, built on the first call and shared by every entity of this class. In each
  // entry the reader has to produce the type its setter takes, so the two are changed together.
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<F>,
      {},
      {
          {VxModelId, kIntegerPrimaryKey},
          {VxUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&F::cacheUuid>},
          {WZDetectedFaceMasterUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&F::cacheMasterUuid>},
          {WZDetectedFaceAltMasterUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&F::cacheAltMasterUuid>},
          {WZDetectedFaceFaceKey, kIntegerAsNumber, kCreateIndex, 0, WZRead::IntNumber, wzSetter<&F::cacheFaceKey>},
          {WZDetectedFaceCorrelatedFaceKey, kIntegerAsNumber, kCreateIndex, 0, WZRead::IntNumber,
           wzSetter<&F::cacheCorrelatedFaceKey>},
          {WZDetectedFaceOwnerServiceKey, kVarchar, kCreateIndex, 0, WZRead::String,
           wzSetter<&F::cacheOwnerServiceKey>},
          {WZDetectedFaceFaceIndex, kIntegerAsNumber, 0, 0, WZRead::IntNumber, wzSetter<&F::cacheFaceIndex>},
          {WZDetectedFaceWidth, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheWidth>},
          {WZDetectedFaceHeight, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheHeight>},
          {WZDetectedFaceTopLeftX, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheTopLeftX>},
          {WZDetectedFaceTopLeftY, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheTopLeftY>},
          {WZDetectedFaceTopRightX, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheTopRightX>},
          {WZDetectedFaceTopRightY, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheTopRightY>},
          {WZDetectedFaceBottomLeftX, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheBottomLeftX>},
          {WZDetectedFaceBottomLeftY, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheBottomLeftY>},
          {WZDetectedFaceBottomRightX, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheBottomRightX>},
          {WZDetectedFaceBottomRightY, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheBottomRightY>},
          {WZDetectedFaceConfidence, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheConfidence>},
          {WZDetectedFaceSharpness, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheSharpness>},
          {WZDetectedFaceExposureValue, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheExposureValue>},
          {WZDetectedFaceRejected, kBool, 0, 0, WZRead::Bool, wzSetter<&F::cacheRejected>},
          {WZDetectedFaceFaceCount, kIntegerAsNumber, 0, 0, WZRead::IntNumber, wzSetter<&F::cacheFaceCount>},
          {WZDetectedFaceIgnore, kBool, kCreateIndex, 0, WZRead::Bool, wzSetter<&F::cacheIgnore>},
          {WZDetectedFaceFaceFlags, kIntegerAsNumber, 0, 0, WZRead::IntNumber, wzSetter<&F::cacheFaceFlags>},
          {WZDetectedFaceHasFaceTile, kBool, kCreateIndex, 0, WZRead::Bool, wzSetter<&F::cacheHasFaceTile>},
          // Read by the stored type: a real stays a floating number.
          {WZDetectedFaceTileFacePosition, kIntegerAsNumber, 0, 0, WZRead::Number, wzSetter<&F::cacheTileFacePosition>},
          {WZDetectedFaceFaceAngle, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheFaceAngle>},
          {WZDetectedFaceFaceDirectionAngle, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheFaceDirectionAngle>},
          {WZDetectedFaceFaceSkinScore, kDecimal, 0, 0, WZRead::Double, wzSetter<&F::cacheFaceSkinScore>},
          {WZDetectedFaceSkippedInUnnamedFaces, kBool, 0, 0, WZRead::Bool, wzSetter<&F::cacheSkippedInUnnamedFaces>},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZDetectedFaceEntity, WZTableEntity, nullptr, nullptr)

WZDetectedFaceEntity::WZDetectedFaceEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager,
                                           VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, faceTable()) {
  // Not unique, so the index itself does not stop two rows from having the same master and face
  // index.
  addMultiColumnIndexUnique({WZDetectedFaceMasterUuid, WZDetectedFaceFaceIndex}, false);
  setModelClass(F::staticClass());
  setCanFlushModels(true);
  // The field names are the SQL expressions themselves, such as max(faceKey). The integer type
  // given here matches recomputeNextModelId, which reads the results as 64-bit integers.
  addDerivedFieldWithType(WZDetectedFaceMaxFaceKey, kInteger);
  addDerivedFieldWithType(WZDetectedFaceMaxCorrelatedFaceKey, kInteger);
}

WZDetectedFaceEntity::~WZDetectedFaceEntity() = default;

// Takes the largest value of the three columns and reports it as a used id. With a largest model
// id of 12, face key of 40 and correlated face key of 7, the largest is 40 and the next id becomes
// at least 41.
void WZDetectedFaceEntity::recomputeNextModelId() {
  // The local reference keeps the connection alive through the reads below; without a connection
  // the next id stays unchanged.
  Ref<VxKDatabaseManager> connection = databaseMgr();
  if (!connection) return;
  // Rows still waiting to be written may hold larger ids that the reads would miss. The wait also
  // comes before the error count is taken, so errors from those writes are not mistaken for failed
  // reads.
  waitForOutstandingWrites();
  // A failed read answers nil, as an empty table does; only the connection's error count
  // tells them apart.
  const uint32_t errorsBefore = connection->sqlErrorCount();
  // Stays 0 when the table is empty or no column has a positive value.
  uint64_t largest = 0;
  for (const char* column : {VxMaxModelId, WZDetectedFaceMaxFaceKey, WZDetectedFaceMaxCorrelatedFaceKey}) {
    // The engine's integers are signed: a negative largest value holds no id above 0.
    const int64_t max = selectOneObjectWhereArgs(column, "", Value::array()).longLongValue();
    // The sign is tested before the cast, since -1 as an unsigned 64-bit number would be
    // 18446744073709551615 and beat every real id.
    if (max > 0) largest = std::max(largest, static_cast<uint64_t>(max));
  }
  // One check covers all three reads: a failure in any of them makes the maximum unreliable, even
  // if the other two succeeded. It has to come before the id is reported, because the next id is
  // only ever raised.
  if (connection->sqlErrorCount() != errorsBefore) return;
  // Raises the next id to one above the largest (never lowers it) and marks it for saving.
  usedModelId(largest);
}

}  // namespace QZN
