#pragma once
// A small two-table store for the query tests: notes and folders in one database file, a
// database subclass that opens it and registers both entities, and a uuid lookup so that
// addresses find the open databases (installUuidLookup).
//
//   Note:                 the shared "Note" (tests/store/NoteTestSupport.h) in its query shape:
//                         modelId, uuid, name, folderId, rating, body (blob, lazy), max(modelId) (derived)
//   Folder (FolderModel): modelId, uuid, name
//
//   auto db = makeRef<querytest::QueryDatabase>(dir.file("q.db"), "db-one");
//   ASSERT_TRUE(db->open());
//   auto notes = db->notes()->modelsWhere("folderId=?", 10);

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"
#include "sql/VxKDatabaseManager.h"
#include "store/NoteTestSupport.h"
#include "store/StoreTestSupport.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"
#include "store/VxModelFilter.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidList.h"
#include "store/VxUuidModel.h"

namespace querytest {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;

using notetest::Note;
using notetest::NoteColumns;
using notetest::NoteEntity;

class FolderModel : public VxUuidModel {
  QUILLAN_CLASS
 public:
  Value name() const {
    std::lock_guard g(_spinlock);
    return _name;
  }
  void cacheName(Value v) {
    std::lock_guard g(_spinlock);
    _name = std::move(v);
  }

 private:
  Value _name;
};

class FolderEntity : public VxEntity {
 public:
  FolderEntity(Ref<VxKDatabaseManager> manager, VxDatabase* database);
  Ref<VxModel> loadModelFromResultSet(VxKResultSet* rs) override;
};

// One file with both tables. The destructor closes it.
class QueryDatabase : public VxDatabase {
 public:
  // `notesClass` is the class the notes are registered under; `withRidIndex` gives the
  // notes a row-id index on "folderId", built from the rows by repairRidIndexes().
  QueryDatabase(std::string path, std::string uuid, const platform::Class* notesClass = nullptr,
                bool withRidIndex = false);
  ~QueryDatabase() override;
  // Opens (creating) the file, makes both tables and registers both entities; the
  // database is then found by its uuid (once the lookup is installed) until it closes.
  bool open();
  bool openDatabaseWithOptions(VxDatabaseOptions options) override;
  void closeDatabase() override;

  // The entities made by the open (also after the close, for the tests' own checks).
  NoteEntity* notes() const { return _notes.get(); }
  FolderEntity* folders() const { return _folders.get(); }
  const Ref<VxKDatabaseManager>& connection() const { return _connection; }
  // Runs one statement on the connection (fixture rows).
  template <class... A>
  void exec(const std::string& sql, const A&... args) {
    ASSERT_TRUE(_connection->update(sql, args...)) << sql;
  }
  // The fixture rows:
  //   notes   1 u1 alpha  folder 10 rating 3
  //           2 u2 beta   folder 10 rating 5
  //           3 u3 gamma  folder 20 rating 3
  //           4 u4 (null) folder 20 rating (null)
  //   folders 10 f10 inbox, 20 f20 archive
  void addFixtureRows();

 private:
  std::string _path;
  const platform::Class* _notesClass;
  bool _withRidIndex;
  Ref<VxKDatabaseManager> _connection;
  Ref<NoteEntity> _notes;
  Ref<FolderEntity> _folders;
};

// Installs the lookup that finds the open test databases by uuid (the process keeps the
// first lookup installed until storetest::ScopedProcessState resets it). NO when another
// lookup answers for `probe` instead.
bool installUuidLookup(VxDatabase* probe);

// The ids of a list as text, "{1,2}"; "nil" for none.
std::string show(const Ref<VxRidList>& list);
// The ids of models, sorted, as text; "nil" for none.
std::string showIds(const std::optional<VxModelSet>& models);
std::string showIds(const std::optional<VxModelArray>& models);  // in the array's order
std::string showIds(const Ref<VxModel>& model);
// A value as text with sets and dictionaries in sorted order, VxRidLists as "{...}".
std::string show(const Value& value);

}  // namespace querytest
