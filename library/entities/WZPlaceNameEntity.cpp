// The place-name table.
#include "library/entities/WZPlaceNameEntity.h"

#include "library/model/WZPlaceName.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kIntegerAsNumber;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kVarchar;

namespace {

const WZTableEntity::Table& placeNameTable() {
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<WZPlaceName>,
      {},
      {
          {JVMB_QUILLA::VxModelId, kIntegerPrimaryKey},
          {WZPlaceNamePlaceId, kIntegerAsNumber, kCreateIndex, 0, WZRead::IntNumber,
           wzSetter<&WZPlaceName::cachePlaceId>},
          {WZPlaceNameLanguage, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&WZPlaceName::cacheLanguage>, true},
          {WZPlaceNameDescription, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&WZPlaceName::cacheDescription>},
      }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZPlaceNameEntity, WZTableEntity, nullptr, nullptr)

WZPlaceNameEntity::WZPlaceNameEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                     JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, placeNameTable()) {
  setCanFlushModels(true);
  setModelClass(WZPlaceName::staticClass());
}

WZPlaceNameEntity::~WZPlaceNameEntity() = default;

}  // namespace QZN
