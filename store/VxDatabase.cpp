// The database: registries, broadcasts, the fixed close order, row-id queries, file
// reservations and the class-level registries.
#include "store/VxDatabase.h"

#include "platform/OperationQueue.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxAdminDataEntity.h"
#include "store/VxFSReservation.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxDatabase, platform::Object, nullptr, nullptr)

VxDatabase::VxDatabase(std::string databaseDirectoryPath)
    : m_databaseDirectoryPath(std::move(databaseDirectoryPath)) {}  // TODO(database)
VxDatabase::VxDatabase(ClosedDatabase) : m_uuid(kNoDatabaseUuid) {}  // TODO(database)
VxDatabase::~VxDatabase() = default;  // TODO(database)

Ref<VxDatabase> VxDatabase::noDatabase() {
  static const Ref<VxDatabase> placeholder = platform::makeRef<VxDatabase>(ClosedDatabase{});  // TODO(database)
  return placeholder;
}
std::string VxDatabase::description() const { return m_databaseDirectoryPath; }  // TODO(database)

void VxDatabase::addDatabaseManagerForName(Ref<VxKDatabaseManager>, const std::string&) {}  // TODO(database)
Ref<VxKDatabaseManager> VxDatabase::databaseManagerForName(const std::string&) const { return nullptr; }  // TODO(database)
void VxDatabase::addEntityForClass(Ref<VxEntity>, const platform::Class*) {}  // TODO(database)
void VxDatabase::addEntityForTable(Ref<VxEntity>, const std::string&) {}  // TODO(database)
void VxDatabase::setAdminDataEntity(Ref<VxAdminDataEntity> entity) { m_adminDataEntity = std::move(entity); }  // TODO(database)
Ref<VxAdminDataEntity> VxDatabase::adminDataEntity() const { return m_adminDataEntity; }
void VxDatabase::classAddEntityForClass(Ref<VxEntity>, const platform::Class*) {}  // TODO(database)
void VxDatabase::classAddEntityForTable(Ref<VxEntity>, const std::string&) {}  // TODO(database)

Ref<VxEntity> VxDatabase::entityForClass(const platform::Class*) const { return nullptr; }  // TODO(database)
Ref<VxEntity> VxDatabase::entityForTable(const std::string&) const { return nullptr; }  // TODO(database)
Ref<VxEntity> VxDatabase::classEntityForClass(const platform::Class*) { return nullptr; }  // TODO(database)
Ref<VxEntity> VxDatabase::classEntityForTable(const std::string&) { return nullptr; }  // TODO(database)
void VxDatabase::setUuid(const std::string& uuid) { m_uuid = uuid; }  // TODO(database)

bool VxDatabase::openDatabaseWithOptions(VxDatabaseOptions) { return false; }
void VxDatabase::willSaveDatabase() {}  // TODO(database)
void VxDatabase::didOpenDatabase() {}  // TODO(database)
void VxDatabase::flushCachedModels() {}  // TODO(database)
void VxDatabase::repairIndexes() {}  // TODO(database)
void VxDatabase::processShortDelayTasks() {}
void VxDatabase::closeDatabase() {}  // TODO(database)

void VxDatabase::saveDatabase() {}  // TODO(database)
void VxDatabase::saveNextModelIds() {}  // TODO(database)
void VxDatabase::recomputeNextModelIds() {}  // TODO(database)
void VxDatabase::waitForOutstandingWrites() {}  // TODO(database)
bool VxDatabase::createSchemaIfMissing() { return false; }  // TODO(database)
void VxDatabase::analyze() {}  // TODO(database)
void VxDatabase::vacuum() {}  // TODO(database)
void VxDatabase::beginTransaction() {}  // TODO(database)
void VxDatabase::commit() {}  // TODO(database)
void VxDatabase::commitAndBeginNewTransaction() {}  // TODO(database)
void VxDatabase::setSynchronicity(int64_t) {}  // TODO(database)
void VxDatabase::setBackgroundWritingEnabled(bool) {}  // TODO(database)
void VxDatabase::setLockingModeToExclusive(bool) {}  // TODO(database)

void VxDatabase::insertIntoRidListFromDatabaseMgrCancelerIdsForQueryWithArgs(VxRidList*, VxKDatabaseManager*,
                                                                              VxKCanceler*, const VxKSqlSource&,
                                                                              const Value&) {
  // TODO(database)
}

void VxDatabase::acquireFSReservationOnPath(const std::string&) {}  // TODO(database)
void VxDatabase::onCloseReleaseReservation(Ref<VxFSReservation>) {}  // TODO(database)
void VxDatabase::releaseAllReservations() {}  // TODO(database)

void VxDatabase::setDefaultDatabase(Ref<VxDatabase>) {}  // TODO(database)
Ref<VxDatabase> VxDatabase::defaultDatabase() { return nullptr; }  // TODO(database)
void VxDatabase::setDefaultDatabaseForModelClassOverwriteExisting(Ref<VxDatabase>, const platform::Class*, bool) {
  // TODO(database)
}
Ref<VxDatabase> VxDatabase::defaultDatabaseForModelClass(const platform::Class*) { return nullptr; }  // TODO(database)
void VxDatabase::setDatabaseUuidLookup(Ref<VxDatabaseUuidLookupProtocol>) {}  // TODO(database)
Ref<VxDatabase> VxDatabase::databaseForUuid(const std::string&) { return nullptr; }  // TODO(database)

}  // namespace JVMB_QUILLA
