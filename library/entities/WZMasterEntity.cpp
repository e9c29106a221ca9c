// The master table of the library file.
#include "library/entities/WZMasterEntity.h"

#include "library/entities/WZSchemaChanges.h"
#include "library/model/WZMaster.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxModelFilter.h"

namespace QZN {

using JVMB_QUILLA::kBool;
using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kDataBlob;
using JVMB_QUILLA::kDecimalAsNumber;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerAsNumber;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kLazyLoad;
using JVMB_QUILLA::kRidIndex;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxIsInTrash;
using JVMB_QUILLA::VxModelId;
using JVMB_QUILLA::VxUuid;
using platform::Ref;

namespace {

using M = WZMaster;

// Built once and shared by reference. The row-id indexes are keyed by the master's own model id,
// unlike those of the image-proxy states, which are keyed by version id; the schema change
// constant is the same one for both tables, so the two switch together. Columns marked with both
// kCreateIndex and kRidIndex, such as projectUuid, take part in both kinds of index, while
// isMissing has just the row-id one. The file alias blob has no reader or setter, so loading a row
// does not put it into the record.
const WZTableEntity::Table& masterTable() {
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<M>,
      {WZMaster_RidIndexesTableName, VxModelId, false, kSchemaChange_WZImageProxyStateRidIndexes},
      {
          {VxModelId, kIntegerPrimaryKey},
          {VxUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&M::cacheUuid>},
          {WZMasterName, kVarchar, 0, 0, WZRead::String, wzSetter<&M::cacheName>},
          {WZMasterProjectUuid, kVarchar, kCreateIndex | kRidIndex, 0, WZRead::String, wzSetter<&M::cacheProjectUuid>,
           true},
          {WZMasterImportGroupUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&M::cacheImportGroupUuid>,
           true},
          {WZMasterFileVolumeUuid, kVarchar, kCreateIndex | kRidIndex, 0, WZRead::String,
           wzSetter<&M::cacheFileVolumeUuid>, true},
          {WZMasterFileName, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&M::cacheFileName>},
          {WZMasterTypeKey, kVarchar, kCreateIndex | kRidIndex, 0, WZRead::String, wzSetter<&M::cacheType>, true},
          {WZMasterSubtype, kVarchar, 0, 0, WZRead::String, wzSetter<&M::cacheSubtype>, true},
          {WZMasterFileIsReference, kBool, kCreateIndex | kRidIndex, 0, WZRead::Bool,
           wzSetter<&M::cacheFileIsReference>},
          {WZMasterIsExternallyEditable, kBool, kCreateIndex, 0, WZRead::Bool, wzSetter<&M::cacheIsExternallyEditable>},
          {WZMasterIsTrulyRaw, kBool, kRidIndex, 0, WZRead::Bool, wzSetter<&M::cacheIsTrulyRaw>},
          {WZMasterIsMissing, kBool, kRidIndex, 0, WZRead::Bool, wzSetter<&M::cacheIsMissing>},
          {WZMasterHasAttachments, kBool, kRidIndex, 0, WZRead::Bool, wzSetter<&M::cacheHasAttachments>},
          {WZMasterHasNotes, kBool, kRidIndex, 0, WZRead::Bool, wzSetter<&M::cacheHasNotes>},
          {WZMasterImagePath, kVarchar, 0, 0, WZRead::String, wzSetter<&M::cacheImagePath>},
          {WZMasterFileSize, kIntegerAsNumber, kCreateIndex, 0, WZRead::IntNumber, wzSetter<&M::cacheFileSize>},
          {WZMasterDuration, kDecimalAsNumber, 0, 0, WZRead::Number, wzSetter<&M::cacheDurationAsNumber>},
          {VxIsInTrash, kBool, kCreateIndex | kRidIndex, 0, WZRead::Bool, wzSetter<&M::cacheIsInTrash>},
          {WZMasterFaceDetectionState, kInteger, kCreateIndex | kRidIndex, 0, WZRead::Int,
           wzSetter<&M::cacheFaceDetectionState>},
          {WZMasterFileAliasDataKey, kDataBlob, kLazyLoad},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZMasterEntity, WZTableEntity, nullptr, nullptr)

WZMasterEntity::WZMasterEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                               JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, masterTable()) {
  setModelClass(M::staticClass());
  setHasInfoDictionary(true);
  // A master may be dropped from memory and loaded again later, so code must not count on an
  // earlier record staying cached.
  setCanFlushModels(true);
  setupFilters();
}

WZMasterEntity::~WZMasterEntity() = default;

// The clause texts matter to the letter: callers that want an answer from memory write the same
// condition, as the header's example does with the fourth one. Changing a text here means changing
// the queries that use it.
void WZMasterEntity::setupFilters() {
  // The form for a list of projects; the next clause is the form for a single project, registered
  // on its own because its text differs.
  registerEntityMemoryFilterForWhere("projectUuid in (#?)");
  registerEntityMemoryFilterForWhere("projectUuid=?");
  // A file that is not a reference passes the first part whatever its volume is. A referenced file
  // passes when its volume is in the given list. So with the list holding volume A, a reference on
  // volume B is left out, and a master in the trash or marked missing is left out in both cases.
  registerEntityMemoryFilterForWhere("(fileVolumeUuid in (#?) or fileIsReference=0) and isInTrash=0 and isMissing=0");
  // The same condition without the volume list, so it yields no referenced files at all.
  registerEntityMemoryFilterForWhere("fileIsReference=0 and isInTrash=0 and isMissing=0");
  // Tests the volume alone, so masters that are in the trash or missing are included, unlike in
  // the two clauses above.
  registerEntityMemoryFilterForWhere("fileVolumeUuid=?");
}

}  // namespace QZN
