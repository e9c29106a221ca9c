// The database: registries, broadcasts, the fixed close order, row-id queries, file
// reservations and the class-level registries.
#include "store/VxDatabase.h"

#include <cstdio>

#include "platform/Exception.h"
#include "platform/OperationQueue.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "sql/VxLockedDictionary.h"
#include "store/VxAdminDataEntity.h"
#include "store/VxFSReservation.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxDatabase, platform::Object, nullptr, nullptr)

namespace {

// Background actions of one database that may run at the same time.
constexpr int64_t kMaxBackgroundActions = 2;
// Acquisitions of a file reservation: the first try and up to 10 more, a second apart.
constexpr int kReservationAttempts = 11;
// The busy retries a connection gets for its close.
constexpr int64_t kCloseBusyRetryTimeout = 10;

using DefaultsByClass = VxLockedDictionary<const platform::Class*, Ref<VxDatabase>>;

// The class-level state. Made on first use and never destroyed, so that databases still
// held at exit are not closed while other statics are already gone.
struct ClassState {
  platform::SpinLock defaultLock;
  Ref<VxDatabase> defaultDatabase GUARDED_BY(defaultLock);
  Ref<DefaultsByClass> defaultsByClass = DefaultsByClass::dictionary();
  platform::Mutex noDatabaseLock;
  Ref<VxDatabase> noDatabase GUARDED_BY(noDatabaseLock);
  platform::SpinLock lookupLock;
  Ref<VxDatabaseUuidLookupProtocol> uuidLookup GUARDED_BY(lookupLock);
};

ClassState& classState() {
  static ClassState* state = new ClassState;
  return *state;
}

}  // namespace

// ----- creation and release -------------------------------------------------------------

VxDatabase::VxDatabase(std::string databaseDirectoryPath)
    : m_databaseDirectoryPath(std::move(databaseDirectoryPath)),
      m_backgroundActionQueue(platform::makeRef<platform::OperationQueue>()) {
  m_backgroundActionQueue->setMaxConcurrentOperationCount(kMaxBackgroundActions);
}

VxDatabase::VxDatabase(ClosedDatabase) : m_uuid(kNoDatabaseUuid) {
  // The first placeholder made becomes the shared one. It is made with makeRef, so the
  // reference taken here keeps it alive once the caller's reference exists too.
  ClassState& state = classState();
  platform::MutexLock hold(state.noDatabaseLock);
  if (!state.noDatabase) state.noDatabase = Ref<VxDatabase>(this);
}

VxDatabase::~VxDatabase() {
  // No exception leaves a destructor: a close that raised is abandoned here, and the
  // connections close themselves as they go.
  try {
    VxDatabase::closeDatabase();
  } catch (...) {
  }
  releaseAllReservations();
  // Entities that outlive the database (a close that never ran or was abandoned) must not
  // reach it any more.
  for (const auto& [table, entity] : m_entitiesByTable) entity->detachFromDatabase();
  for (const auto& [cls, entity] : m_entitiesByClass) entity->detachFromDatabase();
  if (m_adminDataEntity) m_adminDataEntity->detachFromDatabase();
}

Ref<VxDatabase> VxDatabase::noDatabase() {
  ClassState& state = classState();
  {
    platform::MutexLock hold(state.noDatabaseLock);
    if (state.noDatabase) return state.noDatabase;
  }
  // Made outside the lock: its constructor installs it, unless another thread's came first.
  Ref<VxDatabase> made = platform::makeRef<VxDatabase>(ClosedDatabase{});
  platform::MutexLock hold(state.noDatabaseLock);
  return state.noDatabase;
}

std::string VxDatabase::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<" + getClass()->name() + ": " + address + "> at path: " + m_databaseDirectoryPath;
}

// ----- registration ---------------------------------------------------------------------

void VxDatabase::addDatabaseManagerForName(Ref<VxKDatabaseManager> manager, const std::string& name) {
  if (!manager || name.empty()) return;
  {
    platform::WriterLock hold(m_registryLock);
    m_databaseMgrsByName[name] = std::move(manager);
  }
  setIsOpen(true);
}

Ref<VxKDatabaseManager> VxDatabase::databaseManagerForName(const std::string& name) const {
  platform::ReaderLock hold(m_registryLock);
  auto it = m_databaseMgrsByName.find(name);
  return it == m_databaseMgrsByName.end() ? nullptr : it->second;
}

void VxDatabase::addEntityForClass(Ref<VxEntity> entity, const platform::Class* modelClass) {
  if (!entity) return;
  {
    platform::WriterLock hold(m_registryLock);
    // No entity is found by a nil class (the admin-data entity has none).
    if (modelClass) m_entitiesByClass[modelClass] = entity;
    m_entitiesByTable[entity->tableName()] = entity;
  }
  // Built and kept at registration.
  entity->allFieldsList();
  entity->autoLoadFieldList();
}

void VxDatabase::addEntityForTable(Ref<VxEntity> entity, const std::string&) {
  if (!entity) return;
  {
    platform::WriterLock hold(m_registryLock);
    // Under its own table name: the name given is not used.
    m_entitiesByTable[entity->tableName()] = entity;
  }
  entity->allFieldsList();
  entity->autoLoadFieldList();
}

void VxDatabase::setAdminDataEntity(Ref<VxAdminDataEntity> entity) {
  Ref<VxAdminDataEntity> old;
  {
    platform::WriterLock hold(m_registryLock);
    old = std::exchange(m_adminDataEntity, std::move(entity));
  }
  // `old` goes outside the lock.
}

Ref<VxAdminDataEntity> VxDatabase::adminDataEntity() const {
  platform::ReaderLock hold(m_registryLock);
  return m_adminDataEntity;
}

void VxDatabase::classAddEntityForClass(Ref<VxEntity> entity, const platform::Class* modelClass) {
  if (Ref<VxDatabase> db = defaultDatabase()) db->addEntityForClass(std::move(entity), modelClass);
}

void VxDatabase::classAddEntityForTable(Ref<VxEntity> entity, const std::string& tableName) {
  if (Ref<VxDatabase> db = defaultDatabase()) db->addEntityForTable(std::move(entity), tableName);
}

std::vector<Ref<VxEntity>> VxDatabase::entitiesSnapshot() const {
  platform::ReaderLock hold(m_registryLock);
  std::vector<Ref<VxEntity>> entities;
  entities.reserve(m_entitiesByTable.size());
  for (const auto& [table, entity] : m_entitiesByTable) entities.push_back(entity);
  return entities;
}

std::vector<Ref<VxKDatabaseManager>> VxDatabase::connectionsSnapshot() const {
  platform::ReaderLock hold(m_registryLock);
  std::vector<Ref<VxKDatabaseManager>> connections;
  connections.reserve(m_databaseMgrsByName.size());
  for (const auto& [name, manager] : m_databaseMgrsByName) connections.push_back(manager);
  return connections;
}

// ----- lookups --------------------------------------------------------------------------

Ref<VxEntity> VxDatabase::entityForClass(const platform::Class* modelClass) const {
  Ref<VxEntity> entity;
  {
    platform::ReaderLock hold(m_registryLock);
    auto it = m_entitiesByClass.find(modelClass);
    if (it != m_entitiesByClass.end()) entity = it->second;
  }
  return entity && !entity->entityIsClosing() ? entity : nullptr;
}

Ref<VxEntity> VxDatabase::entityForTable(const std::string& tableName) const {
  if (tableName.empty()) return nullptr;
  platform::ReaderLock hold(m_registryLock);
  auto it = m_entitiesByTable.find(tableName);
  return it == m_entitiesByTable.end() ? nullptr : it->second;
}

Ref<VxEntity> VxDatabase::classEntityForClass(const platform::Class* modelClass) {
  Ref<VxDatabase> db = defaultDatabase();
  return db ? db->entityForClass(modelClass) : nullptr;
}

Ref<VxEntity> VxDatabase::classEntityForTable(const std::string& tableName) {
  Ref<VxDatabase> db = defaultDatabase();
  return db ? db->entityForTable(tableName) : nullptr;
}

void VxDatabase::setUuid(const std::string& uuid) {
  m_uuid = uuid;
  if (Ref<VxAdminDataEntity> admin = adminDataEntity()) admin->setDatabaseUuid(uuid);
}

// ----- hooks for subclasses -------------------------------------------------------------
// Each visits a snapshot of the entities, let go of before it returns.

bool VxDatabase::openDatabaseWithOptions(VxDatabaseOptions) { return false; }

void VxDatabase::willSaveDatabase() {
  for (const Ref<VxEntity>& entity : entitiesSnapshot()) entity->willSaveDatabase();
}

void VxDatabase::didOpenDatabase() {
  for (const Ref<VxEntity>& entity : entitiesSnapshot()) entity->didOpenDatabase();
}

void VxDatabase::flushCachedModels() {
  for (const Ref<VxEntity>& entity : entitiesSnapshot()) entity->flushModels();
}

void VxDatabase::repairIndexes() {
  for (const Ref<VxEntity>& entity : entitiesSnapshot()) entity->repairRidIndexes();
}

void VxDatabase::processShortDelayTasks() {}

void VxDatabase::closeDatabase() {
  // 1. Nothing registered: the placeholder, a database never opened or closed already.
  std::vector<Ref<VxKDatabaseManager>> connections = connectionsSnapshot();
  if (connections.empty()) return;

  // 2. Save (nothing on a read-only database).
  saveDatabase();

  // 3. Background actions finish before the entities are touched.
  if (m_backgroundActionQueue) m_backgroundActionQueue->waitUntilAllOperationsAreFinished();

  // 4. The admin entity stays until its close-time writes are done.
  Ref<VxAdminDataEntity> admin = adminDataEntity();

  // 5. Every entity stops: its next model id saved, no new statements, its writes run,
  // closing (the admin entity ignores the last one).
  std::vector<Ref<VxEntity>> entities = entitiesSnapshot();
  for (const Ref<VxEntity>& entity : entities) {
    entity->saveNextModelId();
    entity->setCanPrepareSql(false);
    entity->waitForOutstandingWrites();
    entity->setEntityIsClosing(true);
  }

  // 6. The clean close is recorded (skipped by the admin entity on a read-only connection).
  if (admin) {
    admin->setClosedCleanly(true);
    admin->waitForOutstandingWrites();
    admin = nullptr;
  }

  // 7. The registered statements go.
  for (const Ref<VxKDatabaseManager>& manager : connections) manager->finalizePreparedStatements();

  // 8. A query still holding a connection lock finishes first; one lock at a time.
  for (const Ref<VxKDatabaseManager>& manager : connections) {
    manager->lockDatabase();
    manager->unlockDatabase();
  }

  // 9. Writes queued meanwhile have run; the model caches empty.
  for (const Ref<VxEntity>& entity : entities) {
    entity->waitForOutstandingWrites();
    entity->uncacheAllModels();
  }

  // 10. The registries empty, by class first. The entities forget this database.
  {
    platform::WriterLock hold(m_registryLock);
    m_entitiesByClass.clear();
    m_entitiesByTable.clear();
  }
  for (const Ref<VxEntity>& entity : entities) entity->detachFromDatabase();
  entities.clear();

  // 11. The admin entity goes.
  if (Ref<VxAdminDataEntity> gone = adminDataEntity()) {
    setAdminDataEntity(nullptr);
    gone->detachFromDatabase();
  }

  // 12. The last commit of every writable connection.
  commit();

  // 13. Each connection closes: it waits for its write queue and finalizes its statements.
  for (const Ref<VxKDatabaseManager>& manager : connections) {
    manager->setBusyRetryTimeout(kCloseBusyRetryTimeout);
    manager->close();
  }

  // 14, 15.
  {
    platform::WriterLock hold(m_registryLock);
    m_databaseMgrsByName.clear();
  }
  setIsOpen(false);

  // 16.
  releaseAllReservations();

  // 17. The default database no longer names a closed one. `current` keeps this database
  // alive until the close has returned, should the default have been its last holder.
  Ref<VxDatabase> current = defaultDatabase();
  if (current.get() == this) setDefaultDatabase(nullptr);
}

// ----- whole-database operations --------------------------------------------------------

void VxDatabase::saveDatabase() { commitAndBeginNewTransaction(); }

void VxDatabase::saveNextModelIds() {
  for (const Ref<VxEntity>& entity : entitiesSnapshot()) entity->saveNextModelId();
}

void VxDatabase::recomputeNextModelIds() {
  for (const Ref<VxEntity>& entity : entitiesSnapshot()) entity->recomputeNextModelId();
}

void VxDatabase::waitForOutstandingWrites() {
  if (readOnly()) return;
  for (const Ref<VxEntity>& entity : entitiesSnapshot()) entity->waitForOutstandingWrites();
}

bool VxDatabase::createSchemaIfMissing() {
  if (readOnly()) return true;
  bool allCreated = true;
  for (const Ref<VxEntity>& entity : entitiesSnapshot()) {
    if (!entity->createTableIfMissing()) allCreated = false;  // the others are still tried
  }
  return allCreated;
}

// ----- broadcasts to the connections ----------------------------------------------------

template <class F>
void VxDatabase::eachConnection(bool skipReadOnly, bool catching, F send) {
  for (const Ref<VxKDatabaseManager>& manager : connectionsSnapshot()) {
    if (skipReadOnly && manager->readOnly()) continue;
    if (!catching) {
      send(*manager);
      continue;
    }
    try {
      send(*manager);
    } catch (const platform::Exception&) {
      (void)manager->logErrors();
    }
  }
}

void VxDatabase::analyze() {
  if (readOnly()) return;
  eachConnection(true, false, [](VxKDatabaseManager& m) { m.analyze(); });
}

void VxDatabase::vacuum() {
  if (readOnly()) return;
  eachConnection(true, false, [](VxKDatabaseManager& m) { m.vacuum(); });
  analyze();
  for (const Ref<VxEntity>& entity : entitiesSnapshot()) entity->refreshPreparedSql();
}

void VxDatabase::beginTransaction() {
  if (readOnly()) return;
  // A connection that cannot begin stays without a transaction; the others begin theirs.
  eachConnection(true, true, [](VxKDatabaseManager& m) { (void)m.beginTransaction(); });
}

void VxDatabase::commit() {
  if (readOnly()) return;
  willSaveDatabase();
  eachConnection(true, true, [](VxKDatabaseManager& m) { m.backgroundCommit(); });
}

void VxDatabase::commitAndBeginNewTransaction() {
  if (readOnly()) return;
  willSaveDatabase();
  eachConnection(true, true, [](VxKDatabaseManager& m) { m.backgroundCommitAndBeginNewTransaction(); });
}

void VxDatabase::setSynchronicity(int64_t level) {
  if (readOnly()) return;
  willSaveDatabase();
  eachConnection(true, true, [level](VxKDatabaseManager& m) { m.setSynchronicity(level); });
}

void VxDatabase::setBackgroundWritingEnabled(bool enabled) {
  eachConnection(false, true, [enabled](VxKDatabaseManager& m) { m.setBackgroundWritingEnabled(enabled); });
}

void VxDatabase::setLockingModeToExclusive(bool exclusive) {
  // Reaches read-only connections too (see the header on what that means for writers).
  eachConnection(false, true, [exclusive](VxKDatabaseManager& m) { m.setLockingModeToExclusive(exclusive); });
}

// ----- row-id queries -------------------------------------------------------------------

// The entry point of the smart-album selects. `query` is run as the caller wrote it:
// every value it compares with must come in through `args` and be bound to its "?" or
// "#?"; a stored value spliced into the text would change what the query does.
void VxDatabase::insertIntoRidListFromDatabaseMgrCancelerIdsForQueryWithArgs(
    VxRidList* list, VxKDatabaseManager* manager, VxKCanceler* canceler, const VxKSqlSource& query, const Value& args) {
  if (!manager || !list) return;
  Ref<VxKPreparedSql> statement = query.statementOn(Ref<VxKDatabaseManager>(manager));
  if (!statement) return;
  Ref<VxKResultSet> rows;
  try {
    rows = statement->queryWithArgsCanceler(args, canceler);  // nil for nil args
    if (!rows) return;
    while (rows->next()) list->setRid(static_cast<uint64_t>(rows->longForColumnIndex(0)));
  } catch (const platform::Exception&) {
    // The ids set so far stay.
    (void)manager->logErrors();
  }
  if (rows) rows->close();
}

void VxDatabase::insertIntoRidListGatheringArgs(VxRidList* list, VxKDatabaseManager* manager, VxKCanceler* canceler,
                                                const VxKSqlSource& query, const platform::ValueArray& varArgs) {
  if (!manager) return;
  // A text becomes its statement first, so that the statement counts its arguments ("#?"
  // takes one list).
  Ref<VxKPreparedSql> statement = query.statementOn(Ref<VxKDatabaseManager>(manager));
  if (!statement) return;
  insertIntoRidListFromDatabaseMgrCancelerIdsForQueryWithArgs(list, manager, canceler, statement,
                                                              statement->gatherArgsFromVarArgs(varArgs));
}

// ----- file reservations ----------------------------------------------------------------

void VxDatabase::acquireFSReservationOnPath(const std::string& path) {
  Ref<VxFSReservation> reservation = VxFSReservation::createWithPath(path);
  if (!reservation) return;
  for (int attempt = 1; !reservation->acquireReservation() && attempt < kReservationAttempts; ++attempt) {
    // The pause goes through the reservation service, which tests replace.
    VxFSReservation::service()->sleepSeconds(1);
  }
  // Granted or not, it is released at close.
  onCloseReleaseReservation(std::move(reservation));
}

void VxDatabase::onCloseReleaseReservation(Ref<VxFSReservation> reservation) {
  if (reservation) m_reservations.push_back(std::move(reservation));
}

void VxDatabase::releaseAllReservations() {
  std::vector<Ref<VxFSReservation>> reservations = std::move(m_reservations);
  m_reservations.clear();
  for (const Ref<VxFSReservation>& reservation : reservations) reservation->releaseReservation();
}

// ----- class-level registries -----------------------------------------------------------

void VxDatabase::setDefaultDatabase(Ref<VxDatabase> database) {
  ClassState& state = classState();
  Ref<VxDatabase> old = database;
  {
    platform::MutexLock hold(state.defaultLock);
    state.defaultDatabase.swap(old);
  }
  // The old one is let go of outside the lock (its release may close it).
  old = nullptr;
  if (!database) return;
  std::vector<Ref<VxEntity>> entities;
  {
    platform::ReaderLock hold(database->m_registryLock);
    for (const auto& [cls, entity] : database->m_entitiesByClass) entities.push_back(entity);
  }
  for (const Ref<VxEntity>& entity : entities)
    setDefaultDatabaseForModelClassOverwriteExisting(database, entity->modelClass(), true);
}

Ref<VxDatabase> VxDatabase::defaultDatabase() {
  ClassState& state = classState();
  platform::MutexLock hold(state.defaultLock);
  return state.defaultDatabase;  // a reference of the caller's own, taken under the lock
}

void VxDatabase::setDefaultDatabaseForModelClassOverwriteExisting(Ref<VxDatabase> database,
                                                                  const platform::Class* modelClass, bool overwrite) {
  if (!modelClass) return;
  Ref<DefaultsByClass> defaults = classState().defaultsByClass;
  if (!overwrite && defaults->objectForKey(modelClass)) return;
  defaults->setObjectForKey(database, modelClass);  // a nil database stores nothing
}

Ref<VxDatabase> VxDatabase::defaultDatabaseForModelClass(const platform::Class* modelClass) {
  if (modelClass) {
    if (Ref<VxDatabase> stored = classState().defaultsByClass->objectForKey(modelClass)) return stored;
  }
  return defaultDatabase();
}

void VxDatabase::setDatabaseUuidLookup(Ref<VxDatabaseUuidLookupProtocol> lookup) {
  ClassState& state = classState();
  platform::MutexLock hold(state.lookupLock);
  if (!state.uuidLookup) state.uuidLookup = std::move(lookup);
}

void VxDatabase::resetClassStateForTesting() {
  ClassState& state = classState();
  Ref<VxDatabase> database;
  Ref<VxDatabaseUuidLookupProtocol> lookup;
  {
    platform::MutexLock hold(state.defaultLock);
    database = std::move(state.defaultDatabase);
  }
  {
    platform::MutexLock hold(state.lookupLock);
    lookup = std::move(state.uuidLookup);
  }
  state.defaultsByClass->removeAllObjects();
  // The old objects go outside the locks: their release may close a database.
}

Ref<VxDatabase> VxDatabase::databaseForUuid(const std::string& uuid) {
  ClassState& state = classState();
  Ref<VxDatabaseUuidLookupProtocol> lookup;
  {
    platform::MutexLock hold(state.lookupLock);
    lookup = state.uuidLookup;
  }
  return lookup ? lookup->databaseForUuid(uuid) : nullptr;
}

}  // namespace JVMB_QUILLA
