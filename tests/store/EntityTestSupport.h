#pragma once
// A small table class and its record class for the entity tests: "Note" (modelId, uuid,
// name, and a lazy "size"), or without the uuid column. The row loader counts the rows it
// builds and skips rows whose name is "skip"; the record's flush hook records the ids it
// was asked about and, when told to, keeps the model.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/Value.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/StoreTestSupport.h"
#include "store/VxEntity.h"
#include "store/VxUuidModel.h"

namespace storetest {

using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxEntity;
using JVMB_QUILLA::VxKResultSet;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxUuidModel;

class TestNote : public VxUuidModel {
 public:
  Value name() const {
    std::lock_guard<platform::SpinLock> g(_spinlock);
    return _name;
  }
  void cacheName(Value v) {
    std::lock_guard<platform::SpinLock> g(_spinlock);
    _name = std::move(v);
  }
  bool flushModel() override;

 private:
  Value _name;
};

class NoteEntity : public VxEntity {
 public:
  NoteEntity(Ref<VxKDatabaseManager> db, VxDatabase* database, bool withUuid = true, std::string table = "Note")
      : VxEntity(std::move(table), std::move(db), database) {
    addFieldWithType(JVMB_QUILLA::VxModelId, JVMB_QUILLA::kIntegerPrimaryKey);
    if (withUuid) addFieldWithType(JVMB_QUILLA::VxUuid, JVMB_QUILLA::kVarchar);
    addFieldWithType("name", JVMB_QUILLA::kVarchar);
    addFieldWithTypeOptions("size", JVMB_QUILLA::kInteger, JVMB_QUILLA::kLazyLoad);
    addFieldWithTypeOptions(JVMB_QUILLA::VxModDate, JVMB_QUILLA::kTimestamp, JVMB_QUILLA::kLazyLoad);
  }

  // Columns: modelId, [uuid,] name.
  Ref<VxModel> loadModelFromResultSet(VxKResultSet* rs) override {
    int64_t c = 1;
    Value uuid;
    if (hasUuidField()) {
      auto u = rs->stringForColumnIndex(c++);
      uuid = u ? Value(*u) : Value();
    }
    auto name = rs->stringForColumnIndex(c);
    if (name && *name == "skip") return nullptr;
    rowsBuilt.fetch_add(1);
    auto n = platform::makeRef<TestNote>();
    Value id = rs->intNumberForColumnIndex(0);
    n->setModelId(id.isNil() ? 0 : id.unsignedLongLongValue());
    n->cacheUuid(uuid);
    n->cacheName(name ? Value(*name) : Value());
    n->setIsPersisted();
    return n;
  }

  // Whether some thread holds the entity's spin lock right now.
  bool spinLockHeld() {
    if (!_spinlock.try_lock()) return true;
    _spinlock.unlock();
    return false;
  }

  std::atomic<int> rowsBuilt{0};
  std::vector<uint64_t> asked;  // ids whose flush hook ran, in order
  bool keepOnFlush = false;     // the flush hook records and keeps the model
};

inline bool TestNote::flushModel() {
  auto entity = platform::refCast<NoteEntity>(databaseEntity());
  if (entity) {
    entity->asked.push_back(modelId());
    if (entity->keepOnFlush) return false;
  }
  return VxUuidModel::flushModel();
}

// A persisted record with this id (and uuid), not cached.
inline Ref<TestNote> note(uint64_t id, const std::string& uuid = "") {
  auto n = platform::makeRef<TestNote>();
  n->setModelId(id);
  if (!uuid.empty()) n->cacheUuid(Value(uuid));
  n->setIsPersisted();
  return n;
}

// A writable connection with the Note table made by the entity.
struct NoteTable {
  TempDir dir;
  Ref<VxKDatabaseManager> db;
  Ref<NoteEntity> entity;
  explicit NoteTable(bool withUuid = true, VxDatabase* database = nullptr) {
    db = openConnection(dir.file("notes.db"));
    entity = platform::makeRef<NoteEntity>(db, database, withUuid);
    EXPECT_TRUE(entity->createTableIfMissing());
  }
  // The cache and its models hold each other until the models are uncached.
  ~NoteTable() {
    entity->uncacheAllModels();
    if (db) db->close();
  }
  void insert(int64_t id, const std::string& name, const std::string& uuid = "") {
    if (entity->hasUuidField())
      EXPECT_TRUE(db->update("insert into Note (modelId, uuid, name) values (?,?,?)", id,
                             uuid.empty() ? Value::null() : Value(uuid), name));
    else
      EXPECT_TRUE(db->update("insert into Note (modelId, name) values (?,?)", id, name));
  }
  // The number of statements run while `trace` was on that start with `prefix`.
  static size_t countStarting(const StatementTrace& trace, const std::string& prefix) {
    size_t n = 0;
    for (const auto& s : trace.statements()) n += s.rfind(prefix, 0) == 0;
    return n;
  }
};

}  // namespace storetest
