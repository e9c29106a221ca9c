#pragma once
// VxAdminDataEntity: the table of a database's own properties, name and value pairs grouped
// by area: whether the last close was clean, the database's uuid, creation date and schema
// version, synchronisation dates, the next model id of each table, and what other parts
// store there. Text values, numbers and dates go to "propertyValue", data to
// "blobPropertyValue". Writes are queued through the entity's write path; reads are
// single-value queries. A nil (empty) area means "database".
//
// Threading: writes and reads may come from any thread (the first markAsDirty from any
// thread that allocates a model id). Reads do not wait for queued writes: a value written a
// moment before may not be visible until the write queue has run it.
//
//   auto admin = platform::makeRef<VxAdminDataEntity>("WZAdminData", manager, db.get());
//   db->addEntityForClass(admin, nullptr);
//   admin->setDatabaseUuid("...");

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Locks.h"
#include "store/VxEntity.h"

namespace JVMB_QUILLA {

inline constexpr const char* kAdminPlistPropertyArea = "plist";
inline constexpr const char* kAdminGeoLocatePropertyArea = "geoLocate";

class VxAdminDataEntity : public VxEntity {
  QUILLAN_CLASS
 public:
  // The base initializer, the five columns and the unique (propertyName, propertyArea)
  // index; no models; registers itself as the database's admin-data entity.
  VxAdminDataEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager, VxDatabase* database);
  ~VxAdminDataEntity() override;

  // Never closing, so that the close can still write "closedClean".
  void setEntityIsClosing(bool yes) override;

  // Generic properties.
  void updatePropertyPropertyAreaPropertyName(const Value& value, const std::string& area, const std::string& name);
  void updateBlobPropertyPropertyAreaPropertyName(const Value& data, const std::string& area, const std::string& name);
  Value numberPropertyForAreaPropertyName(const std::string& area, const std::string& name);
  std::optional<std::string> stringPropertyForAreaPropertyName(const std::string& area, const std::string& name);
  std::optional<platform::Bytes> blobPropertyForAreaPropertyName(const std::string& area, const std::string& name);
  bool propertyExistsForAreaPropertyName(const std::string& area, const std::string& name);
  // "insert or replace into T (propertyArea,propertyName,propertyValue|blobPropertyValue)
  // values (?,?,?)", made on first use, prepared.
  Ref<VxKPreparedSql> updateTablePropertySql();
  Ref<VxKPreparedSql> updateTableBlobPropertySql();

  // Named properties.
  void setClosedCleanly(bool clean);
  // Read once, then remembered.
  bool closedCleanly();
  void setLastLaunchClosedClean();
  // The first call with YES writes "closedClean" = NO; every other call does nothing.
  void markAsDirty(bool dirty);
  void setDatabaseUuid(const std::string& uuid);
  std::optional<std::string> databaseUuid();
  void setCreateDate(platform::Date date);
  std::optional<platform::Date> createDate();
  void setMajorVersion(const Value& version);
  Value majorVersion();
  void setMinorVersion(const Value& version);
  Value minorVersion();
  // A nil date stores the current time.
  void setSyncDateForDatabaseUuid(std::optional<platform::Date> date, const std::string& uuid);
  std::optional<platform::Date> syncDateForDatabaseUuid(const std::string& uuid);
  // Other database's uuid -> stored value as text.
  Value syncDates();
  void setNextIdForEntity(uint64_t nextId, const std::string& tableName);
  uint64_t nextIdForEntity(const std::string& tableName);  // 0 when none

 private:
  // The write statement kept in `slot`, made and prepared on first use.
  Ref<VxKPreparedSql> writeStatement(VxKeptStatement& slot, const char* valueColumn);
  // Queues `value` (nil: NULL) as the row (area, name) through `statement`.
  void writeProperty(const Ref<VxKPreparedSql>& statement, const Value& value, const std::string& area,
                     const std::string& name);

  // The statements and the remembered answer are made on first use by whichever thread
  // comes first (the first markAsDirty comes from any thread allocating an id); their
  // locks are held only to install or read them, never while SQL is prepared or run.
  VxKeptStatement m_updateTablePropertySql;
  VxKeptStatement m_updateTableBlobPropertySql;
  mutable platform::SpinLock m_lock;
  std::optional<bool> m_closedClean GUARDED_BY(m_lock);
  std::atomic<bool> m_isDirty{false};
};

}  // namespace JVMB_QUILLA
