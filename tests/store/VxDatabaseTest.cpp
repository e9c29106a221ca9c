// The database: broadcasts to connections (which catch per connection, which skip a
// read-only database), entity hooks, registries, the row-id query of the smart-album
// selects, the background action queue and the class-level registries.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/OperationQueue.h"
#include "sql/VxKCanceler.h"
#include "sql/VxSqlOperationQueue.h"
#include "store/DatabaseTestSupport.h"
#include "store/EntityTestSupport.h"
#include "store/RidListTestSupport.h"
#include "store/VxFSReservation.h"
#include "store/VxRidList.h"

namespace {

using namespace dbtest;
using Events = std::vector<std::string>;
using ridtest::Ids;

// The log is cleared after the open, so a test sees just the events it causes itself. The database
// goes on writing to the log up to its release, so declare the log before the reference returned
// here.
Ref<TestDatabase> opened(const storetest::TempDir& dir, EventLog& log, VxDatabaseOptions options) {
  auto db = makeRef<TestDatabase>(folderOf(dir), &log);
  EXPECT_TRUE(db->openDatabaseWithOptions(options));
  log.clear();
  return db;
}

// Matches by substring and keeps the order of the events. A leading dot, as in ".wait", picks
// entity hooks, whose events read "Alpha.wait ...", and leaves out statements, which read "One:
// ...".
Events matching(const Events& events, const std::string& part) {
  Events out;
  for (const auto& e : events) {
    if (e.find(part) != std::string::npos) out.push_back(e);
  }
  return out;
}

// ----- broadcasts -----------------------------------------------------------------------

// A write queue that refuses every operation, so that the commits queued on it raise.
class RefusingQueue : public VxSqlOperationQueue {
 public:
  // The exception leaves through the call that queues the operation, so it is raised on the thread
  // that commits and before the engine sees any statement.
  void addOperation(const Ref<XQOperation>&) override {
    throw platform::Exception("SQLITE_ERROR", "the write queue refuses work");
  }
};

TEST(DatabaseBroadcasts, AConnectionThatRaisesOnCommitDoesNotStopTheNextOne) {
  EventLog log;
  storetest::TempDir dir;
  auto refusing = makeRef<RefusingQueue>();
  // Both broadcasts go through the same body by way of a member function pointer. The folder is
  // shared by the two rounds, so the second one opens the files of the first; hence the "if not
  // exists" on the table.
  for (auto commit : {&VxDatabase::commit, &VxDatabase::commitAndBeginNewTransaction}) {
    auto db = makeRef<VxDatabase>(folderOf(dir));
    std::vector<Ref<VxKDatabaseManager>> connections;
    for (const char* name : {"a", "b", "c"}) {
      auto c = storetest::openConnection(dir.file(name + std::string(".db")));
      ASSERT_TRUE(c);
      ASSERT_TRUE(c->update("create table if not exists t (x)"));
      log.trace(c.get(), name);
      db->addDatabaseManagerForName(c, name + std::string(".db"));
      connections.push_back(c);
    }
    // The second one in the dictionary's order queues its commits on the refusing queue.
    connections[1]->setBackgroundWritingEnabledOnQueue(true, refusing.get());
    db->beginTransaction();
    // Gives each connection an uncommitted row inside the open transaction, so that afterwards a
    // commit that went through can be told from one that did not.
    for (const auto& c : connections) ASSERT_TRUE(c->update("insert into t values (1)"));
    log.clear();

    EXPECT_NO_THROW(((*db).*commit)());
    // The commit of b raised before it reached the engine, so it left no trace, while c, which
    // comes after b, was still committed. Filtering on "COMMIT" drops the BEGIN statements that
    // the second broadcast adds.
    EXPECT_EQ(matching(log.events(), "COMMIT"), (Events{"a: COMMIT TRANSACTION", "c: COMMIT TRANSACTION"}));
    EXPECT_TRUE(connections[1]->inTransaction());  // b's rows are still uncommitted
    db->closeDatabase();
  }
}

TEST(DatabaseBroadcasts, WaitForOutstandingWritesLetsAnExceptionThrough) {
  EventLog log;
  storetest::TempDir dir;
  auto db = opened(dir, log, 0);
  // Makes the middle one of three entities raise, so the log can show both that the entity before
  // it was visited and that the one after it was not.
  db->alpha->onHook = [](const std::string& hook) {
    if (hook.rfind("wait", 0) == 0) throw platform::Exception("SQLITE_ERROR", "raised while waiting");
  };
  EXPECT_THROW(db->waitForOutstandingWrites(), platform::Exception);
  // Entities are visited in table order: the admin table before, "Beta" after the raise.
  EXPECT_EQ(matching(log.events(), ".wait"), (Events{"AdminData.wait prep=1 live=1", "Alpha.wait prep=1 live=1"}));
  // The hook has to go before the close, because the close also waits for the writes of every
  // entity and would run into the same exception.
  db->alpha->onHook = nullptr;
  db->closeDatabase();
}

// One broadcast with what it should cause on a writable database. The read-only test sends the
// same cases and expects no event from any of them, so a new case has to hold in both tests.
struct BroadcastCase {
  const char* name;
  std::function<void(VxDatabase&)> send;
  bool willSave;          // willSaveDatabase goes to every entity first
  const char* statement;  // what each writable connection runs ("" for nothing)
};

// The cases run one after another on a single open database, so each starts in the transaction
// state left by the one before. Where a broadcast commits and begins again, the later statement,
// BEGIN TRANSACTION, is the one looked for. Synchronicity 2 is SQLite's FULL.
const std::vector<BroadcastCase> kBroadcasts = {
    {"analyze", [](VxDatabase& d) { d.analyze(); }, false, "analyze"},
    {"vacuum", [](VxDatabase& d) { d.vacuum(); }, false, "vacuum"},
    {"begin", [](VxDatabase& d) { d.beginTransaction(); }, false, "BEGIN TRANSACTION"},
    {"commit", [](VxDatabase& d) { d.commit(); }, true, "COMMIT TRANSACTION"},
    {"commit and begin", [](VxDatabase& d) { d.commitAndBeginNewTransaction(); }, true, "BEGIN TRANSACTION"},
    {"save", [](VxDatabase& d) { d.saveDatabase(); }, true, "BEGIN TRANSACTION"},
    {"synchronicity", [](VxDatabase& d) { d.setSynchronicity(2); }, true, "PRAGMA synchronous=FULL"},
};

TEST(DatabaseBroadcasts, WritableDatabaseSendsEachOperationToEveryConnection) {
  EventLog log;
  storetest::TempDir dir;
  auto db = opened(dir, log, 0);
  for (const BroadcastCase& c : kBroadcasts) {
    SCOPED_TRACE(c.name);
    log.clear();
    c.send(*db);
    Events events = log.events();
    Events saves = matching(events, ".willSave");
    Events expectedSaves;
    if (c.willSave) expectedSaves = {"AdminData.willSave", "Alpha.willSave", "Beta.willSave"};
    EXPECT_EQ(saves, expectedSaves);
    for (const std::string file : {"One: ", "Two: "}) {
      // Compares the whole event, connection prefix included, so a statement that reached one file
      // does not count for the other.
      auto at = std::find(events.begin(), events.end(), file + c.statement);
      EXPECT_NE(at, events.end()) << file << c.statement;
      // The save hook comes before anything reaches the connections.
      if (!saves.empty()) {
        // The last save event is Beta's, so finding it before the statement proves that all three
        // entities were told first.
        EXPECT_LT(std::find(events.begin(), events.end(), saves.back()), at);
      }
    }
  }
  // vacuum analyzes afterwards.
  log.clear();
  db->vacuum();
  EXPECT_EQ(matching(log.events(), "analyze"), (Events{"One: analyze", "Two: analyze"}));
  db->closeDatabase();
}

TEST(DatabaseBroadcasts, ReadOnlyDatabaseSendsOnlyBackgroundWritingAndLockingMode) {
  storetest::TempDir dir;
  EventLog log;
  // The files have to exist before the read-only open, which does not create them, so a writable
  // database makes them and closes.
  opened(dir, log, 0)->closeDatabase();
  auto db = opened(dir, log, kOpenReadOnly);
  for (const BroadcastCase& c : kBroadcasts) {
    SCOPED_TRACE(c.name);
    c.send(*db);
    // The log is not cleared between the cases: it has to stay empty from the first to the last,
    // so an event from an earlier case would fail the later ones as well.
    EXPECT_TRUE(log.events().empty());
  }
  db->waitForOutstandingWrites();
  // Succeeds without creating or checking a table: a read-only database reports its schema as
  // present.
  EXPECT_TRUE(db->createSchemaIfMissing());
  EXPECT_TRUE(log.events().empty());  // no entity was asked

  db->setLockingModeToExclusive(true);
  EXPECT_EQ(matching(log.events(), "locking_mode"),
            (Events{"One: PRAGMA locking_mode=EXCLUSIVE", "Two: PRAGMA locking_mode=EXCLUSIVE"}));
  db->setLockingModeToExclusive(false);
  db->setBackgroundWritingEnabled(true);
  EXPECT_TRUE(db->databaseManagerForName("One.db")->backgroundWritingEnabled());
  EXPECT_TRUE(db->databaseManagerForName("Two.db")->backgroundWritingEnabled());
  db->closeDatabase();
}

// ----- entity hooks and registries ------------------------------------------------------

TEST(DatabaseEntities, HooksReachEveryEntityAndSchemaCreationTriesThemAll) {
  EventLog log;
  storetest::TempDir dir;
  auto db = opened(dir, log, 0);
  db->didOpenDatabase();
  db->willSaveDatabase();
  db->recomputeNextModelIds();
  // Three events per hook, one each from AdminData, Alpha and Beta. The events of the open itself
  // were already cleared, so these come from the three calls above.
  for (const char* hook : {".didOpen", ".willSave", ".recompute"}) {
    EXPECT_EQ(matching(log.events(), hook).size(), 3u) << hook;
  }

  log.clear();
  // Alpha is in the middle of the table order. Beta still being asked shows that a failure makes
  // the result false but does not end the loop.
  db->alpha->failCreate = true;
  EXPECT_FALSE(db->createSchemaIfMissing());
  EXPECT_EQ(matching(log.events(), ".createTable"),
            (Events{"AdminData.createTable", "Alpha.createTable", "Beta.createTable"}));
  db->alpha->failCreate = false;
  EXPECT_TRUE(db->createSchemaIfMissing());
  db->closeDatabase();
}

TEST(DatabaseEntities, RegistrationAndLookups) {
  EventLog log;
  storetest::TempDir dir;
  auto db = makeRef<VxDatabase>(folderOf(dir));
  EXPECT_FALSE(db->isOpen());
  EXPECT_FALSE(db->readOnly());
  // A null connection and, below, an empty name are both ignored. A database counts as open as
  // soon as it has one registered connection, so isOpen tells whether anything was added.
  db->addDatabaseManagerForName(nullptr, "x.db");
  auto c = storetest::openConnection(dir.file("x.db"));
  db->addDatabaseManagerForName(c, "");
  EXPECT_FALSE(db->isOpen());  // neither registered anything
  db->addDatabaseManagerForName(c, "x.db");
  EXPECT_TRUE(db->isOpen());
  EXPECT_EQ(db->databaseManagerForName("x.db"), c);
  EXPECT_EQ(db->databaseManagerForName("y.db"), nullptr);

  // Registered by table under its own name; not found by class.
  auto byTable = makeRef<RecordingEntity>(&log, "Own", c, db.get());
  byTable->addFieldWithType("name", kVarchar);
  byTable->setModelClass(alphaClass());
  // The name passed here is not used as the key; the entity is filed under its own table name,
  // "Own". Having a model class set is not enough for it to be found by class either.
  db->addEntityForTable(byTable, "Given");
  EXPECT_EQ(db->entityForTable("Own"), byTable);
  EXPECT_EQ(db->entityForTable("Given"), nullptr);
  EXPECT_EQ(db->entityForClass(alphaClass()), nullptr);
  EXPECT_EQ(db->entityForTable(""), nullptr);

  auto byClass = makeRef<RecordingEntity>(&log, "Other", c, db.get());
  db->addEntityForClass(byClass, betaClass());
  db->addEntityForClass(nullptr, betaClass());  // ignored
  EXPECT_EQ(db->entityForClass(betaClass()), byClass);
  EXPECT_EQ(db->entityForTable("Other"), byClass);
  // A closing entity is hidden from lookups by class but can still be found by table, so during a
  // close code that goes by class gets null while code that goes by table still reaches the
  // entity.
  byClass->setEntityIsClosing(true);
  EXPECT_EQ(db->entityForClass(betaClass()), nullptr);  // closing
  EXPECT_EQ(db->entityForTable("Other"), byClass);
  byClass->setEntityIsClosing(false);
  db->closeDatabase();
}

TEST(DatabaseEntities, DescriptionNamesClassAddressAndFolder) {
  auto db = makeRef<VxDatabase>("/lib/Database");
  char address[32];
  // The address differs from run to run, so the expected text is built from the object itself. The
  // cast is needed because %p takes a void pointer.
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(db.get()));
  EXPECT_EQ(db->description(), std::string("<VxDatabase: ") + address + "> at path: /lib/Database");
  db->setSchemaMinorVersion(93);
  db->setIsVault(true);
  EXPECT_EQ(db->schemaMinorVersion(), 93);
  EXPECT_TRUE(db->isVault());
}

TEST(DatabaseEntities, FlushCachedModelsTakesOneSweepStepOfEveryEntity) {
  storetest::TempDir dir;
  auto db = makeRef<VxDatabase>(folderOf(dir));
  storetest::NoteTable notes(false, db.get());
  // A null class still registers the entity, since the flush below reaches it.
  db->addEntityForClass(notes.entity, nullptr);
  notes.entity->cacheModel(storetest::note(5));
  // Clears the mark of recent use, so that the single sweep step taken below may drop the model
  // instead of sparing it.
  notes.entity->cachedModelForId(5)->setWasRecentlyUsed(false);
  notes.entity->setCanFlushModels(true);
  db->flushCachedModels();
  // The entity was asked about model 5 before letting go of it; its consent was set just above,
  // and the cache ends up empty.
  EXPECT_EQ(notes.entity->asked, (std::vector<uint64_t>{5}));
  EXPECT_EQ(notes.entity->cachedModelCount(), 0u);
}

// ----- admin data: uuid and next model ids ----------------------------------------------

TEST(DatabaseAdminData, UuidAndNextModelIdsAreStoredOnAWritableDatabaseOnly) {
  EventLog log;
  storetest::TempDir dir;
  auto db = opened(dir, log, 0);
  db->setUuid("U-1");
  EXPECT_EQ(db->uuid(), "U-1");
  EXPECT_EQ(db->admin->databaseUuid(), "U-1");
  // Takes an id, so the counter moves on: what is stored is the id after the one handed out. If
  // Alpha hands out 7, the admin table gets 8.
  uint64_t alphaId = db->alpha->nextModelId();
  db->saveNextModelIds();
  EXPECT_EQ(db->admin->nextIdForEntity("Alpha"), alphaId + 1);
  // The close saves the next id of every table (step 5) and records the clean close.
  uint64_t betaId = db->beta->nextModelId();
  db->closeDatabase();

  auto readOnly = opened(dir, log, kOpenReadOnly);
  EXPECT_EQ(readOnly->admin->nextIdForEntity("Beta"), betaId + 1);
  EXPECT_TRUE(readOnly->admin->closedCleanly());
  readOnly->setUuid("U-2");
  // On a read-only database the new uuid is kept in memory, and uuid() answers it, while the admin
  // table goes on holding U-1.
  EXPECT_EQ(readOnly->uuid(), "U-2");
  EXPECT_EQ(readOnly->admin->databaseUuid(), "U-1");  // nothing written
  readOnly->closeDatabase();
}

// ----- file reservations ----------------------------------------------------------------

// A reservation service that refuses the first `refusals` acquisitions and logs every
// call; installed while in scope.
class FakeReservations : public VxFSReservationService {
 public:
  // The number of refusals is used up as acquire is called. With 2 the results are -1, -1, 0 and
  // then 0 from there on; 0 means granted.
  FakeReservations(EventLog* log, int refusals) : log_(log), refusals_(refusals) {}
  bool libraryLoads() override { return true; }
  bool hasCreateWithPath() override { return true; }
  bool hasAcquire() override { return true; }
  bool hasRelinquish() override { return true; }
  // The handle only has to be non-null, so the address of a member serves. Nothing is allocated,
  // which is why releaseHandle has nothing to free.
  void* createWithPath(const std::string&) override { return &token_; }
  int32_t acquire(void*, uint32_t) override {
    log_->add("acquire");
    return refusals_-- > 0 ? -1 : 0;
  }
  void relinquish(void*) override { log_->add("relinquish"); }
  void releaseHandle(void*) override {}
  // Records the pause instead of taking it; otherwise the case with 20 refusals would last ten
  // seconds.
  void sleepSeconds(unsigned seconds) override { log_->add("sleep " + std::to_string(seconds)); }

 private:
  EventLog* log_;
  int refusals_;
  int token_ = 0;
};

// The service is process-wide, so TearDown has to take the fake out again. It also does so before
// the log member is destroyed, to which the fake holds a bare pointer.
class Reservations : public ::testing::Test {
 protected:
  void install(int refusals) { VxFSReservation::setService(std::make_shared<FakeReservations>(&log, refusals)); }
  void TearDown() override { VxFSReservation::setService(nullptr); }
  EventLog log;
  storetest::TempDir dir;
};

TEST_F(Reservations, AcquisitionIsTriedElevenTimesASecondApart) {
  for (int refusals : {2, 20}) {
    SCOPED_TRACE(refusals);
    log.clear();
    install(refusals);
    auto db = makeRef<VxDatabase>(folderOf(dir));
    db->acquireFSReservationOnPath(dir.file("lib"));
    Events expected = {"acquire"};
    // One attempt comes first, then at most ten more, each after a pause. Two refusals give three
    // attempts and two pauses; twenty give eleven attempts and ten pauses, and the reservation is
    // never granted.
    for (int i = 0; i < std::min(refusals, 10); ++i) expected.insert(expected.end(), {"sleep 1", "acquire"});
    EXPECT_EQ(log.events(), expected);
    log.clear();
    db->releaseAllReservations();
    // Kept either way; only a granted one has anything to give back.
    EXPECT_EQ(log.events(), refusals < 11 ? Events{"relinquish"} : Events{});
  }
}

TEST_F(Reservations, ReleasedOnceAfterTheConnectionsClose) {
  install(0);
  auto db = makeRef<VxDatabase>(folderOf(dir));
  auto connection = storetest::openConnection(dir.file("x.db"));
  log.trace(connection.get(), "x");
  db->addDatabaseManagerForName(connection, "x.db");
  db->acquireFSReservationOnPath(dir.file("x.db"));
  // Drops the acquire event, so the log holds just what the closes and the release cause.
  log.clear();
  db->closeDatabase();
  db->closeDatabase();
  // Two closes and the release of the last reference each have the chance to give the reservation
  // back, yet one relinquish is expected. It has to be the last event, after the connection has
  // closed, so the file stays reserved while it is in use.
  db = nullptr;
  Events events = log.events();
  EXPECT_EQ(matching(events, "relinquish"), Events{"relinquish"});
  EXPECT_EQ(events.back(), "relinquish");
  EXPECT_NE(std::find(events.begin(), events.end(), "x: closed"), events.end());

  // A database with no connection releases nothing at its close, and all at its release.
  auto unopened = makeRef<VxDatabase>(folderOf(dir));
  // Without a connection the database does not count as open, so closeDatabase returns without
  // touching the reservation; it is given back when the last reference goes.
  unopened->acquireFSReservationOnPath(dir.file("y"));
  log.clear();
  unopened->closeDatabase();
  EXPECT_TRUE(log.events().empty());
  unopened = nullptr;
  EXPECT_EQ(log.events(), Events{"relinquish"});
}

// ----- row-id query ---------------------------------------------------------------------

class RowIdQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    connection = storetest::openConnection(dir.file("ids.db"));
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->update("create table t (id integer primary key, flag integer)"));
    // The flag is the id modulo 2, so ids 1, 3 and 5 have flag 1 and ids 2, 4 and 6 have flag 0.
    for (int id = 1; id <= 6; ++id) ASSERT_TRUE(connection->update("insert into t values (?, ?)", id, id % 2));
    db = makeRef<VxDatabase>(folderOf(dir));
    db->addDatabaseManagerForName(connection, "ids.db");
  }
  void TearDown() override { db->closeDatabase(); }

  storetest::TempDir dir;
  Ref<VxKDatabaseManager> connection;
  Ref<VxDatabase> db;
};

TEST_F(RowIdQuery, AddsTheIdsOfEveryRowAndKeepsThoseAlreadyThere) {
  // Starts with 4, which is in the table but not matched by the first query, and 900, which is not
  // in the table. Both must survive, since the query adds to the list and does not replace it.
  auto list = ridtest::listOf({4, 900});
  db->insertIntoRidListFromDatabaseMgrIdsForQueryWithArgs(list.get(), connection.get(), "select id from t where flag=?",
                                                          Value::array({1}));
  EXPECT_EQ(ridtest::idsOf(*list), (Ids{1, 3, 4, 5, 900}));
  // A statement with a list placeholder, its values given in the call.
  db->insertIntoRidListFromDatabaseMgrIdsForQuery(
      list.get(), connection.get(), "select id from t where id in (#?) and flag=?", Value::array({2, 6, 7}), 0);
  // The list placeholder takes all three values of the array and the 0 goes to the flag. Of 2, 6
  // and 7, the last has no row, so 2 and 6 are added.
  EXPECT_EQ(ridtest::idsOf(*list), (Ids{1, 2, 3, 4, 5, 6, 900}));
  // An empty result, nil arguments and a nil connection change nothing.
  db->insertIntoRidListFromDatabaseMgrIdsForQuery(list.get(), connection.get(), "select id from t where flag=?", 7);
  db->insertIntoRidListFromDatabaseMgrIdsForQueryWithArgs(list.get(), connection.get(), "select id from t", Value());
  db->insertIntoRidListFromDatabaseMgrIdsForQueryWithArgs(list.get(), nullptr, "select id from t", Value::array());
  EXPECT_EQ(ridtest::idsOf(*list), (Ids{1, 2, 3, 4, 5, 6, 900}));
  // Checked after the empty result and the early returns as well: none of these ways out may leave
  // the connection locked by this thread.
  EXPECT_FALSE(connection->databaseLockHeldByCurrentThread());
}

// Sets the canceler of its user data as it passes id 3.
void cancelAtThree(sqlite3_context* context, int, sqlite3_value** argv) {
  // The canceler arrives as the bare pointer given when the function was registered, so the caller
  // has to keep its reference until the query is over. The row itself still passes, because the
  // result is 1 for every id.
  if (sqlite3_value_int64(argv[0]) == 3) static_cast<VxKCanceler*>(sqlite3_user_data(context))->setCanceled(true);
  sqlite3_result_int(context, 1);
}

TEST_F(RowIdQuery, CanceledPartWayKeepsTheIdsReadSoFar) {
  auto canceler = makeRef<VxKCanceler>();
  sqlite3_create_function(connection->db(), "passes", 1, SQLITE_UTF8, canceler.get(), &cancelAtThree, nullptr, nullptr);
  auto list = makeRef<VxRidList>();
  db->insertIntoRidListFromDatabaseMgrCancelerIdsForQuery(list.get(), connection.get(), canceler.get(),
                                                          "select id from t where passes(id) order by id");
  // The cancel is set during the step that produces row 3, so that row is still read and the query
  // stops before 4. The ids are the table's integer primary key, so ordering by them needs no sort
  // and the function runs row by row; a sort would call it for all rows before the first one came
  // out.
  EXPECT_EQ(ridtest::idsOf(*list), (Ids{1, 2, 3}));
  EXPECT_FALSE(connection->databaseLockHeldByCurrentThread());
}

// Fails the step that reaches id 3.
void failAtThree(sqlite3_context* context, int, sqlite3_value** argv) {
  // Unlike the canceling function, this one makes the step itself fail, so row 3 is never
  // delivered and the list ends at 2.
  if (sqlite3_value_int64(argv[0]) == 3) {
    sqlite3_result_error(context, "refused", -1);
  } else {
    sqlite3_result_int(context, 1);
  }
}

TEST_F(RowIdQuery, ARaisingConnectionKeepsTheIdsReadSoFarAndLetsGoOfItsLock) {
  sqlite3_create_function(connection->db(), "passes", 1, SQLITE_UTF8, nullptr, &failAtThree, nullptr, nullptr);
  // Makes the connection raise on the failed step instead of returning an error. The query has to
  // catch that, keep what it has read and unlock the connection.
  connection->setThrowExceptionOnError(true);
  auto list = makeRef<VxRidList>();
  EXPECT_NO_THROW(db->insertIntoRidListFromDatabaseMgrIdsForQueryWithArgs(
      list.get(), connection.get(), "select id from t where passes(id) order by id", Value::array()));
  EXPECT_EQ(ridtest::idsOf(*list), (Ids{1, 2}));
  EXPECT_FALSE(connection->databaseLockHeldByCurrentThread());
  connection->setThrowExceptionOnError(false);
}

// ----- background actions ---------------------------------------------------------------

TEST(DatabaseBackgroundActions, AtMostTwoRunAtOnce) {
  storetest::TempDir dir;
  auto db = makeRef<VxDatabase>(folderOf(dir));
  ASSERT_TRUE(db->backgroundActionQueue());
  EXPECT_EQ(db->backgroundActionQueue()->maxConcurrentOperationCount(), 2);

  // The mutex guards the three counters and the gate flag. The blocks use all of these locals by
  // reference, so the test may not return before the queue has finished.
  std::mutex mu;
  std::condition_variable cv;
  int running = 0, most = 0, finished = 0;
  bool open = false;
  std::latch twoStarted(2);
  for (int i = 0; i < 4; ++i) {
    db->backgroundActionQueue()->addOperationWithBlock([&] {
      {
        std::unique_lock<std::mutex> g(mu);
        // The peak is taken under the same lock as the increment, so no moment with more blocks
        // running can be missed.
        most = std::max(most, ++running);
      }
      twoStarted.count_down();  // only the first two reach it before the gate opens
      std::unique_lock<std::mutex> g(mu);
      cv.wait(g, [&] { return open; });
      --running;
      ++finished;
    });
  }
  twoStarted.wait();
  {
    std::lock_guard<std::mutex> g(mu);
    // The count is steady here: both running blocks wait for the gate, and the other two cannot
    // start until one of these ends.
    EXPECT_EQ(running, 2);
    // Set under the mutex, so a block that has just found the gate closed cannot miss the
    // notification that follows.
    open = true;
  }
  cv.notify_all();
  db->backgroundActionQueue()->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(most, 2);
  EXPECT_EQ(finished, 4);
}

// ----- class-level registries -----------------------------------------------------------

TEST(DatabaseClassRegistries, DefaultDatabaseAndThePerClassFallback) {
  // Declared first, so its closing reset runs after the other locals are gone. The two classes are
  // static and outlive that reset too.
  storetest::ScopedProcessState processState;
  static const platform::Class stored("DbTestStored", nullptr, nullptr);
  static const platform::Class unknown("DbTestUnknown", nullptr, nullptr);
  storetest::TempDir dir;
  auto first = makeRef<VxDatabase>(folderOf(dir));
  auto second = makeRef<VxDatabase>(folderOf(dir));
  auto entity = makeRef<VxEntity>("Stored", nullptr, first.get());
  entity->setModelClass(&stored);
  first->addEntityForClass(entity, &stored);

  // Making a database the default makes it the default of its entities' classes.
  VxDatabase::setDefaultDatabase(first);
  EXPECT_EQ(VxDatabase::defaultDatabase(), first);
  // A class without an entry of its own falls back to the default database.
  EXPECT_EQ(VxDatabase::defaultDatabaseForModelClass(&unknown), first);
  EXPECT_EQ(VxDatabase::classEntityForClass(&stored), entity);
  EXPECT_EQ(VxDatabase::classEntityForTable("Stored"), entity);

  // A reference handed out stays valid after the default changes.
  Ref<VxDatabase> held = VxDatabase::defaultDatabase();
  // Taken after the extra reference, so the count already includes it. Replacing the default then
  // drops exactly one, the reference the registry held.
  uint32_t before = first->retainCount();
  VxDatabase::setDefaultDatabase(second);
  EXPECT_EQ(first->retainCount(), before - 1);
  EXPECT_EQ(held, first);

  // With false as the last argument an existing entry wins; the same call with true, further down,
  // replaces it.
  VxDatabase::setDefaultDatabaseForModelClassOverwriteExisting(second, &stored, false);
  EXPECT_EQ(VxDatabase::defaultDatabaseForModelClass(&stored), first);  // kept
  VxDatabase::setDefaultDatabase(nullptr);
  EXPECT_EQ(VxDatabase::defaultDatabase(), nullptr);
  EXPECT_EQ(VxDatabase::defaultDatabaseForModelClass(&stored), first);  // the entry stays
  EXPECT_EQ(VxDatabase::defaultDatabaseForModelClass(&unknown), nullptr);
  // The class still has its own database entry, yet no entity is found for it: that entry alone is
  // not enough for this lookup once the default is gone.
  EXPECT_EQ(VxDatabase::classEntityForClass(&stored), nullptr);
  VxDatabase::setDefaultDatabaseForModelClassOverwriteExisting(second, &stored, true);
  EXPECT_EQ(VxDatabase::defaultDatabaseForModelClass(&stored), second);
  VxDatabase::setDefaultDatabaseForModelClassOverwriteExisting(first, nullptr, true);  // nothing
}

TEST(DatabaseClassRegistries, ReadersOfTheDefaultKeepWhatTheyGotWhileAnotherThreadReplacesIt) {
  storetest::ScopedProcessState processState;
  constexpr int kRounds = 200;
  // Both threads arrive here before either goes on, so the two loops overlap instead of one
  // finishing before the other starts.
  std::latch start(2);
  std::thread writer([&] {
    start.arrive_and_wait();
    // Each replaced default loses its last reference here unless a reader holds it.
    for (int i = 0; i < kRounds; ++i) VxDatabase::setDefaultDatabase(makeRef<VxDatabase>("/db/" + std::to_string(i)));
  });
  start.arrive_and_wait();
  for (int i = 0; i < kRounds; ++i) {
    // The default may still be null before the writer's first round. Once obtained, the reference
    // keeps that database alive, so reading its path is valid even if the writer has replaced it
    // in the meantime.
    if (Ref<VxDatabase> db = VxDatabase::defaultDatabase()) {
      EXPECT_EQ(db->databaseDirectoryPath().rfind("/db/", 0), 0u);
    }
  }
  writer.join();
  // The database of the writer's last round is still the default at this point and is let go here.
  VxDatabase::setDefaultDatabase(nullptr);
}

// Answers one uuid, "known", with the database it was given and any other with null, so the
// database that comes back shows which of two lookups is installed.
class FixedLookup : public VxDatabaseUuidLookupProtocol {
 public:
  explicit FixedLookup(Ref<VxDatabase> db) : db_(std::move(db)) {}
  Ref<VxDatabase> databaseForUuid(const std::string& uuid) override { return uuid == "known" ? db_ : nullptr; }

 private:
  Ref<VxDatabase> db_;
};

// The uuid lookup is process-wide and installed once (until the tests reset it).
TEST(DatabaseClassRegistries, UuidLookupIsInstalledOnceAndThePlaceholderIsShared) {
  storetest::ScopedProcessState processState;
  EXPECT_EQ(VxDatabase::databaseForUuid("known"), nullptr);  // none installed yet
  auto a = makeRef<VxDatabase>("/a");
  auto b = makeRef<VxDatabase>("/b");
  VxDatabase::setDatabaseUuidLookup(makeRef<FixedLookup>(a));
  // The second installation has no effect: "known" still leads to a, not b.
  VxDatabase::setDatabaseUuidLookup(makeRef<FixedLookup>(b));
  EXPECT_EQ(VxDatabase::databaseForUuid("known"), a);
  EXPECT_EQ(VxDatabase::databaseForUuid("other"), nullptr);

  Ref<VxDatabase> none = VxDatabase::noDatabase();
  EXPECT_EQ(none, VxDatabase::noDatabase());
  EXPECT_EQ(none->uuid(), "<no database>");
  EXPECT_FALSE(none->isOpen());
  // The placeholder has no background queue, so code that may be handed it has to check for null
  // before adding work.
  EXPECT_EQ(none->backgroundActionQueue(), nullptr);
  // Later placeholders are closed databases of their own.
  auto another = makeRef<VxDatabase>(VxDatabase::ClosedDatabase{});
  // Built directly, a placeholder is a separate object from the shared one but answers the same
  // uuid text, so a comparison by uuid recognizes both and a comparison by reference does not.
  EXPECT_NE(another, none);
  EXPECT_EQ(another->uuid(), kNoDatabaseUuid);
}

}  // namespace
