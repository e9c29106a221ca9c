// The stack table of the library file.
#include "library/entities/WZStackEntryEntity.h"

#include "library/model/WZStackEntry.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxModelId;
using platform::Ref;

namespace {

using S = WZStackEntry;

const WZTableEntity::Table& stackContentTable() {
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<S>,
      {},
      {
          {VxModelId, kIntegerPrimaryKey},
          {WZStackEntryStackUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&S::cacheStackUuid>, true},
          {WZStackEntryVersionUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&S::cacheVersionUuid>},
          {WZStackEntryOrderNumber, kInteger, kCreateIndex, 0, WZRead::Long, wzSetter<&S::cacheOrderNumber>},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZStackEntryEntity, WZTableEntity, nullptr, nullptr)

WZStackEntryEntity::WZStackEntryEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                       JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, stackContentTable()) {
  setModelClass(S::staticClass());
  setCanFlushModels(true);
}

WZStackEntryEntity::~WZStackEntryEntity() = default;

}  // namespace QZN
