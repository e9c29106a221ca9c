// Model class queries: every class-level form against a two-table store, database
// resolution (given, default, none, the no-database object), the lookups by id, id list and
// address, the collection helpers, and deleting models through the class.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sql/VxKCanceler.h"
#include "store/QueryTestSupport.h"
#include "store/StoreTestSupport.h"
#include "store/VxAddress.h"
#include "store/VxIterator.h"
#include "store/VxModel.h"
#include "store/VxRidIndex.h"

namespace querytest {

// A class of its own for the default-database test (the per-class defaults are
// process-wide and cannot be taken back).
class Memo : public Note {
  QUILLAN_CLASS
};
QUILLAN_DEFINE_CLASS(Memo, Note, nullptr, nullptr)

// A model class that no database registers.
class Stray : public VxModel {
  QUILLAN_CLASS
};
QUILLAN_DEFINE_CLASS(Stray, VxModel, nullptr, nullptr)

namespace {

using platform::Class;
using storetest::StatementTrace;
using storetest::TempDir;

// Keeps the order of the list, so ordered and unordered answers can be compared as text: notes 2
// and 1 of db-one become ['db-one'#2,'db-one'#1].
std::string addresses(const std::vector<Ref<VxAddress>>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    out += (i ? "," : "") + show(list[i]->databaseUuid()) + "#" + std::to_string(list[i]->modelId());
  }
  return out + "]";
}

Ref<VxRidList> ids(std::initializer_list<uint64_t> list) {
  auto l = makeRef<VxRidList>();
  for (uint64_t id : list) l->setRid(id);
  return l;
}

Ref<VxAddress> address(const char* database, uint64_t id) { return makeRef<VxAddress>(Value(database), Value(id)); }

// One class method's answer as text, for a class and a database.
struct ClassCase {
  // Also the key into the tables of expected answers, so a renamed case must be renamed there too.
  const char* name;
  std::function<std::string(const Class*, VxDatabase*)> ask;
};

// The forms share one filter, modelId < 3, or ask for id 2 where a single answer is due, so a
// table with rows 1 and 2 serves them all. A new form needs an entry in the expected table of the
// first test, and one in the table of empty answers if it gives something other than nil without a
// database.
std::vector<ClassCase> everyClassForm() {
  using M = VxModel;
  return {
      {"models", [](auto* c, auto* d) { return showIds(M::modelsFromDatabaseWhere(c, d, "modelId<?", 3)); }},
      {"models with canceler",
       [](auto* c, auto* d) {
         auto canceler = makeRef<VxKCanceler>();
         return showIds(M::modelsFromDatabaseWithCancelerWhere(c, d, canceler.get(), "modelId<?", 3));
       }},
      {"arrays", [](auto* c, auto* d) { return showIds(M::arrayOfModelsFromDatabaseWhere(c, d, "modelId<?", 3)); }},
      {"any model", [](auto* c, auto* d) { return showIds(M::anyModelFromDatabaseWhere(c, d, "modelId=?", 2)); }},
      {"exists",
       [](auto* c, auto* d) {
         return std::string(M::modelExistsFromDatabaseWhere(c, d, "modelId=?", 2) ? "YES" : "NO");
       }},
      {"count",
       [](auto* c, auto* d) { return std::to_string(M::countOfModelsFromDatabaseWhere(c, d, "modelId<?", 3)); }},
      {"id list", [](auto* c, auto* d) { return show(M::modelIdListFromDatabaseWhere(c, d, "modelId<?", 3)); }},
      {"model ids", [](auto* c, auto* d) { return show(M::modelIdsFromDatabaseWhere(c, d, "modelId<?", 3)); }},
      {"uuids", [](auto* c, auto* d) { return show(M::modelUuidsFromDatabaseWhere(c, d, "modelId<?", 3)); }},
      {"distinct",
       [](auto* c, auto* d) { return show(M::selectDistinctFromDatabaseWhere(c, VxUuid, d, "modelId<?", 3)); }},
      {"distinct list",
       [](auto* c, auto* d) { return show(M::selectDistinctListFromDatabaseWhere(c, VxModelId, d, "modelId<?", 3)); }},
      {"rid list fill",
       [](auto* c, auto* d) {
         // The list starts with 7 to show that the call adds to it and does not replace it: the
         // result is {1,2,7}, and still {7} when there is no database.
         auto list = ids({7});
         M::insertIntoRidListFromDatabaseIdsForColumnWhere(c, list.get(), d, VxModelId, "modelId<?", 3);
         return show(list);
       }},
      {"select objects",
       [](auto* c, auto* d) {
         // The rows come back as a plain vector, which has no nil state, so a query that cannot
         // run shows as [] here.
         return show(Value::array(M::selectObjectsFromDatabaseWhere(c, {VxUuid}, d, "modelId<?", 3)));
       }},
      {"data for columns",
       [](auto* c, auto* d) {
         return show(Value::array(M::dataForColumnsFromDatabaseWhere(c, {VxUuid}, d, "modelId<?", 3)));
       }},
      {"one value",
       [](auto* c, auto* d) { return show(M::selectOneObjectFromDatabaseWhere(c, VxUuid, d, "modelId=?", 2)); }},
      {"ordered",
       [](auto* c, auto* d) {
         return show(M::selectOrderedByFromDatabaseWhere(c, VxUuid, "modelId desc", d, "modelId<?", 3));
       }},
      {"dictionary",
       [](auto* c, auto* d) {
         return show(M::dictionaryForKeyValueFromDatabaseWhere(c, VxModelId, VxUuid, d, "modelId<?", 3));
       }},
      {"dictionary of sets",
       [](auto* c, auto* d) {
         return show(M::dictionaryOfSetsForKeyValueDefaultValueFromDatabaseWhere(c, VxModelId, VxUuid, Value(), d,
                                                                                 "modelId<?", 3));
       }},
      {"nested",
       [](auto* c, auto* d) {
         // Outer and inner key are the same column, so each id maps to a dictionary holding just
         // itself, as in {1:{1:'u1'}}.
         return show(M::nestedDictionariesForOuterKeyInnerKeyValueFromDatabaseWhere(c, VxModelId, VxModelId, VxUuid, d,
                                                                                    "modelId<?", 3));
       }},
      {"addresses ordered",
       [](auto* c, auto* d) {
         std::vector<Ref<VxAddress>> list;
         M::appendAddressesToArrayOrderedByFromDatabaseWhere(c, &list, "modelId desc", d, "modelId<?", 3);
         return addresses(list);
       }},
      {"addresses", [](auto* c, auto* d) { return addresses(M::addressesFromDatabaseWhere(c, d, "modelId<?", 3)); }},
      {"iterator",
       [](auto* c, auto* d) {
         // Tells only whether an iterator was made. The walk-through of results in the first test
         // leaves this form out for that reason.
         return std::string(M::iteratorFromDatabaseWhere(c, d, "modelId<?", 3) ? "iterator" : "nil");
       }},
      {"model for id", [](auto* c, auto* d) { return showIds(M::modelForIdFromDatabase(c, 2, d)); }},
      {"models for id list",
       [](auto* c, auto* d) {
         // The temporary list lives until the end of the full expression, so the raw pointer stays
         // valid during the call.
         return showIds(M::modelsForIdListFromDatabase(c, ids({1, 2}).get(), d));
       }},
      {"models for ids",
       [](auto* c, auto* d) {
         return showIds(M::modelsForIdsFromDatabase(c, Value::array({1, 2}), d));
       }},
      {"addresses for ids",
       [](auto* c, auto* d) { return addresses(M::addressesForModelIdsFromDatabase(c, ids({2}).get(), d)); }},
  };
}

class ModelClassQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db->open());
    db->addFixtureRows();
  }
  // Members are destroyed in reverse order, and the order here counts: db takes its path from dir,
  // so dir is built before it and outlives it, and the process state is restored after both are
  // gone.
  storetest::ScopedProcessState processState;  // the class defaults and the uuid lookup
  TempDir dir;
  Ref<QueryDatabase> db = makeRef<QueryDatabase>(dir.file("q.db"), "db-one");
};

// The same forms on the two classes reach the two tables.
TEST_F(ModelClassQueries, EveryFormRunsOnTheEntityOfTheReceivingClass) {
  // The folders get the same ids as the first two notes on purpose. Answers made of ids then look
  // alike for both classes, and the uuids, u1 against f1, show which table was read.
  db->exec("insert into Folder (modelId, uuid, name) values (1, 'f1', 'drafts')");
  db->exec("insert into Folder (modelId, uuid, name) values (2, 'f2', 'sent')");
  // The first text of each pair is for Note, the second for FolderModel.
  const std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"models", {"[1,2]", "[1,2]"}},
      {"models with canceler", {"[1,2]", "[1,2]"}},
      {"arrays", {"[1,2]", "[1,2]"}},
      {"any model", {"2", "2"}},
      {"exists", {"YES", "YES"}},
      {"count", {"2", "2"}},
      {"id list", {"{1,2}", "{1,2}"}},
      {"model ids", {"(1,2)", "(1,2)"}},
      {"uuids", {"('u1','u2')", "('f1','f2')"}},
      {"distinct", {"('u1','u2')", "('f1','f2')"}},
      {"distinct list", {"{1,2}", "{1,2}"}},
      {"rid list fill", {"{1,2,7}", "{1,2,7}"}},
      {"select objects", {"[['u1'],['u2']]", "[['f1'],['f2']]"}},
      {"data for columns", {"[['u1'],['u2']]", "[['f1'],['f2']]"}},
      {"one value", {"'u2'", "'f2'"}},
      {"ordered", {"['u2','u1']", "['f2','f1']"}},
      {"dictionary", {"{1:'u1',2:'u2'}", "{1:'f1',2:'f2'}"}},
      {"dictionary of sets", {"{1:('u1'),2:('u2')}", "{1:('f1'),2:('f2')}"}},
      {"nested", {"{1:{1:'u1'},2:{2:'u2'}}", "{1:{1:'f1'},2:{2:'f2'}}"}},
      {"addresses ordered", {"['db-one'#2,'db-one'#1]", "['db-one'#2,'db-one'#1]"}},
      {"addresses", {"['db-one'#1,'db-one'#2]", "['db-one'#1,'db-one'#2]"}},
      {"model for id", {"2", "2"}},
      {"models for id list", {"[1,2]", "[1,2]"}},
      {"models for ids", {"[1,2]", "[1,2]"}},
      {"addresses for ids", {"['db-one'#2]", "['db-one'#2]"}},
  };
  for (const auto& c : everyClassForm()) {
    // The form has no entry in the table, and at() throws for a missing key.
    if (std::string(c.name) == "iterator") continue;  // below
    EXPECT_EQ(c.ask(Note::staticClass(), db.get()), expected.at(c.name).first) << c.name;
    EXPECT_EQ(c.ask(FolderModel::staticClass(), db.get()), expected.at(c.name).second) << c.name;
  }
  // The models are the tables' own classes.
  EXPECT_TRUE(platform::refCast<FolderModel>(VxModel::modelForIdFromDatabase(FolderModel::staticClass(), 1, db.get())));
  EXPECT_TRUE(platform::refCast<Note>(VxModel::modelForIdFromDatabase(Note::staticClass(), 1, db.get())));
}

TEST_F(ModelClassQueries, IteratorFormsWalkTheEntityOfTheClass) {
  ASSERT_TRUE(VxIterator::createWithEntityWhereArgs(db->notes(), "", Value::array()));
  auto canceler = makeRef<VxKCanceler>();
  EXPECT_TRUE(VxModel::iteratorFromDatabaseWhere(Note::staticClass(), db.get(), "modelId<?", 3));
  // An empty where clause is valid and stands for no filter.
  EXPECT_TRUE(VxModel::iteratorFromDatabaseWithCancelerWhere(FolderModel::staticClass(), db.get(), canceler.get(), ""));
}

// The no-database object, a nil database without a default, and a class no database
// registers: every form answers nil, NO, 0 or nothing, and no statement runs.
TEST_F(ModelClassQueries, WithoutADatabaseOrEntityNothingRuns) {
  // Holds just the forms whose empty answer is not nil. The loop below expects the text nil for a
  // name that is not found here.
  const std::map<std::string, std::string> nothing = {
      {"exists", "NO"},           {"count", "0"},
      {"rid list fill", "{7}"},   {"select objects", "[]"},
      {"data for columns", "[]"}, {"addresses ordered", "[]"},
      {"addresses", "[]"},        {"addresses for ids", "[]"},
  };
  // Starts after SetUp has opened the database and added its rows, so those statements are not in
  // the trace and it must still be empty at the end.
  StatementTrace trace(db->connection()->db());
  struct Target {
    const char* what;
    const Class* cls;
    VxDatabase* database;
  } targets[] = {
      {"no database", Note::staticClass(), VxDatabase::noDatabase().get()},
      {"nil database, no default", Note::staticClass(), nullptr},
      {"unregistered class", Stray::staticClass(), db.get()},
  };
  for (const auto& t : targets) {
    for (const auto& c : everyClassForm()) {
      auto it = nothing.find(c.name);
      EXPECT_EQ(c.ask(t.cls, t.database), it == nothing.end() ? "nil" : it->second) << t.what << ": " << c.name;
    }
  }
  EXPECT_TRUE(trace.statements().empty());
}

// Follows one class through three states. Without a default the query answers nil; with memos as
// default it finds notes 1 and 2 in folder 10; once memos is closed the same query answers nil
// again, so callers must expect nil even after a default has been set.
TEST_F(ModelClassQueries, ANilDatabaseIsTheClassDefault) {
  auto memos = makeRef<QueryDatabase>(dir.file("memos.db"), "db-memos", Memo::staticClass());
  ASSERT_TRUE(memos->open());
  memos->addFixtureRows();
  EXPECT_EQ(showIds(VxModel::modelsWhere(Memo::staticClass(), "folderId=?", 10)), "nil");
  VxDatabase::setDefaultDatabaseForModelClassOverwriteExisting(memos, Memo::staticClass(), true);
  EXPECT_EQ(showIds(VxModel::modelsWhere(Memo::staticClass(), "folderId=?", 10)), "[1,2]");
  EXPECT_EQ(VxModel::countOfModelsWhere(Memo::staticClass(), "rating=?", 3), 2u);
  EXPECT_EQ(show(VxModel::modelIdListWhere(Memo::staticClass(), "rating=?", 5)), "{2}");
  // The address carries the uuid of the database that answered, which proves that memos was used
  // although nullptr was passed.
  EXPECT_EQ(addresses(VxModel::addressesFromDatabaseWhere(Memo::staticClass(), nullptr, "rating=?", 5)),
            "['db-memos'#2]");
  EXPECT_EQ(showIds(VxModel::modelForId(Memo::staticClass(), 3)), "3");
  memos->closeDatabase();
  EXPECT_EQ(showIds(VxModel::modelsWhere(Memo::staticClass(), "folderId=?", 10)), "nil");
}

// Folder 20 holds notes 3 and 4, so two rows match the filter but one key comes back. A caller
// cannot take a missing key as proof that the row does not exist.
TEST_F(ModelClassQueries, DictionaryFormPassesNoDefaultValue) {
  // Note 4 has no name: without a default it is left out.
  EXPECT_EQ(show(VxModel::dictionaryForKeyValueFromDatabaseWhere(Note::staticClass(), VxModelId, "name", db.get(),
                                                                 "folderId=?", 20)),
            "{3:'gamma'}");
}

// The forms for several ids answer nil, not an empty array, when the id list is missing or empty,
// and a single lookup does the same for a nil id or an unknown one such as 99.
TEST_F(ModelClassQueries, LookupsByIdAnswerNilForNothing) {
  const Class* note = Note::staticClass();
  EXPECT_EQ(showIds(VxModel::modelForIdFromDatabase(note, Value(), db.get())), "nil");
  EXPECT_EQ(showIds(VxModel::modelForIdFromDatabase(note, 99, db.get())), "nil");
  EXPECT_EQ(showIds(VxModel::modelsForIdListFromDatabase(note, nullptr, db.get())), "nil");
  EXPECT_EQ(showIds(VxModel::modelsForIdListFromDatabase(note, ids({}).get(), db.get())), "nil");
  EXPECT_EQ(showIds(VxModel::modelsForIdsFromDatabase(note, Value::array(), db.get())), "nil");
  EXPECT_EQ(showIds(VxModel::modelsForIdsFromDatabase(note, Value(ids({})), db.get())), "nil");
  // The ids may come as an array, a row-id list or a set; each kind leads to the same lookup.
  EXPECT_EQ(showIds(VxModel::modelsForIdsFromDatabase(note, Value(ids({3, 4})), db.get())), "[3,4]");
  EXPECT_EQ(showIds(VxModel::modelsForIdsFromDatabase(note, Value::set({1, 4}), db.get())), "[1,4]");
}

TEST_F(ModelClassQueries, AddressesFindTheirOwnDatabase) {
  auto other = makeRef<QueryDatabase>(dir.file("other.db"), "db-two");
  ASSERT_TRUE(other->open());
  // Id 2 exists in both databases, as u2 in db-one and other-2 in db-two, so the uuid of the
  // answer tells which one was asked.
  other->exec("insert into Note (modelId, uuid, name) values (2, 'other-2', 'elsewhere')");
  other->exec("insert into Note (modelId, uuid, name) values (5, 'other-5', 'elsewhere')");
  // An address names its database by uuid alone. The lookup that turns a uuid into an open
  // database is process-wide and must be in place before the first call with an address.
  ASSERT_TRUE(installUuidLookup(db.get()));
  const Class* note = Note::staticClass();

  auto m = platform::refCast<Note>(VxModel::modelForAddress(note, address("db-two", 2).get()));
  ASSERT_TRUE(m);
  // A lookup that ignored the address's database and used db-one would give 'u2' here.
  EXPECT_EQ(show(m->uuid()), "'other-2'");
  EXPECT_EQ(showIds(VxModel::modelForAddress(note, nullptr)), "nil");
  EXPECT_EQ(showIds(VxModel::modelForAddress(note, address("db-closed", 2).get())), "nil");
  EXPECT_EQ(showIds(VxModel::modelForAddress(note, address(kNoDatabaseUuid, 2).get())), "nil");

  // Only the addresses of the first address's database take part: db-two's 2 and 5 name
  // other rows than db-one's.
  auto models = VxModel::modelsForAddresses(
      note, {address("db-one", 1), address("db-two", 2), address("db-one", 3), address("db-two", 5)});
  ASSERT_TRUE(models);
  std::vector<std::string> uuids;
  for (const auto& model : *models) uuids.push_back(show(model->uuid()));
  // Sorted so that the check does not depend on the order in which the models come back. Ids 2 and
  // 5 must be absent: had 2 been looked up in db-one, 'u2' would show up as a third entry.
  std::sort(uuids.begin(), uuids.end());
  EXPECT_EQ(uuids, (std::vector<std::string>{"'u1'", "'u3'"}));

  // A first address whose database is not open answers nil, whatever the others name.
  EXPECT_EQ(showIds(VxModel::modelsForAddresses(note, {address("db-closed", 1), address("db-one", 1)})), "nil");
  EXPECT_EQ(showIds(VxModel::modelsForAddresses(note, {})), "nil");
}

TEST_F(ModelClassQueries, CollectionHelpers) {
  auto loaded = VxModel::arrayOfModelsFromDatabaseWhere(Note::staticClass(), db.get(), "modelId<?", 4);
  ASSERT_TRUE(loaded);
  // Refers into loaded, which therefore has to stay alive to the end of the test.
  const VxModelArray& models = *loaded;
  const VxModelArray none;
  EXPECT_EQ(show(VxModel::modelIdListForModels(models)), "{1,2,3}");
  // The two helpers differ on empty input: the id list is nil, while the id set two lines below is
  // an empty set.
  EXPECT_EQ(show(VxModel::modelIdListForModels(none)), "nil");
  EXPECT_EQ(show(VxModel::modelIdsForModels(models)), "(1,2,3)");
  EXPECT_EQ(show(VxModel::modelIdsForModels(none)), "()");
  // Model 1 appears twice but gives one address, so the helper drops duplicates.
  VxModelArray twice = {models[0], models[1], models[0]};
  EXPECT_EQ(addresses(VxModel::addressesForModels(twice)), "['db-one'#1,'db-one'#2]");
  EXPECT_EQ(showIds(VxModel::anyModel(models)), "1");
  EXPECT_EQ(showIds(VxModel::anyModel(none)), "nil");

  EXPECT_EQ(VxModel::databaseForModels(models), Ref<VxDatabase>(db));
  EXPECT_EQ(VxModel::databaseForModels(none), nullptr);
  // A model without entity does not decide; models that all lost theirs answer the
  // no-database object.
  models[0]->uncache();
  EXPECT_EQ(VxModel::databaseForModels(models), Ref<VxDatabase>(db));
  // This model lost its entity above, so the list has no model left that could name a database.
  // That differs from an empty list, which answers null.
  VxModelArray uncached = {models[0]};
  EXPECT_EQ(VxModel::databaseForModels(uncached), VxDatabase::noDatabase());
}

class ModelClassDeletes : public ::testing::Test {
 protected:
  // A delete can be seen in the index only if the rows are in it beforehand, so they go in first,
  // then the two calls on the entity bring the index up, then it is fetched. The last assertion
  // fixes the start, notes 1 and 2 in folder 10, so that later checks cannot pass on an index that
  // was empty all along.
  void SetUp() override {
    ASSERT_TRUE(db->open());
    db->addFixtureRows();
    db->notes()->didOpenDatabase();
    db->notes()->repairRidIndexes();
    index = db->notes()->ridIndexForFieldName("folderId");
    ASSERT_TRUE(index);
    ASSERT_EQ(show(index->snapshotForValue(10)), "{1,2}");
  }
  TempDir dir;
  Ref<QueryDatabase> db = makeRef<QueryDatabase>(dir.file("q.db"), "db-one", nullptr, true);
  Ref<VxRidIndex> index;
};

TEST_F(ModelClassDeletes, DeleteModelsThroughTheClass) {
  auto models = VxModel::modelsFromDatabaseWhere(Note::staticClass(), db.get(), "folderId=?", 10);
  ASSERT_TRUE(models);
  VxModel::deleteModels(Note::staticClass(), *models);
  // Copied and sorted, since the order in which the models are deleted is not part of the check.
  std::vector<uint64_t> deleted = db->notes()->deletedIds;
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<uint64_t>{1, 2}));
  Ref<VxRidList> left = index->snapshotForValue(10);
  // Once the last id of a folder is gone the index may answer null or an empty list, and both
  // count as removed.
  EXPECT_TRUE(!left || left->isEmpty()) << show(left);
}

// Without an entity of the receiving class in the models' database nothing is deleted,
// so the models keep their place in the row-id indexes.
TEST_F(ModelClassDeletes, WithoutAnEntityNothingIsDeletedOrUnindexed) {
  auto models = VxModel::modelsFromDatabaseWhere(Note::staticClass(), db.get(), "folderId=?", 10);
  ASSERT_TRUE(models);
  // Stray has no entity in this database, so the call has nowhere to send the delete, although the
  // models themselves are notes and have their entity.
  VxModel::deleteModels(Stray::staticClass(), *models);
  // An empty set names no models and so no database to work on; the call must simply return.
  VxModel::deleteModels(Note::staticClass(), VxModelSet());
  EXPECT_TRUE(db->notes()->deletedIds.empty());
  // The rows are counted in the table and the index is read separately, because either could
  // change without the other: an index emptied ahead of a delete that does not happen would hide
  // notes 1 and 2 from lookups by folder.
  EXPECT_EQ(db->notes()->countOfModelsWhere("folderId=?", 10), 2u);
  EXPECT_EQ(show(index->snapshotForValue(10)), "{1,2}");
  for (const auto& m : *models) EXPECT_FALSE(m->isDeleted());
}

}  // namespace
}  // namespace querytest
