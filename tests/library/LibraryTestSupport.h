#pragma once
// Fixtures of the library tests: a library database that opens the files of a library
// folder ("<library>/Database/<file>"), read-only or writable, at a schema minor version the
// test sets, and registers the table classes the test names; a library folder to write a
// fixture library into (tools/fixture's builder) or, for tables of a test's own, plain SQL;
// records cached as if loaded, the check that a batch loader frees its connection, and a
// capture of the console log.
//
//   auto db = makeRef<librarytest::TestLibraryDatabase>(dir.path(), 92, std::vector{librarytest::tableClass<
//       QZImageProxyStateEntity>("ImageProxies.tsdb", "QZImageProxyState", QZImageProxyState::staticClass())});
//   ASSERT_TRUE(db->openDatabaseWithOptions(kOpenReadOnly));

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/database/WZDatabase.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/Object.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKPreparedSql.h"
#include "sql/VxKResultSet.h"
#include "store/StoreTestSupport.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"
#include "tools/fixture/LibraryFixture.h"

namespace librarytest {

using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxDatabaseOptions;
using JVMB_QUILLA::VxEntity;
using JVMB_QUILLA::VxKDatabaseManager;
using platform::makeRef;
using platform::Ref;
using platform::Value;

// One table class to register: its file, its table name, the key class it is registered
// under (nil: by table only) and how it is made.
struct TableClass {
  std::string file;
  std::string tableName;
  const platform::Class* keyClass = nullptr;
  std::function<Ref<VxEntity>(const std::string& table, Ref<VxKDatabaseManager>, VxDatabase*)> make;
};

// The table class E (constructed as every table class is).
template <class E>
TableClass tableClass(std::string file, std::string table, const platform::Class* keyClass) {
  return {std::move(file), std::move(table), keyClass,
          [](const std::string& t, Ref<VxKDatabaseManager> m, VxDatabase* d) -> Ref<VxEntity> {
            return makeRef<E>(t, std::move(m), d);
          }};
}

// A plain table of "modelId" and "uuid" whose records are of class `Record`: a stand-in for
// the table class of a record whose own table class a test does not need.
template <class Record>
class StandInTable : public VxEntity {
 public:
  StandInTable(std::string table, Ref<VxKDatabaseManager> manager, VxDatabase* database)
      : VxEntity(std::move(table), std::move(manager), database) {
    addFieldWithType(JVMB_QUILLA::VxModelId, JVMB_QUILLA::kIntegerPrimaryKey);
    addFieldWithTypeOptions(JVMB_QUILLA::VxUuid, JVMB_QUILLA::kVarchar, JVMB_QUILLA::kCreateIndex);
    setModelClass(Record::staticClass());
  }
};

// The library database of the tests. The open opens every file its tables name (a missing
// file fails a read-only open), sets the schema minor version first, then makes and
// registers the table classes in the order given. The database closes in its destructor.
// Like every database it is reference counted: hold it in a Ref (makeRef).
class TestLibraryDatabase : public QZN::WZDatabase {
 public:
  TestLibraryDatabase(const std::string& libraryFolder, int64_t minorVersion, std::vector<TableClass> tables)
      : WZDatabase(libraryFolder), minor_(minorVersion), tables_(std::move(tables)) {}
  ~TestLibraryDatabase() override { closeDatabase(); }

  bool openDatabaseWithOptions(VxDatabaseOptions options) override {
    if (isOpen()) return true;
    m_readOnly = (options & JVMB_QUILLA::kOpenReadOnly) != 0;
    setSchemaMinorVersion(minor_);
    std::map<std::string, Ref<VxKDatabaseManager>> opened;
    for (const TableClass& t : tables_) {
      if (opened.count(t.file)) continue;
      auto connection = makeRef<VxKDatabaseManager>(databaseDirectoryPath() + "/" + t.file);
      if (!connection->openAsReadOnlyAttemptJournalCleanup(readOnly(), false)) return false;
      opened[t.file] = connection;
      addDatabaseManagerForName(connection, t.file);
    }
    for (const TableClass& t : tables_) {
      Ref<VxEntity> entity = t.make(t.tableName, opened[t.file], this);
      if (t.keyClass)
        addEntityForClass(entity, t.keyClass);
      else
        addEntityForTable(entity, t.tableName);
    }
    if (!readOnly()) createSchemaIfMissing();
    didOpenDatabase();
    return true;
  }

  template <class E>
  Ref<E> entity(const std::string& table) const {
    return platform::refCast<E>(entityForTable(table));
  }
  Ref<VxKDatabaseManager> connection(const std::string& file) const { return databaseManagerForName(file); }

 private:
  int64_t minor_;
  std::vector<TableClass> tables_;
};

// A persisted record of class T with `id` and `uuid`, cached by the database's entity for T
// as a record loaded earlier would be.
template <class T>
Ref<T> cachedRecord(VxDatabase& db, uint64_t id, const std::string& uuid) {
  auto record = JVMB_QUILLA::VxModel::createWithModelIdInDatabase<T>(Value(id), &db);
  EXPECT_TRUE(record);
  if (!record) return nullptr;
  record->cacheUuid(uuid);
  record->setIsPersisted();
  Ref<VxEntity> entity = db.entityForClass(T::staticClass());
  EXPECT_TRUE(entity);
  if (entity) entity->cacheModel(record);
  return record;
}

// Hands an open result set of the entity's whole table to its batch loader, which must free
// the connection at once: another thread can take it right after, and the caller's own close
// that follows changes nothing.
inline void expectBatchLoaderFreesTheConnection(VxEntity& entity, VxKDatabaseManager& connection) {
  Ref<JVMB_QUILLA::VxKResultSet> rs = entity.sqlForSelectWhere("")->queryWithArgs(Value::array());
  ASSERT_TRUE(rs);
  ASSERT_TRUE(connection.databaseLockHeldByCurrentThread());
  ASSERT_TRUE(entity.loadModelsFromResultSetLimit(rs.get(), 0));
  EXPECT_FALSE(connection.databaseLockHeldByCurrentThread());
  rs->close();  // the caller's own close
  EXPECT_FALSE(connection.databaseLockHeldByCurrentThread());
  bool otherThreadLocked = false;
  std::thread other([&] {
    otherThreadLocked = connection.tryLockDatabase();
    if (otherThreadLocked) connection.unlockDatabase();
  });
  other.join();
  EXPECT_TRUE(otherThreadLocked);
}

// The bytes of a file ("" when missing): a read-only library's files compare equal before
// and after.
inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects the console log while in scope.
class LogCapture {
 public:
  LogCapture() {
    previous_ = platform::setConsoleLogSink([this](std::string_view line) {
      std::lock_guard<std::mutex> g(mu_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { platform::setConsoleLogSink(previous_); }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> g(mu_);
    return lines_;
  }

 private:
  platform::LogSink previous_;
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// A library folder removed at the end of the test (empty until written).
class LibraryFolder : public storetest::TempDir {
 public:
  std::string databaseFile(const std::string& file) const { return path() + "/Database/" + file; }
  // Writes the builder's library into the folder; false with a test failure when it refuses.
  bool write(libraryfixture::LibraryBuilder& builder) const {
    if (builder.write(path())) return true;
    ADD_FAILURE() << builder.error();
    return false;
  }
  // Runs `sql` (statements separated by ";") on a file of the "Database" folder, both made
  // when missing; false with a test failure when the engine refuses it.
  bool exec(const std::string& file, const std::string& sql) const {
    std::filesystem::create_directories(path() + "/Database");
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(databaseFile(file).c_str(), &db) == SQLITE_OK;
    char* message = nullptr;
    ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok) ADD_FAILURE() << file << ": " << (message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    sqlite3_close(db);
    return ok;
  }
};

// The options the plug-in opens a library with: read-only.
inline constexpr VxDatabaseOptions kOpenAsPlugIn = 0x30;

// Writes `builder`'s library into `folder` and opens it (read-only, as the plug-in opens a
// library, unless `options` say otherwise); a refused write or open is a test failure.
inline Ref<QZN::WZDatabase> openFixtureLibrary(const LibraryFolder& folder, libraryfixture::LibraryBuilder& builder,
                                               VxDatabaseOptions options = kOpenAsPlugIn) {
  EXPECT_TRUE(folder.write(builder));
  auto db = makeRef<QZN::WZDatabase>(folder.path());
  EXPECT_TRUE(db->openDatabaseWithOptions(options));
  return db;
}

// A fixture library of a test's own rows, opened by `open` and closed at the end of the test.
// Fixtures derive from it and add the row ids they keep.
struct OpenedFixtureLibrary {
  LibraryFolder dir;
  Ref<QZN::WZDatabase> db;

  void open(libraryfixture::LibraryBuilder& builder, VxDatabaseOptions options = kOpenAsPlugIn) {
    db = openFixtureLibrary(dir, builder, options);
  }
  ~OpenedFixtureLibrary() {
    if (db) db->closeDatabase();
  }
  // The connection of the main library file.
  VxKDatabaseManager* library() const { return db->databaseManager().get(); }
};

// The set of the numbers `list` names, as a lookup of record ids answers it.
inline Value idSet(std::initializer_list<int64_t> list) {
  platform::ValueSet s;
  for (int64_t i : list) s.insert(Value(i));
  return Value::set(std::move(s));
}

}  // namespace librarytest
