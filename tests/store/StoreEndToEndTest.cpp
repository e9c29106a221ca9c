// The store as the library layer uses it: a database of two files is created and filled
// through models with background writing on, closed, and reopened read-only to be read
// through the class-level queries, a registered in-memory filter, the row-id index, an
// iterator and the database's row-id query. The read-only session must leave the files
// untouched, and damaged or missing files must fail to open without a crash.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <latch>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Class.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/StoreTestSupport.h"
#include "store/VxAdminDataEntity.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"
#include "store/VxIterator.h"
#include "store/VxModel.h"
#include "store/VxModelFilter.h"
#include "store/VxRidIndex.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidList.h"
#include "store/VxUuidModel.h"

namespace e2e {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::refCast;
using platform::Value;

// ----- records ---------------------------------------------------------------------------

// A photo of the library file: uuid model; "albumId" has a row-id index, "rating" an SQL index.
class Photo : public VxUuidModel {
  QUILLAN_CLASS
 public:
  // The getters return a copy made under _spinlock, because the same cached object can be read on
  // one thread while another thread caches a new value. A reference would outlive the lock.
  Value name() const {
    std::lock_guard g(_spinlock);
    return _name;
  }
  Value albumId() const {
    std::lock_guard g(_spinlock);
    return _albumId;
  }
  Value rating() const {
    std::lock_guard g(_spinlock);
    return _rating;
  }
  // The cache setters change just the object in memory. Loading a row goes through them, so
  // reading never causes a write back to the table; setAlbumId and setRating are the ones that
  // also write the column.
  void cacheName(Value v) {
    std::lock_guard g(_spinlock);
    _name = std::move(v);
  }
  void cacheAlbumId(Value v) {
    std::lock_guard g(_spinlock);
    _albumId = std::move(v);
  }
  void cacheRating(Value v) {
    std::lock_guard g(_spinlock);
    _rating = std::move(v);
  }
  void setAlbumId(Value v) {
    // The column write comes first because the next line moves from v; in the other order the
    // write would be handed a moved-from value. It also runs outside _spinlock, which cacheAlbumId
    // takes for itself.
    writeValueToField(v, "albumId");
    cacheAlbumId(std::move(v));
  }
  void setRating(Value v) {
    // Same order as in setAlbumId: the value is written while v still holds it, then moved into
    // the cache.
    writeValueToField(v, "rating");
    cacheRating(std::move(v));
  }

 private:
  Value _name, _albumId, _rating;
};

// A tag of the second file: plain model.
class Tag : public VxModel {
  QUILLAN_CLASS
 public:
  Value label() const {
    std::lock_guard g(_spinlock);
    return _label;
  }
  void cacheLabel(Value v) {
    std::lock_guard g(_spinlock);
    _label = std::move(v);
  }

 private:
  Value _label;
};

QUILLAN_DEFINE_CLASS(
    Photo, VxUuidModel, [] { return Ref<platform::Object>(makeRef<Photo>()); },
    [](platform::Class& c) {
      using K = platform::Class::Kind;
      // These getter names are spelled the same as the columns declared in PhotoEntity and the
      // fields used in where texts, so renaming one means renaming it in all those places.
      c.addGetter<Photo>("name", K::Object, [](const Photo& p) { return p.name(); });
      c.addGetter<Photo>("albumId", K::Object, [](const Photo& p) { return p.albumId(); });
      c.addGetter<Photo>("rating", K::Object, [](const Photo& p) { return p.rating(); });
    })
QUILLAN_DEFINE_CLASS(
    Tag, VxModel, [] { return Ref<platform::Object>(makeRef<Tag>()); },
    [](platform::Class& c) {
      c.addGetter<Tag>("label", platform::Class::Kind::Object, [](const Tag& t) { return t.label(); });
    })

Value textOrNil(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

// ----- table classes ---------------------------------------------------------------------

class PhotoEntity : public VxEntity {
 public:
  // The order of the field declarations is a contract with the two methods below:
  // loadModelFromResultSet reads columns 0 to 4 by position, and persistModel passes its five
  // arguments in the same order. A new field has to be added at the same position in all three, or
  // values land in the wrong columns.
  PhotoEntity(Ref<VxKDatabaseManager> connection, VxDatabase* database, Ref<VxRidIndexEntity> ridIndexes)
      : VxEntity("Photo", std::move(connection), database) {
    setRidIndexEntity(std::move(ridIndexes));
    addFieldWithType(VxModelId, kIntegerPrimaryKey);
    addFieldWithType(VxUuid, kVarchar);
    addFieldWithType("name", kVarchar);
    addFieldWithTypeOptions("albumId", kInteger, kRidIndex);
    addFieldWithTypeOptions("rating", kInteger, kCreateIndex);
    setModelClass(Photo::staticClass());
  }
  // Turns the current row of rs into a Photo. The model is obtained by the id in column 0 and then
  // filled through the cache setters; when no model can be made for that id, the result is null
  // and the other columns are not read.
  Ref<VxModel> loadModelFromResultSet(VxKResultSet* rs) override {
    auto p = VxModel::createWithModelIdForEntity<Photo>(rs->intNumberForColumnIndex(0), this);
    if (!p) return nullptr;
    p->setIsPersisted();
    // textOrNil keeps a NULL text apart from an empty one: an absent string becomes a nil Value.
    // The test that sets a uuid to NULL depends on this.
    p->cacheUuid(textOrNil(rs->stringForColumnIndex(1)));
    p->cacheName(textOrNil(rs->stringForColumnIndex(2)));
    p->cacheAlbumId(rs->intNumberForColumnIndex(3));
    p->cacheRating(rs->intNumberForColumnIndex(4));
    return p;
  }
  // A model of another class fails the cast and is ignored. Otherwise the row is written first,
  // and then the model is marked persisted and put in the entity's cache, so later lookups by id
  // can return this same object.
  void persistModel(VxModel* model) override {
    auto* p = dynamic_cast<Photo*>(model);
    if (!p) return;
    executeUpdate(persistModelSql(), Value(p->modelId()), p->uuid(), p->name(), p->albumId(), p->rating());
    p->setIsPersisted();
    cacheModel(Ref<VxModel>(p));
  }
};

class TagEntity : public VxEntity {
 public:
  // As in PhotoEntity, the declaration order fixes the column positions: modelId is column 0 and
  // label is column 1, both when loading and when persisting.
  TagEntity(Ref<VxKDatabaseManager> connection, VxDatabase* database)
      : VxEntity("Tag", std::move(connection), database) {
    addFieldWithType(VxModelId, kIntegerPrimaryKey);
    addFieldWithType("label", kVarchar);
    setModelClass(Tag::staticClass());
  }
  Ref<VxModel> loadModelFromResultSet(VxKResultSet* rs) override {
    auto t = VxModel::createWithModelIdForEntity<Tag>(rs->intNumberForColumnIndex(0), this);
    if (!t) return nullptr;
    t->setIsPersisted();
    t->cacheLabel(textOrNil(rs->stringForColumnIndex(1)));
    return t;
  }
  void persistModel(VxModel* model) override {
    auto* t = dynamic_cast<Tag*>(model);
    if (!t) return;
    executeUpdate(persistModelSql(), Value(t->modelId()), t->label());
    t->setIsPersisted();
    cacheModel(Ref<VxModel>(t));
  }
};

// ----- statement watch -------------------------------------------------------------------

// Every statement the engine starts on the watched connections, and those that may write
// (the engine's own judgement, plus transaction control, which a reader never needs).
class WriteWatch {
 public:
  // SQLite keeps the raw address of this object for as long as the connection is open, so the
  // watch must outlive the database. The tests ensure this by declaring the watch before the
  // database, which makes it the last of the two to be destroyed.
  void watch(VxKDatabaseManager* connection) {
    sqlite3_trace_v2(connection->db(), SQLITE_TRACE_STMT, &WriteWatch::callback, this);
  }
  std::vector<std::string> writes() const {
    std::lock_guard g(mu_);
    return writes_;
  }
  size_t statementCount() const {
    std::lock_guard g(mu_);
    return count_;
  }

 private:
  // SQLite calls this on whichever thread starts a statement, the background writer included, so
  // the shared counters are touched under mu_. For this trace event, p is the prepared statement
  // and x its SQL text.
  static int callback(unsigned, void* ctx, void* p, void* x) {
    auto* self = static_cast<WriteWatch*>(ctx);
    std::string sql = static_cast<const char*>(x);
    // Six characters are enough to tell the two transaction keywords apart from the rest, in
    // either case: "BEGIN TRANSACTION" gives "begin " with its trailing space, and "COMMIT" gives
    // "commit".
    std::string head = sql.substr(0, 6);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The text check is needed because SQLite reports a plain BEGIN or COMMIT as read-only: such a
    // statement does not change the file by itself. Without it, a reader that opened a transaction
    // would go unnoticed.
    bool writes = !sqlite3_stmt_readonly(static_cast<sqlite3_stmt*>(p)) || head == "begin " || head == "commit";
    std::lock_guard g(self->mu_);
    ++self->count_;
    if (writes) self->writes_.push_back(sql);
    return 0;
  }
  mutable std::mutex mu_;
  size_t count_ = 0;
  std::vector<std::string> writes_;
};

// ----- the database ----------------------------------------------------------------------

constexpr const char* kLibraryFile = "Library.db";
constexpr const char* kTagsFile = "Tags.db";

// Two files in one folder: "Library.db" (admin table, photos and their row-id-index table),
// "Tags.db" (tags). A writable open creates the tables, turns background writing on and
// begins a transaction; every open checks that both files read as databases.
class LibraryDatabase : public VxDatabase {
 public:
  // The watch is optional and not owned. Given one, openFile attaches it to both connections.
  explicit LibraryDatabase(std::string folder, WriteWatch* watch = nullptr)
      : VxDatabase(std::move(folder)), watch_(watch) {}
  // The close happens here and not in the base destructor, since by then the members of this class
  // would be gone and virtual calls would no longer reach it.
  ~LibraryDatabase() override { closeDatabase(); }

  bool openDatabaseWithOptions(VxDatabaseOptions options) override {
    // An open database is left as it is, whatever the new options say; switching between writable
    // and read-only takes a close first.
    if (isOpen()) return true;
    // Set before the files are opened, because openFile asks readOnly() to choose the mode of each
    // connection.
    m_readOnly = (options & kOpenReadOnly) != 0;
    Ref<VxKDatabaseManager> library = openFile(kLibraryFile);
    // The tags file is not tried once the library file has failed. If the second one fails, the
    // first connection is already open, and failOpen closes it.
    Ref<VxKDatabaseManager> tags = library ? openFile(kTagsFile) : nullptr;
    if (!library || !tags) return failOpen();
    addDatabaseManagerForName(library, kLibraryFile);
    addDatabaseManagerForName(tags, kTagsFile);
    auto admin = makeRef<VxAdminDataEntity>("AdminData", library, this);
    addEntityForClass(admin, nullptr);
    auto ridIndexes = makeRef<VxRidIndexEntity>("Photo_RidIndexes", library, this);
    ridIndexes->setReturnsIdColumn(VxModelId);
    addEntityForClass(makeRef<PhotoEntity>(library, this, ridIndexes), Photo::staticClass());
    addEntityForClass(makeRef<TagEntity>(tags, this), Tag::staticClass());
    // A writable session makes whatever tables are missing. A read-only one cannot, so it requires
    // a major version in the admin table as proof that a writable session filled the file; the
    // fixture sets version 1 for this reason.
    if (!readOnly()) {
      if (!createSchemaIfMissing()) return failOpen();
      setBackgroundWritingEnabled(true);
      beginTransaction();
    } else if (admin->majorVersion().isNil()) {
      return failOpen();  // no library: not made by a writable session
    }
    if (readOnly()) m_uuid = admin->databaseUuid().value_or("");
    didOpenDatabase();
    return true;
  }

 private:
  // A connection that has read its file's schema (a file that is no database fails here).
  Ref<VxKDatabaseManager> openFile(const std::string& name) {
    // The result is a connection proven readable, or null. Opening alone proves little, as SQLite
    // does not read the file until the first statement runs.
    auto connection = makeRef<VxKDatabaseManager>(databaseDirectoryPath() + "/" + name);
    if (!connection->openAsReadOnlyAttemptJournalCleanup(readOnly(), false)) return nullptr;
    // Attached before the probe query below, so the probe is counted as well and nothing run
    // through this connection escapes the watch.
    if (watch_) watch_->watch(connection.get());
    // Remembered before the probe, because a connection that opens but cannot read its schema is
    // returned as null and never registered with the database. This list is then the one way
    // failOpen can still close it.
    connections_.push_back(connection);
    // Counting the schema table forces SQLite to read the header and the schema, which is where
    // garbage or a truncated file shows. The result set is closed before returning so that no
    // statement stays active on the connection.
    auto rs = connection->query("select count(*) from sqlite_master");
    bool readable = rs && rs->next();
    if (rs) rs->close();
    return readable ? connection : nullptr;
  }
  // Lets go of everything the failed open made.
  bool failOpen() {
    // closeDatabase deals with what was registered; the loop then closes the connections from
    // openFile, including any that never got that far. Clearing the list lets the same object try
    // another open from a fresh start.
    closeDatabase();
    for (const auto& c : connections_) c->close();
    connections_.clear();
    return false;
  }
  // Not owned, may be null, and has to outlive the connections that report to it.
  WriteWatch* watch_;
  std::vector<Ref<VxKDatabaseManager>> connections_;
};

// ----- files -----------------------------------------------------------------------------

struct FileState {
  // Comparing content and modification time together also catches a rewrite with identical bytes,
  // which would leave the content equal but move the time.
  std::string bytes;
  int64_t mtimeNs = 0;
  bool operator==(const FileState&) const = default;
};

// A file that does not exist gives empty bytes and time 0, so two states of a missing file compare
// equal. The test of missing files relies on that.
FileState stateOf(const std::string& path) {
  FileState s;
  std::ifstream in(path, std::ios::binary);
  s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  struct stat st {};
  // Seconds and nanoseconds are joined into one 64-bit number: 2 s and 5 ns become 2000000005.
  if (::stat(path.c_str(), &st) == 0) s.mtimeNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

// Reports which of six fixed names exist, in the order listed, so two results can be compared
// directly. The journal and wal names are there to reveal a session that leaves such a file behind
// or removes one.
std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const char* n :
       {"Library.db", "Library.db-journal", "Library.db-wal", "Tags.db", "Tags.db-journal", "Tags.db-wal"}) {
    struct stat st {};
    if (::stat((folder + "/" + n).c_str(), &st) == 0) names.push_back(n);
  }
  return names;
}

// No answer and an empty set both become an empty vector; a test that must tell them apart checks
// the optional itself. Sorting removes the set's own order, so the result can be compared with
// idsFor.
std::vector<uint64_t> idsOf(const std::optional<VxModelSet>& models) {
  std::vector<uint64_t> ids;
  if (models)
    for (const auto& m : *models) ids.push_back(m->modelId());
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Unlike the overload above, this one does not sort. The comparisons with idsFor therefore also
// check that the list walks its ids in ascending order.
std::vector<uint64_t> idsOf(const VxRidList* list) {
  std::vector<uint64_t> ids;
  if (list)
    list->forEachIdInSequence([&](uint64_t r) {
      // Returning true asks the walk to go on to the next id.
      ids.push_back(r);
      return true;
    });
  return ids;
}

// ----- the fixture -----------------------------------------------------------------------

struct PhotoRow {
  const char* uuid;
  const char* name;
  Value albumId;
  int rating;
};

// The rows written, with the album and rating they end with.
const std::vector<PhotoRow>& photoRows() {
  // The expected answers below all derive from this table. Album 10 holds p1 (5), p2 (3) and p6
  // (4), album 20 holds p3 (4) and p4 (1), and p5 (2) has no album. Changing a row means working
  // out the expectations again.
  static const std::vector<PhotoRow> rows = {
      {"p1", "beach", Value(10), 5},  {"p2", "dunes", Value(10), 3}, {"p3", "harbour", Value(20), 4},
      {"p4", "market", Value(20), 1}, {"p5", "tower", Value(), 2},   {"p6", "canal", Value(10), 4},
  };
  return rows;
}

class StoreEndToEnd : public ::testing::Test {
 protected:
  // Creates and fills the library, then closes it.
  void SetUp() override {
    // Declared before db so that it is still alive when the connections that report to it are
    // closed.
    WriteWatch watch;  // shows that the watch sees writes
    auto db = makeRef<LibraryDatabase>(dir.path(), &watch);
    ASSERT_TRUE(db->openDatabaseWithOptions(0));
    ASSERT_TRUE(db->databaseManagerForName(kLibraryFile)->backgroundWritingEnabled());
    ASSERT_TRUE(db->databaseManagerForName(kTagsFile)->backgroundWritingEnabled());
    // Without a major version, the read-only opens in the tests would be turned down by
    // openDatabaseWithOptions.
    db->adminDataEntity()->setMajorVersion(Value(1));
    db->setUuid("library-e2e");
    for (const PhotoRow& row : photoRows()) {
      auto photo = VxModel::createWithUuidInDatabase<Photo>(Value(row.uuid), db.get());
      ASSERT_TRUE(photo);
      photo->cacheName(Value(row.name));
      // p3 starts in album 10 and moves; every rating is written after the insert.
      photo->cacheAlbumId(std::string(row.uuid) == "p3" ? Value(10) : row.albumId);
      // The insert happens with no rating yet, so the calls that follow exercise single-column
      // updates. For p3, the album update also has to move its id from the index entry of 10 to
      // that of 20.
      photo->persist();
      ASSERT_TRUE(photo->isPersisted());
      photo->setRating(Value(row.rating));
      if (std::string(row.uuid) == "p3") photo->setAlbumId(row.albumId);
      // Model ids are assigned by the store, so they are recorded here and the tests name rows by
      // uuid.
      ids[row.uuid] = photo->modelId();
    }
    for (const char* label : {"red", "green", "blue"}) {
      // A nil id asks for a new one; it is read back after persist for the lookup of a tag by id.
      auto tag = VxModel::createWithModelIdInDatabase<Tag>(Value(), db.get());
      ASSERT_TRUE(tag);
      tag->cacheLabel(Value(label));
      tag->persist();
      tagIds[label] = tag->modelId();
    }
    // The writes were queued in the background inside a transaction, so the tests can count on
    // finding them in the files only after this close.
    db->closeDatabase();
    EXPECT_FALSE(db->isOpen());
    // Guards the later checks: an empty list of writes means something only if the watch is known
    // to record them.
    EXPECT_FALSE(watch.writes().empty());
  }

  // at() throws for an unknown uuid instead of adding an entry. It also leaves the map unchanged,
  // which is what lets the threads of the concurrent test call it without a lock.
  uint64_t id(const char* uuid) { return ids.at(uuid); }
  // Sorted by id and not by the order of the arguments, to match what the idsOf overloads return.
  std::vector<uint64_t> idsFor(std::initializer_list<const char*> uuids) {
    std::vector<uint64_t> out;
    for (const char* u : uuids) out.push_back(id(u));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string file(const char* name) const { return dir.path() + "/" + name; }

  // The test framework builds a new fixture for each test, so each has its own folder and a test
  // may damage the files freely.
  storetest::TempDir dir;
  std::map<std::string, uint64_t> ids;
  std::map<std::string, uint64_t> tagIds;
};

const platform::Class* photos() { return Photo::staticClass(); }

TEST_F(StoreEndToEnd, ReadOnlySessionReadsEverythingAndWritesNothing) {
  // The snapshot is taken before the database is opened, so anything the open itself does to the
  // files counts as a difference too.
  const std::vector<std::string> entriesBefore = folderEntries(dir.path());
  const FileState libraryBefore = stateOf(file(kLibraryFile));
  const FileState tagsBefore = stateOf(file(kTagsFile));
  ASSERT_FALSE(libraryBefore.bytes.empty());

  WriteWatch watch;
  auto db = makeRef<LibraryDatabase>(dir.path(), &watch);
  ASSERT_TRUE(db->openDatabaseWithOptions(kOpenReadOnly));
  ASSERT_TRUE(db->readOnly());
  EXPECT_EQ(db->uuid(), "library-e2e");
  EXPECT_TRUE(db->adminDataEntity()->closedCleanly());
  Ref<VxEntity> photoEntity = db->entityForClass(photos());
  ASSERT_TRUE(photoEntity);
  // The later queries that should use this filter repeat its where text exactly. Queries with
  // other texts, such as "albumId=?" alone, run beside it in the same session.
  photoEntity->registerEntityMemoryFilterForWhere("albumId=? and rating>=?");

  // Class-level queries: where texts with arguments, by id, by uuid, counts.
  EXPECT_EQ(idsOf(VxModel::modelsFromDatabaseWhereArgs(photos(), db.get(), "albumId=?", Value::array({Value(10)}))),
            idsFor({"p1", "p2", "p6"}));
  // Ratings of at least 4 belong to p1, p3 and p6; p6 is named canal, which leaves p1 and p3.
  EXPECT_EQ(idsOf(VxModel::modelsFromDatabaseWhereArgs(photos(), db.get(), "rating>=? and name<>?",
                                                       Value::array({Value(4), Value("canal")}))),
            idsFor({"p1", "p3"}));
  // When no row matches, the result is an absent set, not an empty one.
  EXPECT_FALSE(VxModel::modelsFromDatabaseWhereArgs(photos(), db.get(), "name=?", Value::array({Value("none")})));
  Ref<VxModel> byId = VxModel::modelForIdFromDatabase(photos(), Value(id("p4")), db.get());
  ASSERT_TRUE(refCast<Photo>(byId));
  EXPECT_EQ(refCast<Photo>(byId)->name().text(), "market");
  EXPECT_EQ(refCast<Photo>(byId)->rating().longLongValue(), 1);
  Ref<VxModel> byUuid = VxUuidModel::modelForUuidFromDatabase(photos(), Value("p3"), db.get());
  ASSERT_TRUE(refCast<Photo>(byUuid));
  EXPECT_EQ(byUuid->modelId(), id("p3"));
  EXPECT_EQ(refCast<Photo>(byUuid)->albumId().longLongValue(), 20);  // the moved album
  EXPECT_FALSE(VxUuidModel::modelForUuidFromDatabase(photos(), Value("nope"), db.get()));
  EXPECT_EQ(VxModel::countOfModelsFromDatabaseWhereArgs(photos(), db.get(), "", Value::array()), 6u);
  // The one photo without an album is p5.
  EXPECT_EQ(VxModel::countOfModelsFromDatabaseWhereArgs(photos(), db.get(), "albumId is null", Value::array()), 1u);
  EXPECT_EQ(VxModel::countOfModelsFromDatabaseWhereArgs(Tag::staticClass(), db.get(), "", Value::array()), 3u);
  Ref<VxModel> tag = VxModel::modelForIdFromDatabase(Tag::staticClass(), Value(tagIds.at("green")), db.get());
  ASSERT_TRUE(refCast<Tag>(tag));
  EXPECT_EQ(refCast<Tag>(tag)->label().text(), "green");

  // An id list bound to "#?", and the id-list family.
  auto wanted = makeRef<VxRidList>();
  // Of the three bound ids, p2 has rating 3, p5 has 2 and p6 has 4, so "rating<?" with 4 drops p6.
  for (const char* u : {"p2", "p5", "p6"}) wanted->setRid(id(u));
  EXPECT_EQ(idsOf(VxModel::modelsFromDatabaseWhereArgs(photos(), db.get(), "modelId in (#?) and rating<?",
                                                       Value::array({Value(wanted), Value(4)}))),
            idsFor({"p2", "p5"}));
  Ref<VxRidList> inAlbum20 =
      VxModel::modelIdListFromDatabaseWhereArgs(photos(), db.get(), "albumId=?", Value::array({Value(20)}));
  EXPECT_EQ(idsOf(inAlbum20.get()), idsFor({"p3", "p4"}));
  EXPECT_EQ(idsOf(VxModel::modelsForIdListFromDatabase(photos(), inAlbum20.get(), db.get())), idsFor({"p3", "p4"}));

  // The row-id index as stored by the writable session (p3 moved from 10 to 20).
  Ref<VxRidIndex> albums = photoEntity->ridIndexForFieldName("albumId");
  ASSERT_TRUE(albums);
  // Had the move of p3 added its id to album 20 without taking it out of album 10, p3 would show
  // up in both lists.
  EXPECT_EQ(idsOf(albums->indexForValue(Value(10)).get()), idsFor({"p1", "p2", "p6"}));
  EXPECT_EQ(idsOf(albums->indexForValue(Value(20)).get()), idsFor({"p3", "p4"}));

  // The registered filter: answered from the index and the rows, the same as SQL would.
  const Value filterArgs = Value::array({Value(10), Value(4)});
  // Album 10 has the ratings 5, 3 and 4, and the limit 4 keeps p1 and p6. The same filter is asked
  // for models, a count and an id list, which must agree.
  EXPECT_EQ(idsOf(VxModel::modelsFromDatabaseWhereArgs(photos(), db.get(), "albumId=? and rating>=?", filterArgs)),
            idsFor({"p1", "p6"}));
  EXPECT_EQ(VxModel::countOfModelsFromDatabaseWhereArgs(photos(), db.get(), "albumId=? and rating>=?", filterArgs), 2u);
  EXPECT_EQ(
      idsOf(VxModel::modelIdListFromDatabaseWhereArgs(photos(), db.get(), "albumId=? and rating>=?", filterArgs).get()),
      idsFor({"p1", "p6"}));

  // Once the whole table is cached the filter also answers the uuid and distinct families.
  ASSERT_TRUE(VxModel::modelsFromDatabaseWhereArgs(photos(), db.get(), "", Value::array()));
  // Confirms the state the next two checks need, as a partly loaded table would not exercise the
  // filter for them.
  EXPECT_TRUE(photoEntity->allModelsLoaded());
  EXPECT_EQ(VxModel::modelUuidsFromDatabaseWhereArgs(photos(), db.get(), "albumId=? and rating>=?", filterArgs),
            Value::set({Value("p1"), Value("p6")}));
  EXPECT_EQ(
      VxModel::selectDistinctFromDatabaseWhereArgs(photos(), "rating", db.get(), "albumId=? and rating>=?", filterArgs),
      Value::set({Value(5), Value(4)}));
  // In album 20, p3 passes with rating 4 and p4 fails with 1.
  EXPECT_EQ(idsOf(VxModel::modelsFromDatabaseWhereArgs(photos(), db.get(), "albumId=? and rating>=?",
                                                       Value::array({Value(20), Value(2)}))),
            idsFor({"p3"}));
  // An empty id list bound to "#?" is valid and matches no row.
  EXPECT_FALSE(VxModel::modelsFromDatabaseWhereArgs(photos(), db.get(), "modelId in (#?)",
                                                    Value::array({Value(makeRef<VxRidList>())})));

  // An iterator walk in small batches, models and then columns.
  Ref<VxIterator> walk =
      VxModel::iteratorFromDatabaseWhereArgs(photos(), db.get(), "rating>?", Value::array({Value(1)}));
  ASSERT_TRUE(walk);
  // Five photos have a rating above 1, so batches of two give 2, 2 and 1: the walk has to cross
  // batch borders and finish on a partial batch. A nil value marks the end.
  walk->setBatchSize(2);
  std::vector<uint64_t> walked;
  for (Value v = walk->next(); !v.isNil(); v = walk->next()) {
    auto photo = v.objectAs<Photo>();
    ASSERT_TRUE(photo);
    walked.push_back(photo->modelId());
  }
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, idsFor({"p1", "p2", "p3", "p5", "p6"}));
  // With columns requested, each step yields an array with one entry per column, so the name is at
  // position 0.
  Ref<VxIterator> names = VxIterator::createWithEntityReturningWhereArgs(photoEntity.get(), {"name"}, "albumId=?",
                                                                         Value::array({Value(20)}));
  ASSERT_TRUE(names);
  std::vector<std::string> walkedNames;
  for (Value v = names->next(); !v.isNil(); v = names->next()) walkedNames.push_back(v.arrayValue().at(0).text());
  std::sort(walkedNames.begin(), walkedNames.end());
  EXPECT_EQ(walkedNames, (std::vector<std::string>{"harbour", "market"}));

  // The database's row-id query, on the library connection, keeping what the list held.
  auto rowIds = makeRef<VxRidList>();
  // An id that the query does not return, to show that results are added to the list and do not
  // replace its content.
  rowIds->setRid(999);
  db->insertIntoRidListFromDatabaseMgrIdsForQueryWithArgs(rowIds.get(), db->databaseManagerForName(kLibraryFile).get(),
                                                          "select modelId from Photo where rating=?",
                                                          Value::array({Value(4)}));
  std::vector<uint64_t> expected = idsFor({"p3", "p6"});
  // Appending keeps the expected ids in ascending order as long as the stored ids are below 999.
  expected.push_back(999);
  EXPECT_EQ(idsOf(rowIds.get()), expected);

  // The read-only session ends with its close: nothing written on the way.
  db->closeDatabase();
  EXPECT_FALSE(db->isOpen());
  // Shows that the watch was attached and saw statements; otherwise the empty list of writes would
  // prove nothing.
  EXPECT_GT(watch.statementCount(), 0u);
  EXPECT_EQ(watch.writes(), std::vector<std::string>{});
  EXPECT_EQ(folderEntries(dir.path()), entriesBefore);
  EXPECT_TRUE(stateOf(file(kLibraryFile)) == libraryBefore);
  EXPECT_TRUE(stateOf(file(kTagsFile)) == tagsBefore);
}

// Readers on several threads at once (the host asks from its own threads) get the same
// answers as one reader, and still nothing is written.
TEST_F(StoreEndToEnd, ConcurrentReadersAgree) {
  WriteWatch watch;
  auto db = makeRef<LibraryDatabase>(dir.path(), &watch);
  ASSERT_TRUE(db->openDatabaseWithOptions(kOpenReadOnly));
  db->entityForClass(photos())->registerEntityMemoryFilterForWhere("albumId=? and rating>=?");
  constexpr int kThreads = 4;
  // Holds each thread until all four have arrived, so the rounds overlap instead of running one
  // thread after another.
  std::latch start(kThreads);
  // Each thread adds to its own vector and the main thread reads them after the joins, so no lock
  // is needed and the assertions stay on the main thread.
  std::vector<std::string> failures[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run; the rest may be
    // captured by reference since all threads are joined before the locals go away.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < 20; ++round) {
        auto check = [&](bool ok, const char* what) {
          if (!ok) failures[t].push_back(what);
        };
        check(idsOf(VxModel::modelsFromDatabaseWhereArgs(photos(), db.get(), "albumId=?", Value::array({Value(10)}))) ==
                  idsFor({"p1", "p2", "p6"}),
              "models");
        check(idsOf(VxModel::modelsFromDatabaseWhereArgs(photos(), db.get(), "albumId=? and rating>=?",
                                                         Value::array({Value(10), Value(4)}))) == idsFor({"p1", "p6"}),
              "filter");
        Ref<VxModel> byUuid = VxUuidModel::modelForUuidFromDatabase(photos(), Value("p4"), db.get());
        check(byUuid && byUuid->modelId() == id("p4"), "uuid");
        check(VxModel::countOfModelsFromDatabaseWhereArgs(Tag::staticClass(), db.get(), "", Value::array()) == 3,
              "count");
        // Drops cached models while other threads are using them, at staggered rounds: thread 0 in
        // rounds 0, 5, 10 and 15, thread 1 in rounds 1, 6, 11 and 16, and so on. The answers must
        // not depend on what is cached.
        if (round % 5 == t) db->entityForClass(photos())->flushModels();
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], std::vector<std::string>{}) << "thread " << t;
  db->closeDatabase();
  EXPECT_EQ(watch.writes(), std::vector<std::string>{});
}

// A session that asks to write on a read-only database gets nothing written.
TEST_F(StoreEndToEnd, WritesAskedOfAReadOnlySessionAreRefused) {
  const FileState libraryBefore = stateOf(file(kLibraryFile));
  WriteWatch watch;
  auto db = makeRef<LibraryDatabase>(dir.path(), &watch);
  ASSERT_TRUE(db->openDatabaseWithOptions(kOpenReadOnly));
  auto photo = refCast<Photo>(VxUuidModel::modelForUuidFromDatabase(photos(), Value("p1"), db.get()));
  ASSERT_TRUE(photo);
  // p1 is stored with rating 5 and album 10, so either change would be visible in the file if it
  // got through.
  photo->setRating(Value(1));
  photo->setAlbumId(Value(20));
  EXPECT_FALSE(
      VxModel::deleteModelsFromDatabaseWhereArgs(photos(), db.get(), "name=?", Value::array({Value("dunes")})));
  // Creating a model still works in a read-only session, because the object and its id exist in
  // memory until something is persisted.
  auto fresh = VxModel::createWithUuidInDatabase<Photo>(Value("p9"), db.get());
  ASSERT_TRUE(fresh);
  EXPECT_GT(fresh->modelId(), id("p6"));  // a fresh id, past the stored ones
  fresh->persist();
  db->setUuid("other");
  db->saveDatabase();
  db->adminDataEntity()->markAsDirty(true);
  db->closeDatabase();

  EXPECT_EQ(watch.writes(), std::vector<std::string>{});
  EXPECT_TRUE(stateOf(file(kLibraryFile)) == libraryBefore);
  // A second database object starts with nothing cached, so it shows what the files hold and not
  // what the first session changed in memory. p1 is the one photo rated 5; had its new rating been
  // stored, the count would be 0.
  auto again = makeRef<LibraryDatabase>(dir.path());
  ASSERT_TRUE(again->openDatabaseWithOptions(kOpenReadOnly));
  EXPECT_EQ(VxModel::countOfModelsFromDatabaseWhereArgs(photos(), again.get(), "rating=?", Value::array({Value(5)})),
            1u);
  EXPECT_EQ(again->uuid(), "library-e2e");
}

// Registered filters that the row-id index and "modelId" decide alone answer only ids of
// rows, as SQL does, with nothing and with everything loaded: an id of a binding or of a
// limit that names no row passes nothing.
TEST_F(StoreEndToEnd, RegisteredFiltersAnswerOnlyIdsOfRows) {
  auto db = makeRef<LibraryDatabase>(dir.path());
  ASSERT_TRUE(db->openDatabaseWithOptions(kOpenReadOnly));
  Ref<VxEntity> entity = db->entityForClass(photos());
  const uint64_t none = id("p6") + 100;
  // The outer array is the argument list and the inner one is the single value bound to "#?",
  // holding one real id and one that names no row.
  const Value bound = Value::array({Value::array({Value(id("p1")), Value(none)})});
  struct Case {
    const char* where;
    std::vector<uint64_t> ids;
  };
  // All cases share the same binding. The second adds p3 and p4 of album 20 to p1; the third is
  // empty because p1 is in album 10 and the other id has no row to test.
  const Case cases[] = {
      {"modelId in (#?)", idsFor({"p1"})},
      {"albumId=20 or modelId in (#?)", idsFor({"p1", "p3", "p4"})},
      {"modelId in (#?) and albumId<>10", {}},
  };
  for (const Case& c : cases) entity->registerEntityMemoryFilterForWhere(c.where);
  Ref<VxModelFilter> notNull = entity->registerEntityMemoryFilterForWhere("albumId is not null");
  ASSERT_TRUE(notNull);
  auto limit = makeRef<VxRidList>();
  // The limit names p1, which has an album and passes, and an id without a row, which must not
  // pass merely because it is in the limit.
  limit->setRid(id("p1"));
  limit->setRid(none);
  // The order matters: nothing here undoes a full load, so the round with nothing loaded has to
  // come first.
  for (bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "all loaded" : "nothing loaded");
    if (loaded) {
      ASSERT_TRUE(entity->modelsWhereArgs("", Value::array()));
    }
    ASSERT_EQ(entity->allModelsLoaded(), loaded);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.where);
      EXPECT_EQ(idsOf(entity->modelIdListWhereArgs(c.where, bound).get()), c.ids);
      EXPECT_EQ(entity->countOfModelsWhereArgs(c.where, bound), c.ids.size());
      EXPECT_EQ(idsOf(entity->modelsWhereArgs(c.where, bound)), c.ids);
    }
    EXPECT_EQ(idsOf(notNull->idListForArgsLimitedToIds(Value::array(), limit).get()), idsFor({"p1"}));
  }
  db->closeDatabase();
}

// A row whose uuid is NULL loads into a model the uuid map does not hold. Held by a caller
// across sweeps, it stays the row's one cached object and its writes reach the row.
TEST_F(StoreEndToEnd, AHeldModelWithoutUuidStaysAndWritesAcrossSweeps) {
  auto db = makeRef<LibraryDatabase>(dir.path());
  ASSERT_TRUE(db->openDatabaseWithOptions(0));
  Ref<VxEntity> entity = db->entityForClass(photos());
  const uint64_t p2 = id("p2");
  // Changes the row by SQL, behind the models' back. The wait that follows is needed because the
  // update may still be queued, and modelForId could otherwise load the old uuid.
  entity->executeUpdate("update Photo set uuid=null where modelId=?", p2);
  entity->waitForOutstandingWrites();
  auto photo = refCast<Photo>(entity->modelForId(Value(p2)));
  ASSERT_TRUE(photo);
  ASSERT_TRUE(photo->uuid().isNil());
  // Two sweeps in a row, with photo as the caller's reference throughout: surviving the first does
  // not yet show that the entity still knows the object at the second.
  entity->setCanFlushModels(true);
  entity->flushModels();
  entity->flushModels();
  // Compares references, so a new object loaded from the same row would fail here even with equal
  // fields.
  EXPECT_EQ(entity->modelForId(Value(p2)), photo);
  photo->setRating(Value(9));
  entity->waitForOutstandingWrites();
  // Waiting first and then asking for the stored field shows that the rating reached the row and
  // not just the object.
  EXPECT_EQ(entity->intValueForFieldForModelId("rating", Value(p2)), 9);
  db->closeDatabase();
}

// Damaged and missing files fail the open cleanly: no crash, no registered entities, and
// the damaged bytes are left as they were.
TEST_F(StoreEndToEnd, DamagedOrMissingFilesFailToOpen) {
  // The damaged variants are cut from a valid library. SQLite's header is 100 bytes long and
  // starts with a 16-byte signature, so one case keeps the whole header and another just the
  // signature. The extra 7 bytes put the mid-file cut off any page border: 8192 bytes would become
  // 4103.
  const std::string good = stateOf(file(kLibraryFile)).bytes;
  struct Case {
    const char* what;
    const char* fileName;
    std::string bytes;
    bool remove;  // the file is removed instead
  };
  const std::vector<Case> cases = {
      {"library truncated to its header", kLibraryFile, good.substr(0, 100), false},
      {"library truncated mid-file", kLibraryFile, good.substr(0, good.size() / 2 + 7), false},
      {"library of garbage bytes", kLibraryFile, std::string(4096, '\x5a'), false},
      {"garbage after a good header", kLibraryFile, good.substr(0, 16) + std::string(8192, '\x01'), false},
      {"tags file of garbage", kTagsFile, "not a database at all", false},
      {"library missing", kLibraryFile, "", true},
      {"tags file missing", kTagsFile, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case works on a fresh copy of both files, so damage from one case cannot carry over to
    // the next and the fixture's own files stay intact.
    storetest::TempDir scratch;
    for (const char* name : {kLibraryFile, kTagsFile}) {
      std::ofstream(scratch.path() + "/" + name, std::ios::binary) << stateOf(file(name)).bytes;
    }
    const std::string target = scratch.path() + "/" + c.fileName;
    if (c.remove)
      ::unlink(target.c_str());
    else
      std::ofstream(target, std::ios::binary | std::ios::trunc) << c.bytes;
    // Taken after the damage is done, since the point is that the failed open leaves the damaged
    // file alone.
    const FileState before = stateOf(target);

    WriteWatch watch;
    auto db = makeRef<LibraryDatabase>(scratch.path(), &watch);
    bool opened = db->openDatabaseWithOptions(kOpenReadOnly);
    EXPECT_FALSE(opened);
    // The failed open has already closed everything, so this also checks that closing again does
    // no harm.
    db->closeDatabase();
    EXPECT_FALSE(db->isOpen());
    EXPECT_FALSE(db->entityForClass(photos()));
    EXPECT_FALSE(VxModel::modelsFromDatabaseWhereArgs(photos(), db.get(), "", Value::array()));
    EXPECT_EQ(watch.writes(), std::vector<std::string>{});
    EXPECT_TRUE(stateOf(target) == before);
    struct stat st {};
    EXPECT_EQ(::stat(target.c_str(), &st) == 0, !c.remove);  // a missing file is not created
  }
}

// A library whose schema reads but whose photo table is garbage opens, and every query of
// that table fails to an empty answer; the other tables still answer, nothing is written.
TEST_F(StoreEndToEnd, DamagedTableGivesEmptyAnswers) {
  int64_t pageSize = 0, rootPage = 0;
  {
    // The probe lives in its own block and is closed before the file is altered, so no open
    // connection holds cached pages of the table.
    auto probe = storetest::openConnection(file(kLibraryFile), true);
    ASSERT_TRUE(probe);
    auto rs = probe->query(
        "select rootpage, (select page_size from pragma_page_size) from sqlite_master "
        "where name='Photo'");
    ASSERT_TRUE(rs && rs->next());
    rootPage = rs->longLongForColumnIndex(0);
    pageSize = rs->longLongForColumnIndex(1);
    rs->close();
    probe->close();
  }
  // Page 1 holds the schema table. Overwriting it would make the open fail, which is a different
  // case from the one tested here.
  ASSERT_GT(rootPage, 1);
  {
    // Opened for reading and writing, because opening for output alone would empty the file. The
    // block ends the stream's life, so the garbage is on disk before the state is taken.
    std::fstream f(file(kLibraryFile), std::ios::binary | std::ios::in | std::ios::out);
    // SQLite numbers pages from 1, so root page 4 with pages of 4096 bytes starts at 3 * 4096 =
    // 12288. One page is overwritten, which keeps the file size and the neighbouring pages as they
    // were.
    f.seekp((rootPage - 1) * pageSize);
    const std::string garbage(static_cast<size_t>(pageSize), '\x5a');
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  const FileState before = stateOf(file(kLibraryFile));

  WriteWatch watch;
  auto db = makeRef<LibraryDatabase>(dir.path(), &watch);
  // The open succeeds because it reads the schema and the admin table, and neither needs the
  // damaged page.
  ASSERT_TRUE(db->openDatabaseWithOptions(kOpenReadOnly));
  EXPECT_FALSE(VxModel::modelsFromDatabaseWhereArgs(photos(), db.get(), "", Value::array()));
  EXPECT_FALSE(VxModel::modelForIdFromDatabase(photos(), Value(id("p1")), db.get()));
  EXPECT_FALSE(VxUuidModel::modelForUuidFromDatabase(photos(), Value("p1"), db.get()));
  // (A bare count(*) may be read from the intact rating index: count over the table's rows.)
  EXPECT_EQ(VxModel::countOfModelsFromDatabaseWhereArgs(photos(), db.get(), "name is not null", Value::array()), 0u);
  // The id-list query answers with an empty list even here, and the call dereferences it directly,
  // whereas the model queries answer with no set at all.
  EXPECT_TRUE(
      VxModel::modelIdListFromDatabaseWhereArgs(photos(), db.get(), "albumId=?", Value::array({Value(10)}))->isEmpty());
  // Either outcome is accepted: no iterator, or one that ends at its first step.
  Ref<VxIterator> walk = VxModel::iteratorFromDatabaseWhereArgs(photos(), db.get(), "", Value::array());
  if (walk) {
    EXPECT_TRUE(walk->next().isNil());
  }
  // Tags live in the other file, on their own connection, so the damage cannot reach them.
  EXPECT_EQ(VxModel::countOfModelsFromDatabaseWhereArgs(Tag::staticClass(), db.get(), "", Value::array()), 3u);
  db->closeDatabase();
  EXPECT_EQ(watch.writes(), std::vector<std::string>{});
  EXPECT_TRUE(stateOf(file(kLibraryFile)) == before);
}

}  // namespace e2e
