#pragma once
// The entity tests' table: the shared "Note" (tests/store/NoteTestSupport.h) in its entity
// shape (modelId, uuid, name, and the lazy "size" and "modDate"), or without the uuid
// column, on a writable connection of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/Value.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/NoteTestSupport.h"
#include "store/StoreTestSupport.h"
#include "store/VxEntity.h"
#include "store/VxUuidModel.h"

namespace storetest {

using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxEntity;
using JVMB_QUILLA::VxKResultSet;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxUuidModel;

using notetest::note;
using notetest::Note;
using notetest::NoteColumns;
using notetest::NoteEntity;

// A writable connection with the Note table made by the entity.
struct NoteTable {
  TempDir dir;
  Ref<VxKDatabaseManager> db;
  Ref<NoteEntity> entity;
  explicit NoteTable(bool withUuid = true, VxDatabase* database = nullptr) {
    db = openConnection(dir.file("notes.db"));
    entity = platform::makeRef<NoteEntity>(db, database, NoteColumns::entityShape(withUuid));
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
