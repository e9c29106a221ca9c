#pragma once
// VxDatabase: a set of SQL database files in one folder, opened, saved and closed together.
//
// One connection per file (registered by file name), one entity per table (registered by
// model class and by table name), the admin-data entity, the file reservations taken while
// open and a background action queue (at most 2 operations at a time). It broadcasts
// maintenance and transactions to its connections and hooks to its entities, closes in a
// fixed order, and runs the row-id queries of the smart-album selects. The class keeps the
// process-wide default database, the default database per model class, the closed
// placeholder `noDatabase()` ("<no database>") and the object that finds an open database
// by its uuid.
//
// VxDatabase opens nothing itself: a subclass overrides openDatabaseWithOptions (and, where
// it extends them, closeDatabase, willSaveDatabase, flushCachedModels). A subclass whose
// close extends the base calls closeDatabase() from its own destructor too: the base's
// destructor only reaches the base's close.
//
// Threading: a database is opened and closed on one thread. While open, entities and
// connections are looked up from any thread; the registries are filled during the open and
// emptied by the close, and not written in between (a read-write lock of the database
// keeps lookups during the close sound; it is never held while an entity or connection is
// called). The background action queue runs on threads of its own; the close waits for it
// before it touches the entities. The class-level default database is read and replaced
// under a process-wide spin lock and handed out as a reference of the caller's own; the
// per-class map is a locked dictionary; the uuid lookup is installed once.
//
//   auto db = platform::makeRef<LibraryDatabase>(folder);
//   if (db->openDatabaseWithOptions(kOpenReadOnly)) {
//     auto e = db->entityForClass(Note::staticClass());
//     ...
//     db->closeDatabase();
//   }

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Class.h"
#include "platform/Locks.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "sql/VxKPreparedSql.h"
#include "store/VxEntity.h"

namespace platform {
class OperationQueue;
}

namespace JVMB_QUILLA {

class VxAdminDataEntity;
class VxFSReservation;
class VxKCanceler;
class VxKDatabaseManager;
class VxRidList;

// The option flags of openDatabaseWithOptions, interpreted by the subclass.
using VxDatabaseOptions = uint32_t;
inline constexpr VxDatabaseOptions kOpenReadOnly = 16;
// Synchronicity levels of setSynchronicity.
inline constexpr int64_t kDBSynchronousOff = 0;
// The uuid of the closed placeholder database.
inline constexpr const char* kNoDatabaseUuid = "<no database>";

class VxDatabase;

// Finds an open database by its uuid (installed once with setDatabaseUuidLookup).
class VxDatabaseUuidLookupProtocol : public platform::Object {
 public:
  virtual platform::Ref<VxDatabase> databaseForUuid(const std::string& uuid) = 0;
};

class VxDatabase : public platform::Object {
  QUILLAN_CLASS
 public:
  using Value = platform::Value;
  template <class T>
  using Ref = platform::Ref<T>;

  // ===== Creation and release =============================================================

  // initWithDatabasePath: a closed database over the folder, not read-only.
  explicit VxDatabase(std::string databaseDirectoryPath);
  // initAsClosedDatabase: a placeholder that is never opened (uuid "<no database>").
  struct ClosedDatabase {};
  explicit VxDatabase(ClosedDatabase);
  // closeDatabase (the base's), then releaseAllReservations.
  ~VxDatabase() override;
  // The shared closed placeholder, made on first use.
  static Ref<VxDatabase> noDatabase();
  std::string description() const override;

  // ===== Registration (during the subclass's open) ========================================

  // Both non-nil, else nothing; makes the database open.
  void addDatabaseManagerForName(Ref<VxKDatabaseManager> manager, const std::string& name);
  Ref<VxKDatabaseManager> databaseManagerForName(const std::string& name) const;
  // Registers under the class and under the entity's own table name; builds its lists.
  void addEntityForClass(Ref<VxEntity> entity, const platform::Class* modelClass);
  // Registers under the entity's own table name only (the name given is not used).
  void addEntityForTable(Ref<VxEntity> entity, const std::string& tableName);
  void setAdminDataEntity(Ref<VxAdminDataEntity> entity);
  Ref<VxAdminDataEntity> adminDataEntity() const;
  // The same on the default database.
  static void classAddEntityForClass(Ref<VxEntity> entity, const platform::Class* modelClass);
  static void classAddEntityForTable(Ref<VxEntity> entity, const std::string& tableName);

  // ===== Lookups ==========================================================================

  // Nil when none is registered or while that entity is closing.
  Ref<VxEntity> entityForClass(const platform::Class* modelClass) const;
  // Nil for an empty name; no closing test.
  Ref<VxEntity> entityForTable(const std::string& tableName) const;
  static Ref<VxEntity> classEntityForClass(const platform::Class* modelClass);
  static Ref<VxEntity> classEntityForTable(const std::string& tableName);
  const std::string& uuid() const { return m_uuid; }
  // Keeps the uuid and stores it as the admin property "databaseUuid".
  void setUuid(const std::string& uuid);
  const std::string& databaseDirectoryPath() const { return m_databaseDirectoryPath; }
  const Ref<platform::OperationQueue>& backgroundActionQueue() const { return m_backgroundActionQueue; }
  bool readOnly() const { return m_readOnly; }
  bool isOpen() const { return m_isOpen.load(); }
  void setIsOpen(bool open) { m_isOpen.store(open); }
  bool isVault() const { return m_isVault.load(); }
  void setIsVault(bool vault) { m_isVault.store(vault); }
  int64_t schemaMajorVersion() const { return m_schemaMajorVersion; }
  void setSchemaMajorVersion(int64_t v) { m_schemaMajorVersion = v; }
  int64_t schemaMinorVersion() const { return m_schemaMinorVersion; }
  void setSchemaMinorVersion(int64_t v) { m_schemaMinorVersion = v; }

  // ===== Hooks for subclasses =============================================================

  [[nodiscard]] virtual bool openDatabaseWithOptions(VxDatabaseOptions options);  // NO in the base
  virtual void willSaveDatabase();        // every entity saves its row-id indexes
  virtual void didOpenDatabase();         // every entity loads its row-id indexes
  virtual void flushCachedModels();       // one flush sweep step per entity
  virtual void repairIndexes();           // repairRidIndexes on every entity
  virtual void processShortDelayTasks();  // does nothing
  // The close, in its fixed order; nothing when no connection is registered.
  virtual void closeDatabase();

  // ===== Whole-database operations ========================================================

  void saveDatabase();  // commitAndBeginNewTransaction
  void saveNextModelIds();
  void recomputeNextModelIds();
  void waitForOutstandingWrites();  // does not catch
  bool createSchemaIfMissing();

  // Broadcasts to the registered connections, in name order.
  //
  // Nothing on a read-only database, read-only connections skipped, an exception from a
  // connection propagates (the connections after it are not reached):
  void analyze();
  // ... then analyze() again and refreshPreparedSql on every entity (the engine's vacuum
  // and analyze finalize the connection's statements).
  void vacuum();
  // Nothing on a read-only database, read-only connections skipped; an exception from one
  // connection is caught and the next one still receives the operation. The three that
  // save send willSaveDatabase first.
  void beginTransaction();
  void commit();                         // backgroundCommit
  void commitAndBeginNewTransaction();   // backgroundCommitAndBeginNewTransaction
  void setSynchronicity(int64_t level);  // kDBSynchronousOff, 1 normal, 2 full
  // Sent to every connection, read-only ones too; an exception from one is caught.
  void setBackgroundWritingEnabled(bool enabled);
  // Note: a read-only connection in exclusive mode keeps the shared lock of its first read
  // until it closes, which keeps every writer of the file (the photo application) waiting
  // for as long. Nothing in the library's read-only load sets it.
  void setLockingModeToExclusive(bool exclusive);

  // ===== Row-id queries ===================================================================

  // The road by which the smart-album selects fill row-id lists: sets column 0 of every
  // row of the query into `list`, which keeps the ids it held. Nothing for a nil
  // connection or list. A canceled canceler, an SQL error or a raised exception ends the
  // rows early; the ids read so far stay in the list.
  //
  // The query runs as given: callers bind every value through `args` ("?", "#?") and never
  // splice stored values (names, uuids, text read from the library) into the text.
  void insertIntoRidListFromDatabaseMgrCancelerIdsForQueryWithArgs(VxRidList* list, VxKDatabaseManager* manager,
                                                                   VxKCanceler* canceler, const VxKSqlSource& query,
                                                                   const Value& args);
  void insertIntoRidListFromDatabaseMgrIdsForQueryWithArgs(VxRidList* list, VxKDatabaseManager* manager,
                                                           const VxKSqlSource& query, const Value& args) {
    insertIntoRidListFromDatabaseMgrCancelerIdsForQueryWithArgs(list, manager, nullptr, query, args);
  }
  // The values follow the query, one per argument of its statement (a text is made into a
  // statement first); nil stands for NULL.
  template <class... A>
  void insertIntoRidListFromDatabaseMgrIdsForQuery(VxRidList* list, VxKDatabaseManager* manager,
                                                   const VxKSqlSource& query, const A&... v) {
    insertIntoRidListGatheringArgs(list, manager, nullptr, query, platform::ValueArray{Value(v)...});
  }
  template <class... A>
  void insertIntoRidListFromDatabaseMgrCancelerIdsForQuery(VxRidList* list, VxKDatabaseManager* manager,
                                                           VxKCanceler* canceler, const VxKSqlSource& query,
                                                           const A&... v) {
    insertIntoRidListGatheringArgs(list, manager, canceler, query, platform::ValueArray{Value(v)...});
  }

  // ===== File reservations ================================================================

  // Makes a reservation for the path and tries to acquire it (then up to 10 more times, a
  // second apart); it is kept, granted or not, and released at close.
  void acquireFSReservationOnPath(const std::string& path);
  void onCloseReleaseReservation(Ref<VxFSReservation> reservation);
  void releaseAllReservations();
  void releaseFSReservation() { releaseAllReservations(); }

  // ===== Class-level registries ===========================================================

  static void setDefaultDatabase(Ref<VxDatabase> database);
  // A retained reference: valid whatever another thread sets meanwhile.
  static Ref<VxDatabase> defaultDatabase();
  static void setDefaultDatabaseForModelClassOverwriteExisting(Ref<VxDatabase> database,
                                                               const platform::Class* modelClass, bool overwrite);
  // The database stored for the class, else the default database.
  static Ref<VxDatabase> defaultDatabaseForModelClass(const platform::Class* modelClass);
  // Installs the lookup object when none is installed yet.
  static void setDatabaseUuidLookup(Ref<VxDatabaseUuidLookupProtocol> lookup);
  // Nil without a lookup object.
  static Ref<VxDatabase> databaseForUuid(const std::string& uuid);
  // Forgets the default database, the defaults per class and the uuid lookup (tests that
  // must not share process-wide state). The closed placeholder stays.
  static void resetClassStateForTesting();

 protected:
  // For the subclass's own state; the base never takes it.
  platform::SpinLock m_spinlock;
  std::string m_uuid;
  std::string m_databaseDirectoryPath;
  int64_t m_schemaMajorVersion = 0;
  int64_t m_schemaMinorVersion = 0;
  // The registries: see m_registryLock.
  std::unordered_map<const platform::Class*, Ref<VxEntity>> m_entitiesByClass GUARDED_BY(m_registryLock);
  std::map<std::string, Ref<VxEntity>> m_entitiesByTable GUARDED_BY(m_registryLock);
  Ref<VxAdminDataEntity> m_adminDataEntity GUARDED_BY(m_registryLock);
  std::map<std::string, Ref<VxKDatabaseManager>> m_databaseMgrsByName GUARDED_BY(m_registryLock);
  bool m_readOnly = false;  // set by the subclass's open
  std::atomic<bool> m_isOpen{false};
  std::atomic<bool> m_isVault{false};
  std::vector<Ref<VxFSReservation>> m_reservations;
  Ref<platform::OperationQueue> m_backgroundActionQueue;

 private:
  // The statement of `query` on `manager`, its arguments gathered from `varArgs`, then the
  // main form.
  void insertIntoRidListGatheringArgs(VxRidList* list, VxKDatabaseManager* manager, VxKCanceler* canceler,
                                      const VxKSqlSource& query, const platform::ValueArray& varArgs);
  // Snapshots of the registries, taken under m_registryLock: hooks and broadcasts run over
  // them with no lock held, so an entity or connection may look the database up meanwhile.
  std::vector<Ref<VxEntity>> entitiesSnapshot() const;
  std::vector<Ref<VxKDatabaseManager>> connectionsSnapshot() const;
  // Sends `send` to every registered connection in name order, skipping read-only ones when
  // asked. With `catching`, a platform::Exception from one connection is caught (its
  // logErrors is asked, the answer ignored) and the loop goes on with the next.
  template <class F>
  void eachConnection(bool skipReadOnly, bool catching, F send);

  // Guards the three registries against lookups from other threads while the open fills
  // them and the close empties them. Never held while an entity or connection is called.
  mutable platform::SharedMutex m_registryLock;
};

}  // namespace JVMB_QUILLA
