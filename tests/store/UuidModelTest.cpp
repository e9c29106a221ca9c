// The uuid model's class side over a real table: cache first, SQL for what is missing, the
// statements each lookup runs, and the model base's reads of one field.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sql/VxKDatabaseManager.h"
#include "store/StoreTestSupport.h"
#include "store/VxDatabase.h"
#include "store/VxRidList.h"
#include "store/VxUuidModel.h"

namespace uuidmodeltest {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using storetest::StatementTrace;

// Adds nothing of its own: the columns come from UmNoteEntity below. What matters is the base,
// because the uuid lookups of VxModel answer for classes derived from VxUuidModel and return
// nothing for others.
class UmNote : public VxUuidModel {
  QUILLAN_CLASS
};
// Derives from VxModel directly and has no entity here, so it stands for the classes that the uuid
// lookups turn away.
class UmPlain : public VxModel {
  QUILLAN_CLASS
};
QUILLAN_DEFINE_CLASS(
    UmNote, VxUuidModel, [] { return Ref<platform::Object>(makeRef<UmNote>()); }, nullptr)
QUILLAN_DEFINE_CLASS(
    UmPlain, VxModel, [] { return Ref<platform::Object>(makeRef<UmPlain>()); }, nullptr)

class UmNoteEntity : public VxEntity {
 public:
  // The order of the fields is the order of the result columns: loadModelFromResultSet reads
  // modelId at index 0 and uuid at index 1, so a field put before them would shift both. The
  // lazily loaded name is not read there.
  UmNoteEntity(Ref<VxKDatabaseManager> db, VxDatabase* database) : VxEntity("Note", std::move(db), database) {
    addFieldWithType(VxModelId, kIntegerPrimaryKey);
    addFieldWithType(VxUuid, kVarchar);
    addFieldWithTypeOptions("name", kVarchar, kLazyLoad);
    setModelClass(UmNote::staticClass());
  }
  // Turns the current row into a model. It has to be marked persisted, since a model that is not
  // answers nil to field reads, and its uuid is cached from the row, with a NULL column becoming a
  // nil Value.
  Ref<VxModel> loadModelFromResultSet(VxKResultSet* rs) override {
    Ref<UmNote> m = VxModel::createWithModelIdInDatabase<UmNote>(rs->intNumberForColumnIndex(0), database());
    if (m) {
      m->setIsPersisted();
      m->cacheUuid(rs->stringForColumnIndex(1) ? Value(*rs->stringForColumnIndex(1)) : Value());
    }
    return m;
  }
};

// Index i belongs to model id i + 1, so kUuids[3] is the row with id 4. That last one has a
// different length and contains "/" and "+".
const char* const kUuids[] = {"AAAAAAAAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBBBBBBBB", "CCCCCCCCCCCCCCCCCCCCCC",
                              "Old/styleUuid+withSlash"};

class UuidModel : public ::testing::Test {
 protected:
  // Builds the fixture from the file upwards: connection, database, entity, table, rows. The rows
  // are inserted with plain SQL rather than through models, so the entity's cache is empty when a
  // test starts and each test decides what gets cached.
  void SetUp() override {
    connection = storetest::openConnection(dir.file("t.db"));
    ASSERT_TRUE(connection);
    db = makeRef<VxDatabase>(dir.path());
    db->addDatabaseManagerForName(connection, "t.db");
    entity = makeRef<UmNoteEntity>(connection, db.get());
    db->addEntityForClass(entity, UmNote::staticClass());
    ASSERT_TRUE(entity->createTableIfMissing());
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(connection->update("insert into Note (modelId, uuid, name) values (?, ?, ?)", i + 1, kUuids[i],
                                     std::string("n") + std::to_string(i + 1)));
    }
  }
  void TearDown() override { db->closeDatabase(); }

  const platform::Class* cls = UmNote::staticClass();
  storetest::TempDir dir;
  Ref<VxKDatabaseManager> connection;
  Ref<VxDatabase> db;
  Ref<UmNoteEntity> entity;
};

// Keeps the order and the duplicates of the texts, which the ordered lookup depends on. An empty
// list gives an empty array, not nil.
Value uuids(std::initializer_list<const char*> texts) {
  platform::ValueArray a;
  for (const char* t : texts) a.emplace_back(t);
  return Value::array(std::move(a));
}

// Counts the statements that start with lower-case "select"; rfind with position 0 can match only
// at the start of the text.
size_t selects(const StatementTrace& t) {
  auto s = t.statements();
  return static_cast<size_t>(
      std::count_if(s.begin(), s.end(), [](const std::string& x) { return x.rfind("select", 0) == 0; }));
}

TEST_F(UuidModel, LookupsAskTheCacheFirst) {
  StatementTrace trace(connection.get());
  Ref<VxModel> a = VxUuidModel::modelForUuidFromDatabase(cls, Value(kUuids[0]), db.get());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->modelId(), 1u);
  EXPECT_EQ(VxUuidModel::modelForUuidFromDatabase(cls, Value(kUuids[0]), db.get()), a);  // cached
  EXPECT_EQ(selects(trace), 1u);
  // Asking for the id alone also leaves the model of kUuids[3] in the cache; the lookup of both
  // uuids after this runs no SQL because of it.
  EXPECT_EQ(VxUuidModel::modelIdForUuidFromDatabase(cls, Value(kUuids[3]), db.get()), Value(4));

  trace.clear();
  auto all = VxUuidModel::modelsForUuidsFromDatabase(cls, uuids({kUuids[0], kUuids[3]}), db.get());
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 2u);
  EXPECT_EQ(selects(trace), 0u);  // every uuid cached: no SQL

  // One missing, some cached: only the missing ones are queried.
  auto mixed = VxUuidModel::modelsForUuidsFromDatabase(cls, uuids({kUuids[0], kUuids[1], "nope"}), db.get());
  ASSERT_TRUE(mixed);
  // Three uuids are asked for: the first comes from the cache, the second from the query, and
  // "nope" has no row, so two models come back. The query has two placeholders, for the second
  // uuid and "nope".
  EXPECT_EQ(mixed->size(), 2u);
  ASSERT_EQ(trace.statements().size(), 1u);
  EXPECT_NE(trace.statements()[0].find("uuid in (?,?)"), std::string::npos) << trace.statements()[0];
  // The model base dispatches the uuid lookups to uuid model classes only.
  EXPECT_TRUE(VxModel::modelsForUuidsFromDatabase(cls, uuids({kUuids[0]}), db.get()));
  EXPECT_FALSE(VxModel::modelsForUuidsFromDatabase(UmPlain::staticClass(), uuids({kUuids[0]}), db.get()));
  EXPECT_FALSE(VxModel::modelForUuidFromDatabase(UmPlain::staticClass(), Value(kUuids[0]), db.get()));
}

TEST_F(UuidModel, NoneCachedQueriesTheWholeCollectionOnce) {
  StatementTrace trace(connection.get());
  auto got = VxUuidModel::modelsForUuidsFromDatabase(cls, uuids({kUuids[1], kUuids[2], "nope"}), db.get());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 2u);
  ASSERT_EQ(trace.statements().size(), 1u);
  EXPECT_NE(trace.statements()[0].find("uuid in (?,?,?)"), std::string::npos);
  // With no uuids, or with the placeholder database, the answer is a missing result and not an
  // empty array.
  EXPECT_FALSE(VxUuidModel::modelsForUuidsFromDatabase(cls, uuids({}), db.get()));
  EXPECT_FALSE(VxUuidModel::modelsForUuidsFromDatabase(cls, uuids({kUuids[1]}), VxDatabase::noDatabase().get()));
}

TEST_F(UuidModel, OrderedModelsFollowTheCallersOrder) {
  auto ordered =
      VxUuidModel::orderedModelsForUuidsFromDatabase(cls, uuids({kUuids[2], "nope", kUuids[0], kUuids[2]}), db.get());
  ASSERT_TRUE(ordered);
  std::vector<uint64_t> ids;
  for (const auto& m : *ordered) ids.push_back(m->modelId());
  // The caller's list is C, "nope", A, C. The unknown uuid is dropped without leaving a gap and
  // the repeated one is answered twice, which gives 3, 1, 3.
  EXPECT_EQ(ids, (std::vector<uint64_t>{3, 1, 3}));
  EXPECT_FALSE(VxUuidModel::orderedModelsForUuidsFromDatabase(cls, uuids({"nope"}), db.get()));
}

TEST_F(UuidModel, IdListsAndIdSets) {
  // Loads the first model before the trace starts, so its select is not counted and the list
  // lookup below can be answered from the cache.
  ASSERT_TRUE(VxUuidModel::modelForUuidFromDatabase(cls, Value(kUuids[0]), db.get()));
  StatementTrace trace(connection.get());
  Ref<VxRidList> cachedOnly = VxUuidModel::modelIdListForUuidsFromDatabase(cls, uuids({kUuids[0]}), db.get());
  EXPECT_EQ(cachedOnly->asCommaSeparatedString(), "1");
  EXPECT_EQ(selects(trace), 0u);
  // One uuid missing sends all of them to SQL.
  Ref<VxRidList> some = VxUuidModel::modelIdListForUuidsFromDatabase(cls, uuids({kUuids[0], kUuids[1]}), db.get());
  EXPECT_EQ(some->asCommaSeparatedString(), "1,2");
  ASSERT_EQ(selects(trace), 1u);
  EXPECT_NE(trace.statements().back().find("uuid in (?,?)"), std::string::npos);
  // Model ids by uuid always query, even when every model is cached.
  trace.clear();
  EXPECT_EQ(VxUuidModel::modelIdsForUuidsFromDatabase(cls, uuids({kUuids[0]}), db.get()), Value::set({1}));
  EXPECT_EQ(selects(trace), 1u);
  EXPECT_TRUE(VxUuidModel::modelIdListForUuidsFromDatabase(cls, uuids({}), db.get())->isEmpty());
  EXPECT_EQ(VxUuidModel::modelIdsForUuidsFromDatabase(cls, uuids({}), db.get()), Value::set());
}

TEST_F(UuidModel, UuidsForModelIdsNeverAnswerNil) {
  ASSERT_TRUE(VxUuidModel::modelForUuidFromDatabase(cls, Value(kUuids[0]), db.get()));
  auto ids = makeRef<VxRidList>();
  // The three ids cover the three cases: 1 is cached, 4 is in the table but not cached, and 99 has
  // no row and so adds nothing to the set.
  for (uint64_t id : {1, 4, 99}) ids->setRid(id);
  EXPECT_EQ(VxUuidModel::uuidsForModelIdsFromDatabase(cls, Value(ids), db.get()),
            Value::set({Value(kUuids[0]), Value(kUuids[3])}));
  EXPECT_EQ(VxUuidModel::uuidsForModelIdsFromDatabase(cls, Value::array({99}), db.get()), Value::set());
  EXPECT_EQ(VxUuidModel::uuidsForModelIdsFromDatabase(cls, Value::array(), db.get()), Value::set());
  EXPECT_EQ(VxUuidModel::uuidsForModelIdsFromDatabase(cls, Value::array({1}), VxDatabase::noDatabase().get()),
            Value::set());
}

TEST_F(UuidModel, FieldReadsGoThroughTheEntityWhilePersisted) {
  Ref<VxModel> m = VxUuidModel::modelForUuidFromDatabase(cls, Value(kUuids[1]), db.get());
  ASSERT_TRUE(m);
  // The loader never read this column, so "n2" has to be fetched from the table by the model's id.
  EXPECT_EQ(m->stringValueForField("name"), Value("n2"));
  EXPECT_EQ(m->numberValueForField("modelId"), Value(2));
  // Has the same id as a stored row, yet its name reads as nil: the persisted mark decides whether
  // the table is asked, not the existence of the row.
  auto fresh = VxModel::createWithModelIdInDatabase<UmNote>(Value(2), db.get());  // not persisted
  EXPECT_TRUE(fresh->stringValueForField("name").isNil());
  m->setIsDeleted();
  EXPECT_TRUE(m->stringValueForField("name").isNil());
  EXPECT_FALSE(entity->cachedModelForUuid(kUuids[1]));  // deleting uncached it
}

}  // namespace uuidmodeltest
