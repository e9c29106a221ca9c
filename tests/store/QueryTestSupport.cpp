/*
 * Opens a notes table and a folders table in one database file, makes them findable by uuid, and
 * turns query results into text that tests can compare. Opening connects, creates the tables,
 * registers the entities with their model classes and, as its last step, enters the database in a
 * process-wide map guarded by a mutex. Closing takes the entry out again before the base class
 * closes. The text helpers sort what has no order of its own, so equal results give equal strings.
 */
#include "store/QueryTestSupport.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "sql/VxKResultSet.h"
#include "store/VxModel.h"

namespace querytest {

QUILLAN_DEFINE_CLASS(
    FolderModel, VxUuidModel, [] { return Ref<platform::Object>(makeRef<FolderModel>()); },
    [](platform::Class& c) {
      c.addGetter<FolderModel>("name", platform::Class::Kind::Object, [](const FolderModel& f) { return f.name(); });
    })

namespace {

Value textOrNil(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

// Finds the open test databases by uuid.
class TestUuidLookup : public VxDatabaseUuidLookupProtocol {
 public:
  // The map holds plain pointers and keeps no database alive, so a database has to leave it before
  // it is destroyed. The lock covers both the search and the making of the returned reference.
  Ref<VxDatabase> databaseForUuid(const std::string& uuid) override {
    std::lock_guard g(mu);
    auto it = open.find(uuid);
    return it == open.end() ? nullptr : Ref<VxDatabase>(it->second);
  }
  std::mutex mu;
  std::map<std::string, VxDatabase*> open;
};

TestUuidLookup& lookup() {
  // Created on first use and shared by the whole process; the static reference keeps it alive when
  // an installed lookup is reset.
  static Ref<TestUuidLookup> shared = makeRef<TestUuidLookup>();
  return *shared;
}

}  // namespace

bool installUuidLookup(VxDatabase* probe) {
  VxDatabase::setDatabaseUuidLookup(Ref<VxDatabaseUuidLookupProtocol>(&lookup()));  // kept when one is installed
  // Compares identity, so another database with the same uuid does not count. The probe has to be
  // open already, because the open is what enters it in the map.
  return probe && VxDatabase::databaseForUuid(probe->uuid()).get() == probe;
}

FolderEntity::FolderEntity(Ref<VxKDatabaseManager> manager, VxDatabase* database)
    : VxEntity("Folder", std::move(manager), database) {
  addFieldWithType(VxModelId, kIntegerPrimaryKey);
  addFieldWithType(VxUuid, kVarchar);
  addFieldWithType("name", kVarchar);
  setModelClass(FolderModel::staticClass());
}

Ref<VxModel> FolderEntity::loadModelFromResultSet(VxKResultSet* rs) {
  // Columns are read by position: 0 is the id, 1 the uuid, 2 the name. This matches the order in
  // which the constructor declares them, so the two must change together.
  auto f = VxModel::createWithModelIdForEntity<FolderModel>(rs->intNumberForColumnIndex(0), this);
  if (!f) return nullptr;
  f->setIsPersisted();
  f->cacheUuid(textOrNil(rs->stringForColumnIndex(1)));
  f->cacheName(textOrNil(rs->stringForColumnIndex(2)));
  return f;
}

// The base is initialized first and gets the path while it is still intact; only then is the path
// moved into the member. A null notesClass falls back to Note.
QueryDatabase::QueryDatabase(std::string path, std::string uuid, const platform::Class* notesClass, bool withRidIndex)
    : VxDatabase(path),
      _path(std::move(path)),
      _notesClass(notesClass ? notesClass : Note::staticClass()),
      _withRidIndex(withRidIndex) {
  m_uuid = std::move(uuid);
}

// Inside the destructor the call runs this class's own version, which takes the map entry out
// while the object still exists.
QueryDatabase::~QueryDatabase() { closeDatabase(); }

bool QueryDatabase::open() { return openDatabaseWithOptions(0); }

bool QueryDatabase::openDatabaseWithOptions(VxDatabaseOptions) {
  _connection = storetest::openConnection(_path);
  if (!_connection) return false;
  _connection->setSynchronicity(kDBSynchronousOff);  // a test file needs no durability
  addDatabaseManagerForName(_connection, "q.db");
  // Stays null without the flag. The same flag selects the indexed shape below, so an indexed
  // folderId comes together with its index entity.
  Ref<VxRidIndexEntity> ridIndexes;
  if (_withRidIndex) {
    ridIndexes = makeRef<VxRidIndexEntity>("Note_RidIndexes", _connection, this);
    if (!ridIndexes->createTableIfMissing()) return false;
  }
  _notes = makeRef<NoteEntity>(_connection, this, NoteColumns::queryShape(_withRidIndex), "Note", ridIndexes);
  _folders = makeRef<FolderEntity>(_connection, this);
  if (!_notes->createTableIfMissing() || !_folders->createTableIfMissing()) return false;
  addEntityForClass(_notes, _notesClass);
  addEntityForClass(_folders, FolderModel::staticClass());
  // Reached after the failure returns above, so a failed open is not entered in the map. A second
  // database opened with the same uuid replaces the first one's entry.
  std::lock_guard g(lookup().mu);
  lookup().open[uuid()] = this;
  return true;
}

void QueryDatabase::closeDatabase() {
  {
    // The inner block releases the lock before the base class closes, so lookups do not wait for
    // that work.
    std::lock_guard g(lookup().mu);
    auto it = lookup().open.find(uuid());
    // Removes the entry only if it is this database's own. If A and then B open under one uuid,
    // closing A leaves B findable. A repeated close finds no entry of its own and leaves the map
    // alone.
    if (it != lookup().open.end() && it->second == this) lookup().open.erase(it);
  }
  VxDatabase::closeDatabase();
}

void QueryDatabase::addFixtureRows() {
  exec("insert into Note (modelId, uuid, name, folderId, rating) values (1, 'u1', 'alpha', 10, 3)");
  exec("insert into Note (modelId, uuid, name, folderId, rating) values (2, 'u2', 'beta', 10, 5)");
  exec("insert into Note (modelId, uuid, name, folderId, rating) values (3, 'u3', 'gamma', 20, 3)");
  // The row with NULLs: a condition such as rating=3 matches notes 1 and 3 and passes this one
  // over, as SQL comparisons with NULL are not true.
  exec("insert into Note (modelId, uuid, name, folderId, rating) values (4, 'u4', null, 20, null)");
  exec("insert into Folder (modelId, uuid, name) values (10, 'f10', 'inbox')");
  exec("insert into Folder (modelId, uuid, name) values (20, 'f20', 'archive')");
}

std::string show(const Ref<VxRidList>& list) { return list ? "{" + list->asCommaSeparatedString() + "}" : "nil"; }

namespace {

std::string joinSorted(std::vector<std::string> parts, const char* open, const char* close) {
  // Sorts the finished texts, not the values, so "10" comes before "9". The order is stable for
  // comparison but not numeric.
  std::sort(parts.begin(), parts.end());
  std::string out = open;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
  return out + close;
}

template <class Range>
std::string idsOf(const Range& models, bool sorted) {
  std::vector<uint64_t> ids;
  // A null model shows as 0, so it is visible in the result. Unlike joinSorted this sorts numbers:
  // ids 10 and 2 give "[2,10]" when sorted and "[10,2]" in array order.
  for (const auto& m : models) ids.push_back(m ? m->modelId() : 0);
  if (sorted) std::sort(ids.begin(), ids.end());
  std::string out = "[";
  for (size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
  return out + "]";
}

}  // namespace

// No result at all gives "nil", while an empty set gives "[]", so tests can tell the two apart.
std::string showIds(const std::optional<VxModelSet>& models) { return models ? idsOf(*models, true) : "nil"; }
std::string showIds(const std::optional<VxModelArray>& models) { return models ? idsOf(*models, false) : "nil"; }
std::string showIds(const Ref<VxModel>& model) { return model ? std::to_string(model->modelId()) : "nil"; }

std::string show(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Nil:
      return "nil";
    case Value::Kind::Null:
      return "null";
    case Value::Kind::Text:
      return "'" + value.text() + "'";
    case Value::Kind::Array: {
      std::string out = "[";
      const auto& items = value.arrayValue();
      // Arrays keep their order, and nested values are rendered by the same function.
      for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + show(items[i]);
      return out + "]";
    }
    case Value::Kind::Set: {
      std::vector<std::string> parts;
      // Members are rendered first and sorted afterwards: a set of the texts b and a gives
      // "('a','b')" whatever order it iterates in.
      for (const auto& v : value.setValue()) parts.push_back(show(v));
      return joinSorted(parts, "(", ")");
    }
    case Value::Kind::Dictionary: {
      std::vector<std::string> parts;
      for (const auto& [k, v] : value.dictionaryValue()) parts.push_back(show(k) + ":" + show(v));
      return joinSorted(parts, "{", "}");
    }
    case Value::Kind::Object:
      // A list of ids is shown through its own overload; another kind of object falls through to
      // its description.
      if (auto list = value.objectAs<VxRidList>()) return show(list);
      return value.description();
    default:
      return value.description();
  }
}

}  // namespace querytest
