#pragma once
// Fixtures of the row-id index tests: the shared "Note" (tests/store/NoteTestSupport.h) in
// its index shape, three indexed columns (a text, an integer and a flag), with its
// "_RidIndexes" table, and readers that turn indexes, stored rows and table scans into plain
// maps of key -> ids for comparison.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/Class.h"
#include "platform/Locks.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "sql/VxLockedDictionary.h"
#include "store/NoteTestSupport.h"
#include "store/StoreTestSupport.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"
#include "store/VxRidIndex.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidList.h"

namespace ridindextest {

using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxEntity;
using JVMB_QUILLA::VxKDatabaseManager;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxRidIndex;
using JVMB_QUILLA::VxRidIndexEntity;
using JVMB_QUILLA::VxRidList;
using platform::makeRef;
using platform::Ref;
using platform::Value;

using Ids = std::set<uint64_t>;
using Lists = std::map<std::string, Ids>;  // key -> ids

inline Ids idsOf(const VxRidList* list) {
  Ids ids;
  if (list)
    list->forEachIdInSequence([&](uint64_t r) {
      ids.insert(r);
      return true;
    });
  return ids;
}

inline Ref<VxRidList> listOf(const Ids& ids) {
  auto l = makeRef<VxRidList>();
  for (uint64_t r : ids) l->setRid(r);
  return l;
}

// The lists of an index that hold ids (from the copies it hands readers).
inline Lists memoryOf(const VxRidIndex& index) {
  Lists out;
  if (Ref<JVMB_QUILLA::VxRidIndexLists> lists = index.indexesByValue())
    for (const auto& [key, list] : lists->plainDictionary())
      if (!list->isEmpty()) out[key] = idsOf(list.get());
  return out;
}

// The index's own list under an existing key (for its dirty mark).
inline Ref<VxRidList> ownList(VxRidIndex& index, const std::string& key) {
  return index.indexForValueCreateIfMissing(Value(key), true);
}

// The stored rows of one index: value -> decoded ids ("<damaged>" marks a blob that does
// not decode).
inline Lists storedOf(VxKDatabaseManager* db, const std::string& table, const std::string& indexName) {
  Lists out;
  auto rs = db->query("select value, ridIndex from " + table + " where indexName=?", indexName);
  while (rs && rs->next()) {
    std::string key = rs->stringForColumnIndex(0).value_or("<NULL>");
    auto blob = rs->dataForColumnIndex(1);
    Ref<VxRidList> list = blob ? VxRidList::createWithData(std::span<const uint8_t>(*blob)) : nullptr;
    out[list ? key : "<damaged>"] = idsOf(list.get());
  }
  if (rs) rs->close();
  return out;
}

// What an index of `column` must hold: the ids of the table grouped by the column's text.
inline Lists scanOf(VxKDatabaseManager* db, const std::string& table, const std::string& column) {
  Lists out;
  auto rs = db->query("select modelId, " + column + " from " + table);
  while (rs && rs->next())
    out[rs->stringForColumnIndex(1).value_or(JVMB_QUILLA::kRidIndexNullValue)].insert(
        static_cast<uint64_t>(rs->longLongForColumnIndex(0)));
  if (rs) rs->close();
  return out;
}

using notetest::Note;
using notetest::NoteColumns;
using notetest::NoteEntity;

// Note(modelId, name varchar, rank integer, flag integer), each indexed, and its
// Note_RidIndexes table, on one connection; tables are created when writable. The entity
// belongs to `database` when one is given.
struct NoteTable {
  static constexpr const char* kTable = "Note";
  static constexpr const char* kIndexTable = "Note_RidIndexes";

  explicit NoteTable(const std::string& path, bool readOnly = false, bool allowDuplicates = false,
                     const std::string& returnsIdColumn = JVMB_QUILLA::VxModelId, VxDatabase* database = nullptr) {
    db = storetest::openConnection(path, readOnly);
    indexes = makeRef<VxRidIndexEntity>(kIndexTable, db, database);
    indexes->setAllowsDuplicateIds(allowDuplicates);
    indexes->setReturnsIdColumn(returnsIdColumn);
    entity = makeRef<NoteEntity>(db, database, NoteColumns::indexShape(), kTable, indexes);
    if (!readOnly) entity->createTableIfMissing();
  }
  // Closing finalizes the statements registered with the connection (they hold it).
  ~NoteTable() {
    if (db) db->close();
  }
  NoteTable(const NoteTable&) = delete;
  NoteTable& operator=(const NoteTable&) = delete;
  Ref<VxRidIndex> index(const std::string& name) const { return entity->ridIndexForFieldName(name); }
  // A new record of this table (not yet persisted).
  Ref<Note> newNote(uint64_t id, Value name, Value rank = Value(), bool flag = false) const {
    auto note = makeRef<Note>(id, std::move(name), std::move(rank), flag);
    note->setDatabaseEntity(entity);
    return note;
  }
  // Inserts one row of the table directly.
  void insertRow(uint64_t id, const Value& name, const Value& rank, const Value& flag) {
    ASSERT_TRUE(db->update("insert into Note (modelId,name,rank,flag) values (?,?,?,?)", Value(id), name, rank, flag));
  }
  // Stores one row of the index table directly (a nil blob stores NULL).
  void insertStored(const std::string& indexName, const Value& key, const Value& blob) {
    ASSERT_TRUE(
        db->update("insert into Note_RidIndexes (indexName,value,ridIndex) values (?,?,?)", indexName, key, blob));
  }
  void insertStored(const std::string& indexName, const Value& key, const Ids& ids) {
    insertStored(indexName, key, Value::data(listOf(ids)->encodeAsData()));
  }
  Lists stored(const std::string& indexName) const { return storedOf(db.get(), kIndexTable, indexName); }
  Lists scan(const std::string& column) const { return scanOf(db.get(), kTable, column); }
  // Saves every index and waits until the writes have run.
  void save() {
    entity->willSaveDatabase();
    indexes->waitForOutstandingWrites();
  }

  Ref<VxKDatabaseManager> db;
  Ref<VxRidIndexEntity> indexes;
  Ref<NoteEntity> entity;
};

}  // namespace ridindextest
