// The admin-data table of a database.
#include "store/VxAdminDataEntity.h"

#include "sql/VxKDatabaseManager.h"
#include "store/VxDatabase.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxAdminDataEntity, VxEntity, nullptr, nullptr)

VxAdminDataEntity::VxAdminDataEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager,
                                     VxDatabase* database)
    : VxEntity(std::move(tableName), std::move(databaseManager), database) {
  // TODO(admin data)
}
VxAdminDataEntity::~VxAdminDataEntity() = default;
void VxAdminDataEntity::setEntityIsClosing(bool) {}

void VxAdminDataEntity::updatePropertyPropertyAreaPropertyName(const Value&, const std::string&, const std::string&) {
  // TODO(admin data)
}
void VxAdminDataEntity::updateBlobPropertyPropertyAreaPropertyName(const Value&, const std::string&,
                                                                   const std::string&) {
  // TODO(admin data)
}
Value VxAdminDataEntity::numberPropertyForAreaPropertyName(const std::string&, const std::string&) {
  return Value();  // TODO(admin data)
}
std::optional<std::string> VxAdminDataEntity::stringPropertyForAreaPropertyName(const std::string&,
                                                                                const std::string&) {
  return std::nullopt;  // TODO(admin data)
}
std::optional<platform::Bytes> VxAdminDataEntity::blobPropertyForAreaPropertyName(const std::string&,
                                                                                  const std::string&) {
  return std::nullopt;  // TODO(admin data)
}
bool VxAdminDataEntity::propertyExistsForAreaPropertyName(const std::string&, const std::string&) {
  return false;  // TODO(admin data)
}
Ref<VxKPreparedSql> VxAdminDataEntity::updateTablePropertySql() { return nullptr; }  // TODO(admin data)
Ref<VxKPreparedSql> VxAdminDataEntity::updateTableBlobPropertySql() { return nullptr; }  // TODO(admin data)
void VxAdminDataEntity::setClosedCleanly(bool) {}  // TODO(admin data)
bool VxAdminDataEntity::closedCleanly() { return false; }  // TODO(admin data)
void VxAdminDataEntity::setLastLaunchClosedClean() {}  // TODO(admin data)
void VxAdminDataEntity::markAsDirty(bool) {}  // TODO(admin data)
void VxAdminDataEntity::setDatabaseUuid(const std::string&) {}  // TODO(admin data)
std::optional<std::string> VxAdminDataEntity::databaseUuid() { return std::nullopt; }  // TODO(admin data)
void VxAdminDataEntity::setCreateDate(platform::Date) {}  // TODO(admin data)
std::optional<platform::Date> VxAdminDataEntity::createDate() { return std::nullopt; }  // TODO(admin data)
void VxAdminDataEntity::setMajorVersion(const Value&) {}  // TODO(admin data)
Value VxAdminDataEntity::majorVersion() { return Value(); }  // TODO(admin data)
void VxAdminDataEntity::setMinorVersion(const Value&) {}  // TODO(admin data)
Value VxAdminDataEntity::minorVersion() { return Value(); }  // TODO(admin data)
void VxAdminDataEntity::setSyncDateForDatabaseUuid(std::optional<platform::Date>, const std::string&) {}  // TODO(admin data)
std::optional<platform::Date> VxAdminDataEntity::syncDateForDatabaseUuid(const std::string&) {
  return std::nullopt;  // TODO(admin data)
}
Value VxAdminDataEntity::syncDates() { return Value(); }  // TODO(admin data)
void VxAdminDataEntity::setNextIdForEntity(uint64_t, const std::string&) {}  // TODO(admin data)
uint64_t VxAdminDataEntity::nextIdForEntity(const std::string&) { return 0; }  // TODO(admin data)

}  // namespace JVMB_QUILLA
