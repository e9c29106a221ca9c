// Model base and uuid model: flag bits, the notify flag, equality and hash, descriptions,
// deletion uncaching, the flush rule's holder counts, writes through the model and the
// initializers that cannot bind a database.
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "sql/VxKDatabaseManager.h"
#include "store/StoreTestSupport.h"
#include "store/VxAddress.h"
#include "store/VxDatabase.h"
#include "store/VxModel.h"
#include "store/VxOpenableModel.h"
#include "store/VxUuidModel.h"

namespace modelbasetest {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;

class MbItem : public VxModel {
  QUILLAN_CLASS
};
class MbOther : public VxModel {
  QUILLAN_CLASS
};
class MbNote : public VxUuidModel {
  QUILLAN_CLASS
};
QUILLAN_DEFINE_CLASS(
    MbItem, VxModel, [] { return Ref<platform::Object>(makeRef<MbItem>()); }, nullptr)
QUILLAN_DEFINE_CLASS(
    MbOther, VxModel, [] { return Ref<platform::Object>(makeRef<MbOther>()); }, nullptr)
QUILLAN_DEFINE_CLASS(
    MbNote, VxUuidModel, [] { return Ref<platform::Object>(makeRef<MbNote>()); }, nullptr)

// An entity that records what the models ask of it.
class RecordingEntity : public VxEntity {
 public:
  using VxEntity::VxEntity;
  std::vector<VxModel*> uncached, persisted;
  // Replaces the base method without calling it: the call is recorded and the model loses its
  // entity. That is why a deleted model in these tests answers nil for databaseEntity() and the
  // no-database object for database(). A null model is recorded too, but not touched.
  void uncacheModel(VxModel* m) override {
    uncached.push_back(m);
    if (m) m->setDatabaseEntity(nullptr);
  }
  // Runs no SQL. Setting the persisted flag here is what makes a second persist() on the same
  // model stop early; without it the model would still look new and be recorded twice.
  void persistModel(VxModel* m) override {
    persisted.push_back(m);
    m->setIsPersisted();
  }
};

// The tests here work on models in memory and do not open db, so its folder need not exist. A
// model reaches its database through its entity, which is why the entity is built with db.
struct Fixture : ::testing::Test {
  Ref<VxDatabase> db = makeRef<VxDatabase>("/nonexistent/folder");
  Ref<RecordingEntity> entity = makeRef<RecordingEntity>("T", nullptr, db.get());

  // The model gets an id and an entity, the fixture's own unless e is given, but it is neither
  // cached nor persisted; a test that needs either must do it itself.
  template <class M>
  Ref<M> modelOf(uint64_t id, VxEntity* e = nullptr) {
    auto m = makeRef<M>();
    m->setModelId(id);
    m->setDatabaseEntity(Ref<VxEntity>(e ? e : entity.get()));
    return m;
  }
};

using ModelBase = Fixture;

TEST_F(ModelBase, FlagBits) {
  struct Case {
    const char* what;
    std::function<void(VxModel&)> change;
    uint32_t mask;
    bool expected;
  };
  // A mask with several bits reads true when at least one of them is set. With 1048576 set, asking
  // for 8192 | 1048576 answers true although 8192 is clear.
  const std::vector<Case> cases = {
      {"persisted", [](VxModel& m) { m.setIsPersisted(); }, VxModel::kPersistedFlag, true},
      {"recently used", [](VxModel& m) { m.setWasRecentlyUsed(true); }, VxModel::kRecentlyUsedFlag, true},
      {"recently used cleared",
       [](VxModel& m) {
         m.setWasRecentlyUsed(true);
         m.setWasRecentlyUsed(false);
       },
       VxModel::kRecentlyUsedFlag, false},
      {"subclass flag", [](VxModel& m) { m.setModelFlagToForFlag(true, 4096); }, 4096, true},
      {"subclass flags, one cleared",
       [](VxModel& m) {
         m.setModelFlagToForFlag(true, 8192 | 1048576);
         m.setModelFlagToForFlag(false, 8192);
       },
       8192, false},
      {"any bit of a mask", [](VxModel& m) { m.setModelFlagToForFlag(true, 1048576); }, 8192 | 1048576, true},
      {"open does nothing on the base", [](VxModel& m) { m.setIsOpen(true); }, VxModel::kOpenFlag, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = modelOf<MbItem>(1);
    c.change(*m);
    EXPECT_EQ(m->modelFlagForFlag(c.mask), c.expected);
    EXPECT_FALSE(m->isDeleted());
    EXPECT_TRUE(m->notifyOfChanges());
  }
}

// Threads that set different bits of one model must not lose each other's updates. A read, change
// and write back that is not atomic could restore an old value and drop a bit another thread had
// just set.
TEST_F(ModelBase, ConcurrentFlagSettersKeepEveryBit) {
  auto m = modelOf<MbItem>(1);
  constexpr int kThreads = 8;
  // Releases the threads together so that their loops overlap; without it the first could finish
  // before the last is started.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < 2000; ++i) {
        // Thread t has the bit 4096 << t to itself, from 4096 for t = 0 to 524288 for t = 7. The
        // next line flips a bit that the threads share, which adds competing writes that clear as
        // well as set.
        m->setModelFlagToForFlag(true, 4096u << t);
        m->setWasRecentlyUsed((i & 1) != 0);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(m->modelFlagForFlag(4096u << t)) << t;
  EXPECT_TRUE(m->notifyOfChanges());
}

// A vault overrides the request: asking for true there stores false. The setter answers the value
// from before the call, so the first call gives true, the starting value, and the call after the
// vault is lifted gives false, which the vault left behind.
TEST_F(ModelBase, NotifyFlagIsClearedOnAVault) {
  auto m = modelOf<MbItem>(1);
  EXPECT_TRUE(m->notifyOfChanges());
  db->setIsVault(true);
  EXPECT_TRUE(m->setNotifyOfChanges(true));  // answers the previous value
  EXPECT_FALSE(m->notifyOfChanges());
  db->setIsVault(false);
  EXPECT_FALSE(m->setNotifyOfChanges(true));
  EXPECT_TRUE(m->notifyOfChanges());
  m->setNotifyOfChanges(false);
  EXPECT_FALSE(m->notifyOfChanges());
}

TEST_F(ModelBase, EqualityAndHashByIdClassDatabaseAndDeletion) {
  auto a = modelOf<MbItem>(7), b = modelOf<MbItem>(7);
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(modelOf<MbItem>(8).get()));
  EXPECT_FALSE(a->isEqual(modelOf<MbOther>(7).get()));  // another subclass
  auto otherDb = makeRef<VxDatabase>("/other");
  auto otherEntity = makeRef<RecordingEntity>("T", nullptr, otherDb.get());
  EXPECT_FALSE(a->isEqual(modelOf<MbItem>(7, otherEntity.get()).get()));
  // Through RecordingEntity the deletion also takes b's entity away, so from here on b differs
  // from a in more than its deleted flag.
  b->setIsDeleted();
  EXPECT_FALSE(a->isEqual(b.get()));
  EXPECT_FALSE(a->isEqual(db.get()));
  EXPECT_TRUE(a->isEqual(a->copy().get()));
  a->setModelId(99);  // an id once set stays
  EXPECT_EQ(a->modelId(), 7u);
  EXPECT_EQ(a->modelIdAsNumber(), Value(7));
}

TEST_F(ModelBase, SetIsDeletedUncachesAfterSettingTheFlag) {
  auto m = modelOf<MbItem>(3);
  m->setIsPersisted();
  m->setIsDeleted();
  ASSERT_EQ(entity->uncached.size(), 1u);
  EXPECT_EQ(entity->uncached[0], m.get());
  EXPECT_TRUE(m->isDeleted());
  EXPECT_FALSE(m->databaseEntity());
  EXPECT_EQ(m->database(), VxDatabase::noDatabase());
  // Reads of a deleted model answer nil; writes are skipped but the model counts as used.
  EXPECT_TRUE(m->stringValueForField("name").isNil());
  // Cleared first, so that a true answer two lines further down can come from the skipped write
  // alone.
  m->setWasRecentlyUsed(false);
  m->writeValueToField(Value("x"), "name");
  EXPECT_TRUE(m->wasRecentlyUsed());
}

TEST_F(ModelBase, Descriptions) {
  auto m = modelOf<MbItem>(5);
  std::string prefix = "<MbItem: ";
  EXPECT_EQ(m->description().rfind(prefix, 0), 0u);
  EXPECT_NE(m->description().find(" > modelId = 5, (NOT PERSISTED)"), std::string::npos) << m->description();
  m->setIsPersisted();
  // The expected tail is 14 characters long and sits at the very end, so no state note follows the
  // id of a persisted model that has an entity.
  EXPECT_EQ(m->description().substr(m->description().size() - 14), " > modelId = 5");
  auto loose = makeRef<MbItem>();
  loose->setModelId(6);
  loose->setIsPersisted();
  EXPECT_NE(loose->description().find("modelId = 6, (UNCACHED - or DATABASE CLOSED)"), std::string::npos);
  // Deletion also clears the entity, so the uncached note would fit as well; on a plain model the
  // deleted note wins. The uuid model below puts the missing database first instead.
  m->setIsDeleted();
  EXPECT_NE(m->description().find("modelId = 5, (DELETED)"), std::string::npos);

  auto n = modelOf<MbNote>(9);
  n->cacheUuid(Value("AbCdEfGhIjKlMnOpQrSt%w"));
  EXPECT_NE(n->description().find(" > modelId = 9, uuid = 'AbCdEfGhIjKlMnOpQrSt%w' (NOT PERSISTED)"), std::string::npos)
      << n->description();
  n->setIsPersisted();
  n->setIsDeleted();  // uncached: the closed database comes first
  EXPECT_NE(n->description().find("uuid = 'AbCdEfGhIjKlMnOpQrSt%w' (DATABASE CLOSED)"), std::string::npos);
}

// A model may be flushed when the cache and the calling pass are its sole holders. The cache's
// share varies: two Refs for the id map and the set, three when the uuid map points at the model
// too. With m as the pass's own Ref that allows 3 or 4 holders in total, and one more keeps the
// model.
TEST_F(ModelBase, FlushRuleCountsTheHoldsTheCacheReallyHas) {
  auto uuidEntity = makeRef<RecordingEntity>("U", nullptr, db.get());
  uuidEntity->addFieldWithType(VxUuid, kVarchar);
  struct Case {
    const char* what;
    VxEntity* entity;
    const char* uuid;  // nullptr: nil
    bool laterTwin;    // another model with the same uuid is cached after it (and mapped)
    int holders;       // Refs besides the cache's and the test's own (the flush pass's)
    bool persisted;
    bool flushed;
  };
  // Apart from the last, the cases come in pairs with zero and one extra holder, which fixes the
  // limit from both sides: too high a count would flush a model still in use, too low a count
  // would leave an unused one cached. The last case keeps an unpersisted model even without extra
  // holders.
  const Case cases[] = {
      {"id map and set", entity.get(), "A", false, 0, true, true},
      {"one more holder", entity.get(), "A", false, 1, true, false},
      {"uuid entity: id map, set and uuid map", uuidEntity.get(), "A", false, 0, true, true},
      {"uuid entity: one more holder", uuidEntity.get(), "A", false, 1, true, false},
      {"uuid entity, nil uuid", uuidEntity.get(), nullptr, false, 0, true, true},
      {"uuid entity, nil uuid: one more holder", uuidEntity.get(), nullptr, false, 1, true, false},
      {"uuid mapped to a later twin", uuidEntity.get(), "A", true, 0, true, true},
      {"uuid mapped to a later twin: one more holder", uuidEntity.get(), "A", true, 1, true, false},
      {"not persisted", entity.get(), nullptr, false, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = modelOf<MbNote>(11, c.entity);
    if (c.uuid) m->cacheUuid(Value(c.uuid));
    if (c.persisted) m->setIsPersisted();
    c.entity->cacheModel(m);
    // The twin, id 12, takes over the entry for the shared uuid, so model 11 is left with two
    // cache holds on an entity that otherwise gives three. The local Ref ends with this block and
    // the cache keeps the twin.
    if (c.laterTwin) {
      auto twin = modelOf<MbNote>(12, c.entity);
      twin->cacheUuid(Value(c.uuid));
      c.entity->cacheModel(twin);
    }
    // These copies of m live until the end of the loop body, so they still count as holders while
    // flushModel() runs.
    std::vector<Ref<VxModel>> holders(static_cast<size_t>(c.holders), m);
    EXPECT_EQ(m->flushModel(), c.flushed);
    EXPECT_EQ(m->databaseEntity() == nullptr, c.flushed);
    // The entities are shared between cases and the model id is 11 each time, so leftovers could
    // get into the next case.
    c.entity->uncacheAllModels();
  }
  auto loose = modelOf<MbNote>(13);
  EXPECT_EQ(VxEntity::cacheHoldsOf(*loose), 0u);  // entity set, not cached
  loose->setDatabaseEntity(nullptr);
  EXPECT_EQ(VxEntity::cacheHoldsOf(*loose), 0u);
}

// The first persist() reaches persistModel(), which sets the flag; the second sees the flag and
// stops, so the list stays at one entry. Once the entity is closing, a new model stays
// unpersisted.
TEST_F(ModelBase, PersistInsertsOnceAndOnlyOnAnOpenEntity) {
  auto m = modelOf<MbItem>(4);
  m->persist();
  m->persist();
  EXPECT_EQ(entity->persisted.size(), 1u);
  EXPECT_TRUE(m->isPersisted());
  auto closing = modelOf<MbItem>(5);
  entity->setEntityIsClosing(true);
  closing->persist();
  EXPECT_FALSE(closing->isPersisted());
}

TEST_F(ModelBase, InitializersThatCannotBindAnswerNil) {
  EXPECT_FALSE(VxModel::createWithModelIdInDatabase<MbItem>(Value(1), VxDatabase::noDatabase().get()));
  EXPECT_FALSE(VxModel::createWithModelId<MbItem>(Value(1)));                     // no default database
  EXPECT_FALSE(VxModel::createWithUuidInDatabase<MbItem>(Value("u"), db.get()));  // the base gives up
  EXPECT_FALSE(VxModel::createWithUuidInDatabase<MbNote>(Value("u"), nullptr));
  EXPECT_FALSE(VxModel::createWithModelIdForEntity<MbItem>(Value(1), nullptr));
  // An entity alone is not enough to bind to: its database must be there too.
  auto noDb = makeRef<RecordingEntity>("T", nullptr, nullptr);
  EXPECT_FALSE(VxModel::createWithModelIdForEntity<MbItem>(Value(1), noDb.get()));
  Ref<MbItem> bound = VxModel::createWithModelIdForEntity<MbItem>(Value(42), entity.get());
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->modelId(), 42u);
  EXPECT_EQ(bound->database(), db);
  EXPECT_FALSE(bound->isPersisted());
  Ref<VxModel> made = VxModel::createOfClassWithModelIdInDatabase(MbItem::staticClass(), Value(1), nullptr);
  EXPECT_FALSE(made);
}

TEST_F(ModelBase, InitializersBindTheEntityOfTheClass) {
  storetest::ScopedProcessState processState;
  // The create calls below pass a class and a database, and the entity is found through this
  // registration, so it has to come first.
  db->addEntityForClass(entity, MbItem::staticClass());
  auto notes = makeRef<RecordingEntity>("N", nullptr, db.get());
  notes->addFieldWithType(VxUuid, kVarchar);
  db->addEntityForClass(notes, MbNote::staticClass());

  Ref<MbItem> m = VxModel::createWithModelIdInDatabase<MbItem>(Value(7), db.get());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->databaseEntity(), Ref<VxEntity>(entity));
  EXPECT_EQ(m->modelId(), 7u);
  EXPECT_TRUE(m->notifyOfChanges());
  Ref<VxModel> made = VxModel::createOfClassWithModelIdInDatabase(MbItem::staticClass(), Value(9), db.get());
  ASSERT_TRUE(platform::refCast<MbItem>(made));
  EXPECT_EQ(made->modelId(), 9u);

  VxDatabase::setDefaultDatabase(db);
  Ref<MbItem> byDefault = VxModel::createWithModelId<MbItem>(Value(8));
  // Taken back before the assertion, because a failed ASSERT returns from the test at once and
  // would skip a reset placed after it.
  VxDatabase::setDefaultDatabase(nullptr);
  ASSERT_TRUE(byDefault);
  EXPECT_EQ(byDefault->database(), db);

  db->setIsVault(true);
  Ref<MbItem> vaulted = VxModel::createWithModelIdInDatabase<MbItem>(Value(10), db.get());
  EXPECT_FALSE(vaulted->notifyOfChanges());
  Ref<MbNote> note = VxModel::createWithUuidInDatabase<MbNote>(Value("AAAAAAAAAAAAAAAAAAAAAA"), db.get());
  ASSERT_TRUE(note);
  EXPECT_EQ(note->uuid(), Value("AAAAAAAAAAAAAAAAAAAAAA"));
  EXPECT_EQ(note->databaseEntity(), Ref<VxEntity>(notes));
  EXPECT_FALSE(note->notifyOfChanges());
  EXPECT_FALSE(note->isPersisted());
  auto address = makeRef<VxAddress>(Value("db-uuid"), Value(77));
  Ref<MbNote> known = VxUuidModel::createWithAddressUuidInDatabase<MbNote>(address.get(), Value("B"), db.get());
  ASSERT_TRUE(known);
  EXPECT_EQ(known->modelId(), 77u);
  EXPECT_EQ(known->uuid(), Value("B"));
  EXPECT_TRUE(known->notifyOfChanges());  // left as the base init set it, also on a vault
  EXPECT_FALSE(
      VxUuidModel::createWithAddressUuidInDatabase<MbNote>(address.get(), Value("B"), VxDatabase::noDatabase().get()));
  EXPECT_FALSE(VxUuidModel::createWithAddressUuidInDatabase<MbNote>(nullptr, Value("B"), db.get()));
}

TEST_F(ModelBase, GettersByName) {
  auto m = modelOf<MbNote>(12);
  m->cacheUuid(Value("Old/styleUuidTwentyTwo"));
  m->setIsPersisted();
  EXPECT_EQ(platform::valueForGetter(*m, "modelId"), Value(12));
  EXPECT_EQ(platform::valueForGetter(*m, "modelIdAsNumber"), Value(12));
  EXPECT_EQ(platform::valueForGetter(*m, "uuid"), Value("Old/styleUuidTwentyTwo"));
  EXPECT_EQ(platform::valueForGetter(*m, "isPersisted"), Value(true));
  EXPECT_TRUE(platform::valueForGetter(*m, "createDate").isNil());
}

// Model b is of a uuid class but has no value, and plain is not a uuid model at all; both are left
// out quietly. An empty list gives an empty set and not nil.
TEST_F(ModelBase, UuidsForModelsSkipsModelsWithoutUuid) {
  auto a = modelOf<MbNote>(1), b = modelOf<MbNote>(2);
  a->cacheUuid(Value("AAAAAAAAAAAAAAAAAAAAAA"));
  auto plain = modelOf<MbItem>(3);
  VxModelArray models{a, b, plain};
  EXPECT_EQ(VxUuidModel::uuidsForModels(models), Value::set({Value("AAAAAAAAAAAAAAAAAAAAAA")}));
  EXPECT_EQ(VxUuidModel::uuidsForModels(VxModelArray{}), Value::set());
}

// Openable models: writes of fields with a change mask collect the masks.
class OpenNote : public VxOpenableModel {
  QUILLAN_CLASS
};
QUILLAN_DEFINE_CLASS(
    OpenNote, VxOpenableModel, [] { return Ref<platform::Object>(makeRef<OpenNote>()); }, nullptr)

class UpdatingEntity : public RecordingEntity {
 public:
  using RecordingEntity::RecordingEntity;
  int updates = 0;

 protected:
  // Counts the call and leaves the model as it is. That is why isOpen() is still true after
  // close(), until the test calls setToClosed().
  void updateModel(VxModel*) override { ++updates; }
};

// While the model is open, writes add up the masks of their fields: "a" (2) and "b" (8) give 2 | 8
// = 10. setToClosed() hands this over and resets it, so a second call gives 0. Opening takes a
// persisted model and an entity that has fields with change masks.
TEST_F(ModelBase, OpenModelCollectsChangeMasks) {
  auto e = makeRef<UpdatingEntity>("O", nullptr, db.get());
  e->addFieldWithTypeChangeMask("a", kVarchar, 2);
  e->addFieldWithTypeChangeMask("b", kVarchar, 8);
  e->addFieldWithType("plain", kVarchar);
  auto m = modelOf<OpenNote>(1, e.get());
  m->open();
  EXPECT_FALSE(m->isOpen());  // not persisted
  m->setIsPersisted();
  m->open();
  ASSERT_TRUE(m->isOpen());
  m->writeValueToField(Value("x"), "a");
  m->writeValueToField(Value("y"), "b");
  m->writeValueToField(Value("z"), "plain");  // no mask: written at once
  m->close();
  EXPECT_EQ(e->updates, 1);
  EXPECT_TRUE(m->isOpen());  // the base update hook leaves it open
  EXPECT_EQ(m->setToClosed(), 10u);
  EXPECT_FALSE(m->isOpen());
  EXPECT_EQ(m->setToClosed(), 0u);
  // Closing a model that is no longer open must not start another update, so the count stays at 1.
  m->close();
  EXPECT_EQ(e->updates, 1);

  auto noMasks = makeRef<UpdatingEntity>("N", nullptr, db.get());
  auto closed = modelOf<OpenNote>(2, noMasks.get());
  closed->setIsPersisted();
  closed->open();
  EXPECT_FALSE(closed->isOpen());  // the entity does not support open and close
}

}  // namespace modelbasetest
