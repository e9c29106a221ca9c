// The change table and its queries.
#include "store/VxChangeEntity.h"

#include "sql/VxKDatabaseManager.h"
#include "store/VxCombinedMask.h"
#include "store/VxDatabase.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxChangeEntity, VxEntity, nullptr, nullptr)

VxChangeEntity::VxChangeEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager, VxDatabase* database)
    : VxEntity(std::move(tableName), std::move(databaseManager), database) {
  // TODO(change table)
}
VxChangeEntity::VxChangeEntity(JoinTable, std::string tableName, Ref<VxKDatabaseManager> databaseManager,
                               VxDatabase* database)
    : VxEntity(std::move(tableName), std::move(databaseManager), database) {
  // TODO(change table)
}
VxChangeEntity::~VxChangeEntity() = default;

Value VxChangeEntity::createChangeForUuidTypeMaskChangeDateChangeDbUuid(const Value&, int32_t, uint64_t,
                                                                        std::optional<platform::Date>,
                                                                        const Value&) {
  return Value();  // TODO(change table)
}
Value VxChangeEntity::createChangeForUuidsTypeMaskChangeDateChangeDbUuid(const Value&, int32_t, uint64_t,
                                                                         std::optional<platform::Date>,
                                                                         const Value&) {
  return Value::set();  // TODO(change table)
}
void VxChangeEntity::updateChangeForModelIdNewMaskChangeDate(const Value&, uint64_t, std::optional<platform::Date>) {
  // TODO(change table)
}
Value VxChangeEntity::uuidsForChangeType(int32_t) { return Value(); }  // TODO(change table)
Value VxChangeEntity::uuidsForChangeTypeAfterDateLimitToUuids(int32_t, platform::Date, const Value&) {
  return Value();  // TODO(change table)
}
Value VxChangeEntity::uuidToDbMapForChangeTypeAfterDateLimitToUuids(int32_t, platform::Date, const Value&) {
  return Value();  // TODO(change table)
}
Value VxChangeEntity::uuidsForConcatenatedChangeUuidChangeTypeAfterDateLimitToUuids(const std::string&, int32_t,
                                                                                   platform::Date, const Value&) {
  return Value();  // TODO(change table)
}
Value VxChangeEntity::uuidToDbMapForConcatenatedChangeUuidChangeTypeAfterDateLimitToUuids(const std::string&,
                                                                                         int32_t, platform::Date,
                                                                                         const Value&) {
  return Value();  // TODO(change table)
}
Value VxChangeEntity::modifiedUuidsToMasksAfterDateLimitToUuids(platform::Date, const Value&) {
  return Value();  // TODO(change table)
}
Value VxChangeEntity::modifiedUuidsForDbToMasksAfterDateLimitToUuidsExcludeDbUuid(platform::Date, const Value&,
                                                                                 const Value&) {
  return Value();  // TODO(change table)
}
Value VxChangeEntity::modifiedUuidsToMasksForConcatenatedChangeUuidAfterDateLimitToUuids(const std::string&,
                                                                                        platform::Date,
                                                                                        const Value&) {
  return Value();  // TODO(change table)
}
Value VxChangeEntity::modifiedUuidsForDbToMasksForConcatenatedChangeUuidAfterDateLimitToUuidsExcludeDbUuid(
    const std::string&, platform::Date, const Value&, const Value&) {
  return Value();  // TODO(change table)
}
Ref<VxKPreparedSql> VxChangeEntity::readForDupSqlWhere(const std::string&) { return nullptr; }  // TODO(change table)
Value VxChangeEntity::concatenateUuidsSecondUuid(const Value&, const Value&) { return Value(); }  // TODO(change table)
Value VxChangeEntity::concatenateUuidSetSecondSet(const Value&, const Value&) { return Value::set(); }  // TODO(change table)

}  // namespace JVMB_QUILLA
