// The version table of the library file: columns by schema minor version, the image date in
// the version's zone, and the visible-version map.
#include "library/entities/WZVersionEntity.h"

#include "library/entities/WZSchemaChanges.h"
#include "library/model/WZVersion.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/VxModelFilter.h"

namespace QZN {

using JVMB_QUILLA::kBool;
using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kDecimalAsNumber;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerAsNumber;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kRidIndex;
using JVMB_QUILLA::kTimestamp;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxCreateDate;
using JVMB_QUILLA::VxIsInTrash;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelId;
using JVMB_QUILLA::VxUuid;
using platform::Ref;
using platform::Value;

namespace {

using V = WZVersion;

// "imageTimeZoneName": the record keeps the zone of that name, never the name.
void setImageTimeZoneFromName(VxModel& record, const Value& name) {
  // The cast is unchecked and relies on the table's record maker creating a WZVersion. A NULL name
  // is passed on as nil, unlike in the render version setter below.
  static_cast<V&>(record).cacheImageTimeZone(V::timeZoneForName(name));
}

// "renderVersion": handed on only when not NULL.
void setRenderVersionUnlessNull(VxModel& record, const Value& number) {
  // The column is read as a number object, so NULL arrives as nil and the record keeps what it
  // had. Read as WZRead::Long, NULL would become 0 and look like a stored 0.
  if (!number.isNil()) static_cast<V&>(record).cacheRenderVersion(number.longLongValue());
}

// Rows are positional: name, type, options, first minor version, reading, setter, shared flag.
// Their order is also the order in which a record's setters run, so moving a row can change what a
// setter finds already set. Only the master id column waits for a later schema minor version; the
// others are declared from version 0 on.
const WZTableEntity::Table& versionTable() {
  // The reading decides what NULL becomes. A NULL image date gives no date, while the creation and
  // export change dates are read as intervals and give 0, the start of 2001. Sizes, rotation and
  // coordinates stay nil, whereas ratings and flags become 0 or NO. Changing a reading therefore
  // changes what callers see for rows without a value.
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<V>,
      {WZVersion_RidIndexesTableName, VxModelId, false, kSchemaChange_WZImageProxyStateRidIndexes},
      {
          {VxModelId, kIntegerPrimaryKey},
          {VxUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&V::cacheUuid>},
          {WZVersionName, kVarchar, 0, 0, WZRead::String, wzSetter<&V::cacheName>},
          {WZVersionFileName, kVarchar, 0, 0, WZRead::String, wzSetter<&V::cacheFileName>},
          // Read 64-bit: a version number beyond 32 bits keeps its value.
          {WZVersionNumber, kInteger, 0, 0, WZRead::Long, wzSetter<&V::cacheVersionNumber>},
          {WZVersionStackUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&V::cacheStackUuid>},
          {WZVersionMasterUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&V::cacheMasterUuid>},
          {WZVersionMasterId, kIntegerAsNumber, kCreateIndex, kSchemaChange_WZVersionMasterId, WZRead::IntNumber,
           wzSetter<&V::cacheMasterId>},
          {WZVersionRawMasterUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&V::cacheRawMasterUuid>},
          {WZVersionNonRawMasterUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&V::cacheNonRawMasterUuid>},
          {WZVersionProjectUuid, kVarchar, kRidIndex, 0, WZRead::String, wzSetter<&V::cacheProjectUuid>, true},
          // The zone before the date, so the date is never seen without its zone.
          {WZVersionImageTimeZoneName, kVarchar, 0, 0, WZRead::String, &setImageTimeZoneFromName},
          {WZVersionImageDate, kTimestamp, 0, 0, WZRead::Date, wzSetter<&V::cacheImageDate>},
          {WZVersionMainRating, kInteger, 0, 0, WZRead::Long, wzSetter<&V::cacheMainRating>},
          {WZVersionIsHidden, kBool, kCreateIndex, 0, WZRead::Bool, wzSetter<&V::cacheIsHidden>},
          {WZVersionIsFlagged, kBool, kRidIndex, 0, WZRead::Bool, wzSetter<&V::cacheIsFlagged>},
          {WZVersionIsOriginal, kBool, kRidIndex, 0, WZRead::Bool, wzSetter<&V::cacheIsOriginal>},
          {WZVersionIsEditable, kBool, 0, 0, WZRead::Bool, wzSetter<&V::cacheIsEditable>},
          {WZVersionShowInLibrary, kBool, kCreateIndex},  // selected; the record keeps no field for it
          {WZVersionColorLabelIndex, kIntegerAsNumber, kCreateIndex, 0, WZRead::IntNumber,
           wzSetter<&V::cacheColorLabelIndex>},
          {WZVersionMasterHeight, kIntegerAsNumber, 0, 0, WZRead::IntNumber, wzSetter<&V::cacheMasterHeight>},
          {WZVersionMasterWidth, kIntegerAsNumber, 0, 0, WZRead::IntNumber, wzSetter<&V::cacheMasterWidth>},
          {WZVersionProcessedHeight, kIntegerAsNumber, 0, 0, WZRead::IntNumber, wzSetter<&V::cacheProcessedHeight>},
          {WZVersionProcessedWidth, kIntegerAsNumber, 0, 0, WZRead::IntNumber, wzSetter<&V::cacheProcessedWidth>},
          {WZVersionRotation, kIntegerAsNumber, 0, 0, WZRead::IntNumber, wzSetter<&V::cacheRotation>},
          {WZVersionHasAdjustments, kBool, 0, 0, WZRead::Bool, wzSetter<&V::cacheHasAdjustments>},
          {WZVersionHasEnabledAdjustments, kBool, kCreateIndex, 0, WZRead::Bool,
           wzSetter<&V::cacheHasEnabledAdjustments>},
          {VxCreateDate, kTimestamp, kCreateIndex, 0, WZRead::TimeInterval, wzSetter<&V::cacheCreateDateAsInterval>},
          {WZVersionExportImageChangeDate, kTimestamp, 0, 0, WZRead::TimeInterval,
           wzSetter<&V::cacheExportImageChangeDateAsInterval>},
          {WZVersionExportMetadataChangeDate, kTimestamp, 0, 0, WZRead::TimeInterval,
           wzSetter<&V::cacheExportMetadataChangeDateAsInterval>},
          {VxIsInTrash, kBool, kCreateIndex | kRidIndex, 0, WZRead::Bool, wzSetter<&V::cacheIsInTrash>},
          {WZVersionThumbnailGroup, kVarchar, 0, 0, WZRead::String, wzSetter<&V::cacheThumbnailGroup>, true},
          {WZVersionOverridePlaceId, kIntegerAsNumber, 0, 0, WZRead::IntNumber, wzSetter<&V::cacheOverridePlaceId>},
          {WZVersionExifLatitude, kDecimalAsNumber, 0, 0, WZRead::DoubleNumber, wzSetter<&V::cacheExifLatitude>},
          {WZVersionExifLongitude, kDecimalAsNumber, 0, 0, WZRead::DoubleNumber, wzSetter<&V::cacheExifLongitude>},
          {WZVersionRenderVersion, kInteger, 0, 0, WZRead::IntNumber, &setRenderVersionUnlessNull},
          {WZVersionAdjSequenceNum, kInteger, 0, 0, WZRead::Int, wzSetter<&V::cacheAdjSequenceNumber>},
          {WZVersionSupportedStatus, kInteger, 0, 0, WZRead::Int, wzSetter<&V::cacheSupportedStatus>},
          {WZVersionVideoInPoint, kVarchar, 0, 0, WZRead::String, wzSetter<&V::cacheVideoInPoint>},
          {WZVersionVideoOutPoint, kVarchar, 0, 0, WZRead::String, wzSetter<&V::cacheVideoOutPoint>},
          {WZVersionVideoPosterFramePoint, kVarchar, 0, 0, WZRead::String, wzSetter<&V::cacheVideoPosterFramePoint>},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZVersionEntity, WZTableEntity, nullptr, nullptr)

WZVersionEntity::WZVersionEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                 JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, versionTable()),
      _visibleVersions(JVMB_QUILLA::VxLockedDictionary<std::string, Value>::dictionary()) {
  // The project comes first in the index, so it can serve a search by project alone or by project
  // and date. It is not unique, because versions of one project may carry the same image date.
  addMultiColumnIndexUnique({WZVersionProjectUuid, WZVersionImageDate}, false);
  setModelClass(V::staticClass());
  setHasInfoDictionary(true);
  setCanFlushModels(true);
  // The three derived fields are not in the column table, so the row loader neither reads them nor
  // hands them to a record. Each has the type of the column it is named after: integer for the
  // version number, timestamp for the image date.
  addDerivedFieldWithType(WZMaxVersionNumber, kInteger);
  addDerivedFieldWithType(WZMinImageDate, kTimestamp);
  addDerivedFieldWithType(WZMaxImageDate, kTimestamp);
  // The filters name columns, so they are registered after the base constructor has declared them.
  setupFilters();
}

WZVersionEntity::~WZVersionEntity() = default;

// The conditions spell out column names as literals, while the column table uses constants, so a
// renamed column must be changed here as well. The columns they test, projectUuid, isOriginal and
// isInTrash, are all marked kRidIndex in that table.
void WZVersionEntity::setupFilters() {
  // The first four conditions take a list of projects and cover each combination of leaving out
  // originals and trashed versions or keeping them.
  registerEntityMemoryFilterForWhere("projectUuid in (#?)");
  registerEntityMemoryFilterForWhere("projectUuid in (#?) and isOriginal=0");
  registerEntityMemoryFilterForWhere("projectUuid in (#?) and isInTrash=0");
  registerEntityMemoryFilterForWhere("projectUuid in (#?) and isOriginal=0 and isInTrash=0");
  // The form for a single project exists only with both exclusions, the same test that
  // loadModelFromResultSet applies before it enters a version in the map.
  registerEntityMemoryFilterForWhere("projectUuid=? and isOriginal=0 and isInTrash=0");
}

// Loading a row also feeds the visible-version map, so the map fills as a side effect of ordinary
// loads and needs no query of its own.
Ref<VxModel> WZVersionEntity::loadModelFromResultSet(JVMB_QUILLA::VxKResultSet* resultSet) {
  // The base loader must run first, since the trash and original flags tested next are set from
  // the row. A row given up comes back as null, fails the cast and is returned as null.
  Ref<VxModel> record = WZTableEntity::loadModelFromResultSet(resultSet);
  // A later load replaces an earlier entry: if versions A and B of one master are both visible and
  // load in that order, the map answers B. Loading a trashed or original version leaves the entry
  // as it is; it does not remove it.
  if (auto* version = dynamic_cast<V*>(record.get()); version && !version->isInTrash() && !version->isOriginal())
    setAnyVersionUuidForMasterUuid(version->uuid(), version->masterUuid());
  return record;
}

// ----- the visible-version map ----------------------------------------------------------

Value WZVersionEntity::anyVersionUuidForMasterUuid(const Value& masterUuid) const {
  // Only the map is asked. Nil therefore means that no visible version of this master is entered
  // at the moment, not that the table has none.
  const std::string* key = masterUuid.textIf();
  return key ? _visibleVersions->objectForKey(*key) : Value();
}

// A nil version uuid removes the master's entry, so one method serves both to set and to clear. A
// master uuid that is not a text is ignored.
void WZVersionEntity::setAnyVersionUuidForMasterUuid(const Value& versionUuid, const Value& masterUuid) {
  const std::string* key = masterUuid.textIf();
  if (!key) return;
  if (versionUuid.isNil())
    _visibleVersions->removeObjectForKey(*key);
  else
    _visibleVersions->setObjectForKey(versionUuid, *key);
}

// The argument may be an array or a set; with anything else, nil included, no keys are gathered
// and the map stays as it was.
void WZVersionEntity::removeAnyVersionUuidsForMasterUuids(const Value& masterUuids) {
  std::vector<std::string> keys;
  auto collect = [&keys](const Value& uuid) {
    // Members that are not texts are skipped, so one unusable uuid does not stop the others from
    // being removed.
    if (const std::string* key = uuid.textIf()) keys.push_back(*key);
  };
  if (const platform::ValueArray* array = masterUuids.arrayIf())
    for (const Value& uuid : *array) collect(uuid);
  else if (const platform::ValueSet* set = masterUuids.setIf())
    for (const Value& uuid : *set) collect(uuid);
  // The keys are gathered first and handed over in a single call instead of being removed one by
  // one.
  if (!keys.empty()) _visibleVersions->removeObjectsForKeys(keys);
}

}  // namespace QZN
