// The volume table of the library file.
#include "library/entities/WZVolumeEntity.h"

#include "library/database/WZVolume.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxModelFilter.h"

namespace QZN {

using JVMB_QUILLA::kBool;
using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kTimestamp;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxCreateDate;
using JVMB_QUILLA::VxModDate;
using JVMB_QUILLA::VxModelId;
using JVMB_QUILLA::VxUuid;
using platform::Ref;

namespace {

using V = WZVolume;

// Each row ties a column to its SQL type, its index flag, the kind of value to read and the
// WZVolume setter that receives it. The read kind and the setter's argument have to agree, so
// change them together. The label and the offline flag are the two columns after the id that ask
// for no index.
const WZTableEntity::Table& volumeTable() {
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<V>,
      {},
      {
          {VxModelId, kIntegerPrimaryKey},
          {VxUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&V::cacheUuid>},
          {WZVolumeName, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&V::cacheName>},
          {WZVolumeDiskUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&V::cacheDiskUuid>},
          {WZVolumeLabel, kVarchar, 0, 0, WZRead::String, wzSetter<&V::cacheLabel>},
          {WZVolumeIsOffline, kBool, 0, 0, WZRead::Bool, wzSetter<&V::cacheIsOffline>},
          {VxCreateDate, kTimestamp, kCreateIndex, 0, WZRead::Date, wzSetter<&V::cacheCreateDate>},
          {VxModDate, kTimestamp, kCreateIndex, 0, WZRead::Date, wzSetter<&V::cacheModDate>},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZVolumeEntity, WZTableEntity, nullptr, nullptr)

WZVolumeEntity::WZVolumeEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                               JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, volumeTable()) {
  setModelClass(V::staticClass());
  setHasInfoDictionary(true);
  // Comes last, once the table is described and the model class is set, since the filter is meant
  // for models of that class.
  setupFilters();
}

WZVolumeEntity::~WZVolumeEntity() = default;

// The value stays a placeholder, so one registration covers both online and offline volumes. The
// text is the same clause that callers pass to modelsWhere, and "isOffline" has no index in the
// table.
void WZVolumeEntity::setupFilters() { registerEntityMemoryFilterForWhere("isOffline=?"); }

}  // namespace QZN
