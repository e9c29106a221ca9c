// The database registry: the current database, the open set, the uuid lookup the object
// store asks, and the serial file queue.
#include "library/database/WZDatabaseComponent.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "library/database/WZDatabase.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZFolder.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/Operation.h"
#include "platform/OperationQueue.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxModel.h"

namespace QZN {

using platform::Ref;

// Keeps one registry per process that tracks which library databases are open and which is
// current, and mirrors the current one into the object store as its default database. Opening a
// library goes through the instance, which registers the database before loading its folders and
// albums; closing one comes back through removeFromOpenDatabases. The current database has its own
// lock, separate from the class lock around the shared instance, and both are held only for short
// field updates, so store calls and destructors run outside them. File operations run one at a
// time on a queue that is drained before the registry goes away.
QUILLAN_DEFINE_CLASS(WZDatabaseComponent, platform::Object, nullptr, nullptr)

namespace {

// The class lock and the process-wide state it guards.
platform::Mutex g_sharedLock;
Ref<WZDatabaseComponent> g_sharedInstance GUARDED_BY(g_sharedLock);
// Set once and never cleared, so a null instance can be told apart as "not made yet" or "released
// for good".
bool g_released GUARDED_BY(g_sharedLock) = false;

// The object store keeps the first lookup ever installed, so the installed object asks for
// the shared instance on every call rather than holding one: after a release it finds none.
class SharedRegistryLookup : public JVMB_QUILLA::VxDatabaseUuidLookupProtocol {
 public:
  Ref<JVMB_QUILLA::VxDatabase> databaseForUuid(const std::string& uuid) override {
    // Goes through a path that never makes the registry, so a lookup by the store cannot bring one
    // into being.
    return WZDatabaseComponent::classDatabaseForUuid(uuid);
  }
};

constexpr size_t kWarmBlockSize = 1048576;

}  // namespace

// ===== Class side =========================================================================

Ref<WZDatabaseComponent> WZDatabaseComponent::sharedInstance() {
  bool made = false;
  Ref<WZDatabaseComponent> shared;
  {
    platform::MutexLock hold(g_sharedLock);
    if (!g_sharedInstance && !g_released) {
      g_sharedInstance = platform::makeRef<WZDatabaseComponent>();
      made = true;
    }
    // Copied while the lock is held, so the caller's reference keeps the instance alive even if
    // another thread releases it straight afterwards.
    shared = g_sharedInstance;
  }
  // Installed outside the class lock: the lookup itself takes it.
  if (made) JVMB_QUILLA::VxDatabase::setDatabaseUuidLookup(platform::makeRef<SharedRegistryLookup>());
  return shared;
}

bool WZDatabaseComponent::doesSharedInstanceExist() {
  platform::MutexLock hold(g_sharedLock);
  return g_sharedInstance != nullptr;
}

void WZDatabaseComponent::releaseSharedInstance() {
  Ref<WZDatabaseComponent> dropped;
  {
    platform::MutexLock hold(g_sharedLock);
    dropped = std::move(g_sharedInstance);
    g_sharedInstance = nullptr;
    g_released = true;
  }
  // The instance's destructor drains the file queue: never under the class lock.
  dropped = nullptr;
}

namespace {
// Unlike sharedInstance, returns nil instead of making the registry when there is none.
Ref<WZDatabaseComponent> existingSharedInstance() {
  platform::MutexLock hold(g_sharedLock);
  return g_sharedInstance;
}
}  // namespace

Ref<WZDatabase> WZDatabaseComponent::classDatabase() {
  Ref<WZDatabaseComponent> shared = sharedInstance();
  return shared ? shared->database() : nullptr;
}

Ref<WZDatabase> WZDatabaseComponent::classDatabaseForUuid(const std::string& uuid) {
  Ref<WZDatabaseComponent> shared = existingSharedInstance();
  return shared ? shared->databaseForUuid(uuid) : nullptr;
}

void WZDatabaseComponent::classSaveDatabase() {
  if (Ref<WZDatabaseComponent> shared = sharedInstance()) shared->saveDatabase();
}

void WZDatabaseComponent::willReleaseSharedInstances() { classSaveDatabase(); }

void WZDatabaseComponent::warmDatabaseFile(const std::string& path) {
  // Warming is optional, so a failed allocation returns quietly instead of throwing.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kWarmBlockSize]);
  if (!buffer) return;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return;
  // A short read ends the loop, whether from end of file or an error. A file of 2.5 MiB gives two
  // full blocks and then half a block, which stops it; one of exactly 2 MiB stops on a third read
  // of 0 bytes.
  while (std::fread(buffer.get(), 1, kWarmBlockSize, file) == kWarmBlockSize) {
  }
  std::fclose(file);
}

// ===== Instance side ======================================================================

WZDatabaseComponent::WZDatabaseComponent()
    : m_openDatabases(JVMB_QUILLA::VxLockedSet<Ref<platform::Object>>::set()),
      m_fileQueue(platform::makeRef<platform::OperationQueue>()) {
  m_fileQueue->setMaxConcurrentOperationCount(1);
}

WZDatabaseComponent::~WZDatabaseComponent() {
  // Must come first: queued operations finish while the open set and the current database are
  // still in place.
  m_fileQueue->waitUntilAllOperationsAreFinished();
  m_fileQueue = nullptr;
  m_openDatabases = nullptr;
  platform::MutexLock hold(m_currentLock);
  m_currentDatabase = nullptr;
}

Ref<WZDatabase> WZDatabaseComponent::database() const {
  platform::MutexLock hold(m_currentLock);
  return m_currentDatabase;
}

// Does not enter the database in the open set; only openDatabaseForLibraryPathOptions does that.
void WZDatabaseComponent::setCurrentDatabase(Ref<WZDatabase> database) {
  {
    platform::MutexLock hold(m_currentLock);
    m_currentDatabase = database;
  }
  JVMB_QUILLA::VxDatabase::setDefaultDatabase(database);
}

std::vector<Ref<WZDatabase>> WZDatabaseComponent::openDatabases() const {
  std::vector<Ref<WZDatabase>> open;
  auto members = m_openDatabases->allObjects();  // the snapshot outlives the loop
  for (const Ref<platform::Object>& object : *members)
    if (Ref<WZDatabase> db = platform::refCast<WZDatabase>(object)) open.push_back(db);
  return open;
}

Ref<JVMB_QUILLA::VxKDatabaseManager> WZDatabaseComponent::databaseManager() const {
  Ref<WZDatabase> current = database();
  return current ? current->databaseManager() : nullptr;
}

Ref<WZDatabase> WZDatabaseComponent::databaseForUuid(const std::string& uuid) const {
  if (uuid.empty()) return nullptr;
  // The current database is checked apart from the open set because setCurrentDatabase can install
  // one that the set does not hold.
  if (Ref<WZDatabase> current = database(); current && current->uuid() == uuid) return current;
  for (const Ref<WZDatabase>& db : openDatabases())
    if (db->uuid() == uuid) return db;
  return nullptr;
}

Ref<WZDatabase> WZDatabaseComponent::openDatabaseForLibraryPathOptions(const std::string& libraryPath,
                                                                       JVMB_QUILLA::VxDatabaseOptions options) {
  // Paths are compared as plain strings. A match is returned as it is, already open, and the
  // options passed here are not applied to it.
  for (const Ref<WZDatabase>& db : openDatabases())
    if (db->libraryPath() == libraryPath) return db;

  Ref<WZDatabase> db;
  // These two flags record how far the open got, so the failure path undoes only steps that were
  // taken.
  bool registered = false;
  bool madeCurrent = false;
  try {
    db = platform::makeRef<WZDatabase>(libraryPath);
    // A plain refusal comes before any registration, so it can return without the undo below.
    if (!db->openDatabaseWithOptions(options)) return nullptr;
    m_openDatabases->addObject(db);
    registered = true;
    {
      platform::MutexLock hold(m_currentLock);
      // Only fills an empty slot: opening a second library leaves the first one current.
      if (!m_currentDatabase) {
        m_currentDatabase = db;
        madeCurrent = true;
      }
    }
    if (madeCurrent) JVMB_QUILLA::VxDatabase::setDefaultDatabase(db);
    // The empty condition selects every row, and the returned lists are dropped. A throw here
    // happens after registration, which is why the undo has to cover the set and the current
    // database.
    JVMB_QUILLA::VxModel::modelsFromDatabaseWhere(WZFolder::staticClass(), db.get(), "");
    JVMB_QUILLA::VxModel::modelsFromDatabaseWhere(WZAlbum::staticClass(), db.get(), "");
    return db;
  } catch (const std::exception& e) {
    platform::consoleLog(std::string("Exception thrown during open database: ") + e.what());
  } catch (...) {
    platform::consoleLog("Exception thrown during open database: unknown exception");
  }
  // Undo in reverse order: no registered, current or default database outlives the failure.
  if (madeCurrent) {
    platform::MutexLock hold(m_currentLock);
    // Another thread may have made a different database current since, and that choice is left
    // alone.
    if (m_currentDatabase == db) m_currentDatabase = nullptr;
  }
  if (madeCurrent && JVMB_QUILLA::VxDatabase::defaultDatabase() == db)
    JVMB_QUILLA::VxDatabase::setDefaultDatabase(nullptr);
  if (registered) m_openDatabases->removeObject(db);
  if (db) {
    // A second exception from the close is swallowed, so the caller still gets nil for the
    // original failure.
    try {
      db->closeDatabase();
    } catch (...) {
    }
  }
  return nullptr;
}

Ref<WZDatabase> WZDatabaseComponent::openDatabaseForLibraryPath(const std::string& libraryPath) {
  return openDatabaseForLibraryPathOptions(libraryPath, 0);
}

void WZDatabaseComponent::removeFromOpenDatabases(WZDatabase* database) {
  // Sent by the database's close, also from its destructor: compare pointers and never take
  // a reference of our own to it (a database being destroyed is held by neither field).
  if (!database) return;
  // Holds the reference past the lock. If it were the last one, releasing it under m_currentLock
  // could run the database's destructor, whose close comes back to this method and would take the
  // same lock again.
  Ref<WZDatabase> dropped;
  {
    platform::MutexLock hold(m_currentLock);
    if (m_currentDatabase.get() == database) {
      dropped = m_currentDatabase;
      m_currentDatabase = nullptr;
    }
  }
  if (dropped) JVMB_QUILLA::VxDatabase::setDefaultDatabase(nullptr);
  // The set removes by reference, so the matching member is taken from the snapshot rather than
  // wrapping the raw pointer in a new reference.
  Ref<platform::Object> member;
  auto members = m_openDatabases->allObjects();
  for (const Ref<platform::Object>& object : *members)
    if (object.get() == database) member = object;
  if (member) m_openDatabases->removeObject(member);
}

void WZDatabaseComponent::saveDatabase() {
  // Posted before the loop so that observers can act ahead of the saves; on other threads the
  // saves run without it.
  if (platform::isMainThread())
    platform::NotificationCenter::defaultCenter().postNotificationName(WZAlbumViewDictionarySaveNotification);
  // Iterates over a copied list of references, so a database closed meanwhile neither disturbs the
  // loop nor is destroyed during its save.
  for (const Ref<WZDatabase>& db : openDatabases()) db->saveDatabase();
}

void WZDatabaseComponent::addFileOperation(Ref<platform::Operation> operation) {
  if (!operation) return;
  // Counted before queueing: an operation that finishes at once and decrements would otherwise
  // take the count from 0 to -1 for a moment.
  m_fileIOsInProgress.fetch_add(1);
  m_fileQueue->addOperation(std::move(operation));
}

void WZDatabaseComponent::incrementFileIOsInProgress() { m_fileIOsInProgress.fetch_add(1); }
void WZDatabaseComponent::decrementFileIOsInProgress() { m_fileIOsInProgress.fetch_sub(1); }
void WZDatabaseComponent::incrementTrackFileWritesInProgress() { m_trackFileWritesInProgress.fetch_add(1); }
void WZDatabaseComponent::decrementTrackFileWritesInProgress() { m_trackFileWritesInProgress.fetch_sub(1); }
int64_t WZDatabaseComponent::fileIOsInProgress() const { return m_fileIOsInProgress.load(); }
int64_t WZDatabaseComponent::trackFileWritesInProgress() const { return m_trackFileWritesInProgress.load(); }
bool WZDatabaseComponent::taskViewStarted() const { return m_taskViewStarted.load(); }
void WZDatabaseComponent::setTaskViewStarted(bool started) { m_taskViewStarted.store(started); }

}  // namespace QZN
