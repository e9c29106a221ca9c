#pragma once
// Fixtures of the database tests: one log of events in order, fed by the engine's trace
// hook on every connection ("One: COMMIT TRANSACTION", "One: closed") and by entities that
// record the hooks the database sends them ("Alpha.closing"); and a small database of two
// files with an admin table and one table class per file.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Class.h"
#include "platform/Object.h"
#include "sql/VxKDatabaseManager.h"
#include "store/StoreTestSupport.h"
#include "store/VxAdminDataEntity.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"

namespace dbtest {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;

// Events of every thread, in the order they happened. Keeps the trace contexts of the
// connections it watches: declare it before the databases and connections of a test.
class EventLog {
 public:
  void add(std::string event) {
    std::lock_guard<std::mutex> g(mu_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> events() const {
    std::lock_guard<std::mutex> g(mu_);
    return events_;
  }
  void clear() {
    std::lock_guard<std::mutex> g(mu_);
    events_.clear();
  }
  // Statements a connection starts and its close, logged as "<name>: <sql>" and "<name>: closed".
  void trace(VxKDatabaseManager* connection, const std::string& name) {
    Context* context;
    {
      std::lock_guard<std::mutex> g(mu_);
      contexts_.push_back({this, name});
      context = &contexts_.back();
    }
    sqlite3_trace_v2(connection->db(), SQLITE_TRACE_STMT | SQLITE_TRACE_CLOSE, &EventLog::callback, context);
  }

 private:
  struct Context {
    EventLog* log;
    std::string name;
  };
  static int callback(unsigned type, void* ctx, void*, void* x) {
    auto* c = static_cast<Context*>(ctx);
    c->log->add(c->name + (type == SQLITE_TRACE_CLOSE ? std::string(": closed")
                                                      : ": " + std::string(static_cast<const char*>(x))));
    return 0;
  }
  mutable std::mutex mu_;
  std::vector<std::string> events_;
  std::deque<Context> contexts_;
};

// An entity (or admin entity) that logs the hooks it is sent, as "<table>.<hook>", with
// what the hook sees: whether it may still prepare SQL ("prep="), whether its connection
// still has live statements ("live="), and what the database answers for it by class and
// by table ("class=", "table=").
template <class Base>
class Recording : public Base {
 public:
  Recording(EventLog* log, std::string table, Ref<VxKDatabaseManager> connection, VxDatabase* database)
      : Base(std::move(table), std::move(connection), database), log_(log) {}

  // Runs inside the hook, after it is logged (gates of concurrency tests).
  std::function<void(const std::string& hook)> onHook;

  void willSaveDatabase() override {
    record("willSave");
    Base::willSaveDatabase();
  }
  void didOpenDatabase() override {
    record("didOpen");
    Base::didOpenDatabase();
  }
  void waitForOutstandingWrites() override {
    record("wait prep=" + bit(this->canPrepareSql()) + " live=" + bit(liveStatements()));
    Base::waitForOutstandingWrites();
  }
  void setEntityIsClosing(bool yes) override {
    record(yes ? "closing" : "open");
    Base::setEntityIsClosing(yes);
  }
  void uncacheAllModels() override {
    VxDatabase* db = this->database();
    std::string byClass = db && db->entityForClass(this->modelClass()) ? "yes" : "nil";
    std::string byTable = db && db->entityForTable(this->tableName()) ? "yes" : "nil";
    record("uncacheAll class=" + byClass + " table=" + byTable);
    Base::uncacheAllModels();
  }
  void recomputeNextModelId() override {
    record("recompute");
    Base::recomputeNextModelId();
  }
  bool createTableIfMissing() override {
    record("createTable");
    return failCreate ? false : Base::createTableIfMissing();
  }
  bool failCreate = false;

 private:
  static std::string bit(bool b) { return b ? "1" : "0"; }
  bool liveStatements() const {
    sqlite3* handle = this->databaseMgr() ? this->databaseMgr()->db() : nullptr;
    return handle && sqlite3_next_stmt(handle, nullptr) != nullptr;
  }
  void record(const std::string& hook) {
    log_->add(this->tableName() + "." + hook);
    if (onHook) onHook(hook);
  }
  EventLog* log_;
};

using RecordingEntity = Recording<VxEntity>;
using RecordingAdmin = Recording<VxAdminDataEntity>;

// The path of a test folder.
inline std::string folderOf(const storetest::TempDir& dir) {
  std::string folder = dir.file("");
  folder.pop_back();
  return folder;
}

inline const platform::Class* alphaClass() {
  static const platform::Class cls("DbTestAlpha", nullptr, nullptr);
  return &cls;
}
inline const platform::Class* betaClass() {
  static const platform::Class cls("DbTestBeta", nullptr, nullptr);
  return &cls;
}

// Two files in one folder: "One.db" with the admin table "AdminData" and the table "Alpha"
// (model class alphaClass()), "Two.db" with "Beta" (betaClass()). Every connection is
// traced into the log as "One" / "Two" and keeps one registered statement. A writable open
// creates the tables and begins a transaction.
class TestDatabase : public VxDatabase {
 public:
  TestDatabase(std::string folder, EventLog* log) : VxDatabase(std::move(folder)), log_(log) {}
  ~TestDatabase() override = default;

  bool openDatabaseWithOptions(VxDatabaseOptions options) override {
    if (isOpen()) return true;
    m_readOnly = (options & kOpenReadOnly) != 0;
    Ref<VxKDatabaseManager> one = openFile("One");
    Ref<VxKDatabaseManager> two = openFile("Two");
    if (!one || !two) return false;
    admin = makeRef<RecordingAdmin>(log_, "AdminData", one, this);
    if (!adminDataEntity()) setAdminDataEntity(admin);
    addEntityForClass(admin, nullptr);
    alpha = table("Alpha", one, alphaClass());
    beta = table("Beta", two, betaClass());
    if (!readOnly()) {
      createSchemaIfMissing();
      beginTransaction();
    }
    didOpenDatabase();
    return true;
  }

  // Kept by the test too (the database lets go of them at close).
  Ref<RecordingAdmin> admin;
  Ref<RecordingEntity> alpha, beta;

 private:
  Ref<VxKDatabaseManager> openFile(const std::string& name) {
    Ref<VxKDatabaseManager> connection = makeRef<VxKDatabaseManager>(databaseDirectoryPath() + "/" + name + ".db");
    if (!connection->openAsReadOnlyAttemptJournalCleanup(readOnly(), false)) return nullptr;
    log_->trace(connection.get(), name);
    makeRef<VxKPreparedSql>(connection, "select 1", true);  // registered with the connection
    addDatabaseManagerForName(connection, name + ".db");
    return connection;
  }
  Ref<RecordingEntity> table(const std::string& name, const Ref<VxKDatabaseManager>& connection,
                             const platform::Class* cls) {
    auto entity = makeRef<RecordingEntity>(log_, name, connection, this);
    entity->addFieldWithType(VxModelId, kIntegerPrimaryKey);
    entity->addFieldWithType("name", kVarchar);
    entity->setModelClass(cls);
    addEntityForClass(entity, cls);
    return entity;
  }
  EventLog* log_;
};

}  // namespace dbtest
