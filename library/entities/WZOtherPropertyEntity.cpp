// The property table "WZOtherProperty".
#include "library/entities/WZOtherPropertyEntity.h"

#include "library/model/WZPropertyKeys.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

namespace {

const WZTableEntity::Table& otherPropertyTable() {
  static const WZTableEntity::Table table = WZSearchPropertyEntity::propertyTable({
      {WZPropertyPropertyType, JVMB_QUILLA::kInteger, JVMB_QUILLA::kCreateIndex},
      {WZPropertyStringId, JVMB_QUILLA::kInteger, JVMB_QUILLA::kCreateIndex},
      {WZPropertyNumberValue, JVMB_QUILLA::kDecimal, JVMB_QUILLA::kCreateIndex},
      {JVMB_QUILLA::VxModDate, JVMB_QUILLA::kTimestamp, JVMB_QUILLA::kCreateIndex},
  });
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZOtherPropertyEntity, WZSearchPropertyEntity, nullptr, nullptr)

WZOtherPropertyEntity::WZOtherPropertyEntity(std::string tableName,
                                             Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                             JVMB_QUILLA::VxDatabase* database)
    : WZSearchPropertyEntity(std::move(tableName), std::move(databaseManager), database, otherPropertyTable(),
                             {WZPropertyPropertyKey, WZPropertyVersionId, WZPropertyPropertyType}) {}

WZOtherPropertyEntity::~WZOtherPropertyEntity() = default;

}  // namespace QZN
