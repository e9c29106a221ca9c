#pragma once
// The one record class and table class of the store tests: "Note". The table's columns come
// in three shapes, chosen with NoteColumns, for the three kinds of tests that use it:
//
//   entity tests (the default): modelId, [uuid,] name, size (lazy), modDate (lazy)
//   query tests (queryShape):   modelId, uuid, name, folderId, rating, body (blob, lazy),
//                               max(modelId) (derived)
//   index tests (indexShape):   modelId, name, rank, flag, each with a row-id index
//
// The record answers every getter by name ("name", "folderId", "rating", "rank", "flag",
// "versionId"); what its table has no column for stays nil. The table class records what
// the tests look at: the rows it built, the flush hook's ids, the where texts it was handed
// and the models deleted.
//
//   auto notes = platform::makeRef<notetest::NoteEntity>(db, database, notetest::NoteColumns::queryShape());
//   auto n = notetest::note(7, "U7");   // persisted, not cached

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Class.h"
#include "platform/Value.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxUuidModel.h"

namespace notetest {

using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxEntity;
using JVMB_QUILLA::VxKDatabaseManager;
using JVMB_QUILLA::VxKResultSet;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxRidIndexEntity;
using platform::Ref;
using platform::Value;

class Note : public JVMB_QUILLA::VxUuidModel {
  QUILLAN_CLASS
 public:
  Note() = default;
  // A record made by hand (not loaded, not persisted): the values the indexes read.
  Note(uint64_t modelId, Value name, Value rank = Value(), bool flag = false, uint64_t versionId = 0);

  Value name() const;
  Value folderId() const;
  Value rating() const;
  Value rank() const;
  bool flag() const;
  uint64_t versionId() const { return _versionId; }
  // The value of a column by its name; nil for a name that is no column of the record.
  Value valueForField(const std::string& field) const;

  // Row loaders set the values without a write.
  void cacheName(Value v);
  void cacheFolderId(Value v);
  void cacheRating(Value v);
  void cacheRank(Value v);
  void cacheFlag(bool v);
  // The record's setter: the write (which moves the id in an index), then the new value.
  void setName(Value v) {
    writeValueToField(v, "name");
    cacheName(std::move(v));
  }

  // Tells its entity the id asked about (NoteEntity::asked); keeps the model when the
  // entity says so (keepOnFlush).
  bool flushModel() override;

 private:
  Value _name GUARDED_BY(_spinlock);
  Value _folderId GUARDED_BY(_spinlock);
  Value _rating GUARDED_BY(_spinlock);
  Value _rank GUARDED_BY(_spinlock);
  bool _flag GUARDED_BY(_spinlock) = false;
  uint64_t _versionId = 0;
};

// The columns of the table besides modelId and name.
struct NoteColumns {
  bool uuid = true;
  bool sizeAndModDate = true;    // lazy "size" (integer) and "modDate" (timestamp)
  bool folderAndRating = false;  // "folderId", "rating", a lazy "body" blob, the derived "max(modelId)"
  bool rankAndFlag = false;      // "rank" (integer) and "flag" (bool)
  int32_t indexOptions = 0;      // options of "name", "rank" and "flag" (kRidIndex in the index shape)
  int32_t folderIdOptions = 0;   // options of "folderId"

  static NoteColumns entityShape(bool uuid = true) { return {.uuid = uuid}; }
  // With `indexedFolders`, "folderId" has a row-id index (the entity needs a row-id index entity).
  static NoteColumns queryShape(bool indexedFolders = false);
  static NoteColumns indexShape();
};

class NoteEntity : public VxEntity {
 public:
  NoteEntity(Ref<VxKDatabaseManager> db, VxDatabase* database, NoteColumns columns = {}, std::string table = "Note",
             Ref<VxRidIndexEntity> ridIndexEntity = nullptr);

  // Reads the columns by name, so any select list of the table loads; a row whose name is
  // "skip" builds nothing. Counts the rows built.
  Ref<VxModel> loadModelFromResultSet(VxKResultSet* rs) override;
  // The index shape inserts the record's row (its persist fields, by name).
  void persistModel(VxModel* model) override;
  void whereUsed(const std::string& where) override { usedWheres.push_back(where); }
  std::vector<std::string> infoDictionaryColumns() override { return infoColumns; }
  void willDeleteModel(VxModel* model) override { deletedIds.push_back(model->modelId()); }
  // uuid -> name of every row; nil without rows.
  Value loadInfoDictionariesFromResultSet(VxKResultSet* rs) override;

  // Whether some thread holds the entity's spin lock right now.
  bool spinLockHeld();

  const NoteColumns columns;
  std::atomic<int> rowsBuilt{0};
  std::vector<uint64_t> asked;  // ids whose flush hook ran, in order
  bool keepOnFlush = false;     // the flush hook records and keeps the model
  std::vector<std::string> usedWheres;
  std::vector<std::string> infoColumns;
  std::vector<uint64_t> deletedIds;  // the models handed to the delete hook, in order
};

// A persisted record with this id (and uuid), not cached.
Ref<Note> note(uint64_t id, const std::string& uuid = "");

}  // namespace notetest
