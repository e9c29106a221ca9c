#pragma once
// VxIncrementalUpgrader: adds columns to the tables of an existing database folder when a
// schema grows: it opens the folder's files one at a time as writable connections and, for
// each new field, adds the column, fills it with a default value and creates its index.
// Reading the stored versions, deciding what to upgrade and upgrading data are hooks.
//
// Threading: one thread at a time.
//
//   MyUpgrader u(folder);
//   u.incrementalAddFieldToDatabaseForEntityDefaultValue("rating", "Library.db", entity, Value(0));

#include <cstdint>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

namespace JVMB_QUILLA {

class VxDatabase;
class VxEntity;
class VxKDatabaseManager;

class VxIncrementalUpgrader : public platform::Object {
  QUILLAN_CLASS
 public:
  // initWithDatabaseDirPath:.
  explicit VxIncrementalUpgrader(std::string databaseDirectoryPath);
  // Closes the open connection first.
  ~VxIncrementalUpgrader() override;

  const std::string& databaseDirectoryPath() const { return m_databasePath; }
  void setUpgradingFromMajorVersionMinorVersion(int64_t major, int64_t minor);
  int64_t upgradingFromMajorVersion() const { return m_upgradingFromMajorVersion; }
  int64_t upgradingFromMinorVersion() const { return m_upgradingFromMinorVersion; }

  virtual void readVersionNumbers();                                     // hook: nothing
  virtual bool incrementalSchemaUpgrade();                               // hook: NO
  virtual void incrementalDataUpgradeForDatabase(VxDatabase* database);  // hook: nothing

  // The open connection of that file (opened writable, the previous one closed); nil when
  // the name is empty or the open fails.
  platform::Ref<VxKDatabaseManager> dbMgrForDatabaseName(const std::string& name);
  void incrementalAddFieldToDatabaseForEntityDefaultValue(const std::string& field, const std::string& databaseName,
                                                          VxEntity* entity, const platform::Value& defaultValue);
  // Closes and forgets the open connection and its file name.
  void close();

 private:
  std::string m_databasePath;
  std::string m_databaseName;
  platform::Ref<VxKDatabaseManager> m_databaseManager;
  int64_t m_upgradingFromMajorVersion = 0;
  int64_t m_upgradingFromMinorVersion = 0;
};

}  // namespace JVMB_QUILLA
