// The stack-state table of the library file.
#include "library/entities/WZStackStateEntity.h"

#include "library/model/WZStackState.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

using JVMB_QUILLA::kBool;
using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxModelId;
using platform::Ref;

namespace {

using S = WZStackState;

const WZTableEntity::Table& stackStateTable() {
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<S>,
      {},
      {
          {VxModelId, kIntegerPrimaryKey},
          {WZStackStateStackUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&S::cacheStackUuid>},
          {WZStackStateAlbumUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&S::cacheAlbumUuid>, true},
          {WZStackStateAlbumPick, kVarchar, 0, 0, WZRead::String, wzSetter<&S::cacheAlbumPick>},
          {WZStackStateIsExpanded, kBool, 0, 0, WZRead::Bool, wzSetter<&S::cacheIsExpanded>},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZStackStateEntity, WZTableEntity, nullptr, nullptr)

WZStackStateEntity::WZStackStateEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                       JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, stackStateTable()) {
  setModelClass(S::staticClass());
  setCanFlushModels(true);
  addDerivedFieldWithType(WZStackStateStackUuidAlbumUuid, kVarchar);
}

WZStackStateEntity::~WZStackStateEntity() = default;

}  // namespace QZN
