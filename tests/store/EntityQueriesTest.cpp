// Entity queries: the exact nothing-found answer of every family, the answers for matching
// rows, the dictionary families with repeated keys, the all-models-loaded rules and their
// effect on the uuid family, registered where texts answered from memory, and failures.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "sql/VxKCanceler.h"
#include "sql/VxKPreparedSql.h"
#include "store/QueryTestSupport.h"
#include "store/StoreTestSupport.h"
#include "store/VxAddress.h"
#include "store/VxModel.h"
#include "store/VxRidIndexEntity.h"

namespace querytest {
namespace {

using storetest::StatementTrace;
using storetest::TempDir;

// Fixture shared by these tests: each test gets a fresh database file with the same four notes, so
// inserts, deletes, loaded models and registered filters of one test never reach the next. A test
// asks the notes entity, turns the answer into text with show, showIds or addresses and compares
// that text; a StatementTrace on the same connection shows whether the answer came from SQL or
// from memory.
class EntityQueries : public ::testing::Test {
 public:
  void SetUp() override {
    // A fatal assertion in SetUp keeps the test body from running, so the tests use notes without
    // checking it again.
    ASSERT_TRUE(db->open());
    db->addFixtureRows();
    notes = db->notes();
    ASSERT_NE(notes, nullptr);
  }

  // Makes a new statement straight on the connection on each call. It serves the families that
  // take a finished statement instead of a where text.
  Ref<VxKPreparedSql> statement(const std::string& sql) {
    return makeRef<VxKPreparedSql>(db->connection(), sql, false);
  }
  // Gives the notes a row-id-index entity (which holds "modelId" ids), so that the id
  // families may answer a registered where text from memory.
  void giveRidIndexEntity() {
    notes->setRidIndexEntity(makeRef<VxRidIndexEntity>("Note_RidIndexes", db->connection(), db.get()));
  }

  // Must stay declared before db: the initializer of db asks it for the file path, and members are
  // destroyed in reverse order, so the fixture lets go of its database before the directory.
  TempDir dir;
  Ref<QueryDatabase> db = makeRef<QueryDatabase>(dir.file("q.db"), "db-one");
  // A plain pointer taken from db in SetUp; it is null before that, and the fixture does not own
  // it.
  NoteEntity* notes = nullptr;
};

std::string yesNo(bool b) { return b ? "YES" : "NO"; }
// Writes each address as database uuid, "#", model id, in list order. Ids 1 and 3 of "db-one" give
// ['db-one'#1,'db-one'#3]; an empty list gives [].
std::string addresses(const std::vector<Ref<VxAddress>>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    out += (i ? "," : "") + show(list[i]->databaseUuid()) + "#" + std::to_string(list[i]->modelId());
  }
  return out + "]";
}

// One family's answer, as text, for a where text with one "?" and its argument.
struct FamilyCase {
  // Also the key into the maps of expected answers. They are read with at(), which throws for an
  // unknown name, so a new family needs an entry in each map.
  const char* family;
  // The fixture is passed along with the entity because the two typed families need its
  // statement() helper; the other families ignore it.
  std::function<std::string(NoteEntity*, EntityQueries*, const std::string&, const Value&)> ask;
};

// Builds the table anew on each call. Each entry reduces a family's own result type to a string,
// which lets one loop compare ids, sets, dictionaries and plain numbers alike.
std::vector<FamilyCase> everyFamily() {
  using E = NoteEntity;
  // Never set to canceled here, so this family must answer exactly like "models". The lambda
  // captures the reference by value, which keeps the canceler alive after this function returns.
  auto c = makeRef<VxKCanceler>();
  return {
      {"models", [](E* e, auto*, auto& w, auto& a) { return showIds(e->modelsWhere(w, a)); }},
      {"models with canceler",
       [c](E* e, auto*, auto& w, auto& a) { return showIds(e->modelsWithCancelerWhere(c.get(), w, a)); }},
      {"arrays", [](E* e, auto*, auto& w, auto& a) { return showIds(e->arrayOfModelsWhere(w, a)); }},
      {"any model", [](E* e, auto*, auto& w, auto& a) { return showIds(e->anyModelWhere(w, a)); }},
      {"exists", [](E* e, auto*, auto& w, auto& a) { return yesNo(e->modelExistsWhere(w, a)); }},
      {"count", [](E* e, auto*, auto& w, auto& a) { return std::to_string(e->countOfModelsWhere(w, a)); }},
      {"id list", [](E* e, auto*, auto& w, auto& a) { return show(e->modelIdListWhere(w, a)); }},
      {"model ids", [](E* e, auto*, auto& w, auto& a) { return show(e->modelIdsWhere(w, a)); }},
      {"uuids", [](E* e, auto*, auto& w, auto& a) { return show(e->modelUuidsWhere(w, a)); }},
      {"distinct values", [](E* e, auto*, auto& w, auto& a) { return show(e->selectDistinctWhere("name", w, a)); }},
      {"distinct list",
       [](E* e, auto*, auto& w, auto& a) { return show(e->selectDistinctListWhere("folderId", w, a)); }},
      {"column arrays",
       [](E* e, auto*, auto& w, auto& a) {
         // This family returns a plain list of rows, which has no nil state. Wrapped in an array
         // value, an empty list therefore shows as "[]".
         return show(Value::array(e->selectObjectsWhere({"name", "rating"}, w, a)));
       }},
      {"column dictionaries",
       [](E* e, auto*, auto& w, auto& a) {
         return show(Value::array(e->selectObjectsAsDictionariesWhere({"name"}, w, a)));
       }},
      {"one value", [](E* e, auto*, auto& w, auto& a) { return show(e->selectOneObjectWhere("name", w, a)); }},
      {"ordered values",
       [](E* e, auto*, auto& w, auto& a) {
         // The WhereArgs forms take an array of arguments, so the single argument is wrapped in
         // one.
         return show(e->selectOrderedByWhereArgs("name", "modelId", w, Value::array({a})));
       }},
      {"dictionary of lists",
       [](E* e, auto*, auto& w, auto& a) {
         return show(e->dictionaryOfListsForKeyValueWhere("folderId", VxModelId, w, a));
       }},
      {"dictionary of sets",
       [](E* e, auto*, auto& w, auto& a) {
         // An empty Value as the default means that no default stands in, so rows without a rating
         // add nothing to the sets.
         return show(e->dictionaryOfSetsForKeyValueDefaultValueWhere("folderId", "rating", Value(), w, a));
       }},
      {"nested dictionaries",
       [](E* e, auto*, auto& w, auto& a) {
         return show(e->nestedDictionariesForOuterKeyInnerKeyValueWhere("folderId", "rating", "name", w, a));
       }},
      {"dictionary",
       [](E* e, auto*, auto& w, auto& a) {
         return show(e->dictionaryForKeyValueDefaultValueWhere("folderId", "name", Value(), w, a));
       }},
      {"info dictionaries",
       [](E* e, auto*, auto& w, auto& a) {
         // The columns are state of the entity and stay set after the call. They have to be set
         // before asking, since without them this family answers nil without a query. The first
         // column gives the key and the second the value, as in 'u1':'alpha'.
         e->infoColumns = {VxUuid, "name"};
         return show(e->infoDictionariesWhere(w, a));
       }},
      {"addresses ordered",
       [](E* e, auto*, auto& w, auto& a) {
         std::vector<Ref<VxAddress>> list;
         // This family returns nothing and appends to the caller's list, so finding no row leaves
         // the new list empty and the text is "[]".
         e->appendAddressesToArrayOrderedByWhereArgs(&list, "modelId", w, Value::array({a}));
         return addresses(list);
       }},
      {"typed array",
       [](E*, EntityQueries* t, auto& w, auto& a) {
         // Called on the class, not on the entity, so the whole select is spelled out here. The
         // where text is appended as it is and must not be empty, or the statement would end in
         // "where".
         return show(VxEntity::arrayOfTypeForQueryWithArgs(kVarchar, t->statement("select name from Note where " + w),
                                                           Value::array({a})));
       }},
      {"typed set",
       [](E*, EntityQueries* t, auto& w, auto& a) {
         return show(VxEntity::setOfTypeForQueryWithArgs(kVarchar, t->statement("select name from Note where " + w),
                                                         Value::array({a})));
       }},
  };
}

// The nothing-found answer of every family.
const std::map<std::string, std::string> kNothingFound = {
    {"models", "nil"},
    {"models with canceler", "nil"},
    {"arrays", "nil"},
    {"any model", "nil"},
    {"exists", "NO"},
    {"count", "0"},
    {"id list", "{}"},
    {"model ids", "nil"},
    {"uuids", "nil"},
    {"distinct values", "nil"},
    {"distinct list", "{}"},
    {"column arrays", "[]"},
    {"column dictionaries", "[]"},
    {"one value", "nil"},
    {"ordered values", "nil"},
    {"dictionary of lists", "{}"},
    {"dictionary of sets", "{}"},
    {"nested dictionaries", "{}"},
    {"dictionary", "{}"},
    {"info dictionaries", "nil"},
    {"addresses ordered", "[]"},
    {"typed array", "nil"},
    {"typed set", "nil"},
};

// No note is named "nobody", so the query is valid and matches no row. The expected texts differ
// by family: nil, an empty container, NO or 0.
TEST_F(EntityQueries, EveryFamilyAnswersItsNothingFoundValue) {
  for (const auto& c : everyFamily()) {
    EXPECT_EQ(c.ask(notes, this, "name=?", "nobody"), kNothingFound.at(c.family)) << c.family;
  }
}

TEST_F(EntityQueries, EveryFamilyAnswersTheMatchingRows) {
  // Rating 3 belongs to note 1 (alpha, folder 10) and note 3 (gamma, folder 20). The brackets
  // carry the type as well: braces stand for id lists and dictionaries, round brackets for sets
  // and square brackets for arrays, so a family that returned the right values in the wrong
  // container would fail.
  const std::map<std::string, std::string> expected = {
      {"models", "[1,3]"},
      {"models with canceler", "[1,3]"},
      {"arrays", "[1,3]"},
      {"any model", "1"},
      {"exists", "YES"},
      {"count", "2"},
      {"id list", "{1,3}"},
      {"model ids", "(1,3)"},
      {"uuids", "('u1','u3')"},
      {"distinct values", "('alpha','gamma')"},
      {"distinct list", "{10,20}"},
      {"column arrays", "[['alpha',3],['gamma',3]]"},
      {"column dictionaries", "[{'name':'alpha'},{'name':'gamma'}]"},
      {"one value", "'alpha'"},
      {"ordered values", "['alpha','gamma']"},
      {"dictionary of lists", "{10:{1},20:{3}}"},
      {"dictionary of sets", "{10:(3),20:(3)}"},
      {"nested dictionaries", "{10:{3:'alpha'},20:{3:'gamma'}}"},
      {"dictionary", "{10:'alpha',20:'gamma'}"},
      {"info dictionaries", "{'u1':'alpha','u3':'gamma'}"},
      {"addresses ordered", "['db-one'#1,'db-one'#3]"},
      {"typed array", "['alpha','gamma']"},
      {"typed set", "('alpha','gamma')"},
  };
  for (const auto& c : everyFamily()) {
    // The families run one after another on the same entity, so each answer must also hold with
    // whatever the earlier ones left loaded.
    EXPECT_EQ(c.ask(notes, this, "rating=?", 3), expected.at(c.family)) << c.family;
  }
}

// A nil argument array runs no query; the nothing-found answers stand.
TEST_F(EntityQueries, NilArgumentsRunNoQuery) {
  // Created after SetUp has added the rows, so those inserts are not in the trace and an empty
  // trace means that the calls below ran nothing.
  StatementTrace trace(db->connection()->db());
  // The empty Value is a missing argument array, which differs from an array without elements.
  EXPECT_FALSE(notes->modelsWhereArgs("rating=?", Value()));
  EXPECT_FALSE(notes->modelExistsWhereArgs("rating=?", Value()));
  EXPECT_EQ(notes->countOfModelsWhereArgs("rating=?", Value()), 0u);
  EXPECT_EQ(show(notes->modelIdListWhereArgs("rating=?", Value())), "{}");
  EXPECT_TRUE(notes->selectObjectsWhereArgs({"name"}, "rating=?", Value()).empty());
  EXPECT_TRUE(trace.statements().empty());
}

TEST_F(EntityQueries, DictionaryFamiliesWithRepeatedKeys) {
  // The new note shares folder 10 and rating 3 with note 1, so it repeats the outer key and the
  // inner key of the nested form too.
  db->exec("insert into Note (modelId, uuid, name, folderId, rating) values (5, 'u5', 'delta', 10, 3)");
  // The later row of a key wins; a nil value is skipped unless a default stands in.
  EXPECT_EQ(show(notes->dictionaryForKeyValueDefaultValueWhere("folderId", "name", Value(), "")),
            "{10:'delta',20:'gamma'}");
  // Note 4 in folder 20 has no name. The default takes its place and, being the later row,
  // replaces 'gamma' with 'none'.
  EXPECT_EQ(show(notes->dictionaryForKeyValueDefaultValueWhere("folderId", "name", "none", "")),
            "{10:'delta',20:'none'}");
  // In folder 10 rating 3 occurs twice, so 'delta' replaces 'alpha', while rating 5 keeps 'beta'.
  // Note 4 has no rating to serve as inner key and adds nothing.
  EXPECT_EQ(show(notes->nestedDictionariesForOuterKeyInnerKeyValueWhere("folderId", "rating", "name", "")),
            "{10:{3:'delta',5:'beta'},20:{3:'gamma'}}");
  // Folder 10 has the ratings 3, 5 and 3, which the set reduces to (3,5). The missing rating of
  // note 4 is skipped.
  EXPECT_EQ(show(notes->dictionaryOfSetsForKeyValueDefaultValueWhere("folderId", "rating", Value(), "")),
            "{10:(3,5),20:(3)}");
  // Now the missing rating of note 4 counts as 0, so folder 20 goes from (3) to (0,3).
  EXPECT_EQ(show(notes->dictionaryOfSetsForKeyValueDefaultValueWhere("folderId", "rating", 0, "")),
            "{10:(3,5),20:(0,3)}");
  // The ids of one key are collected, not replaced: folder 10 holds notes 1, 2 and 5.
  EXPECT_EQ(show(notes->dictionaryOfListsForKeyValueWhere("folderId", VxModelId, "")), "{10:{1,2,5},20:{3,4}}");
  // A value column that holds text gives no id.
  EXPECT_EQ(show(notes->dictionaryOfListsForKeyValueWhere("folderId", "name", "")), "{}");
}

TEST_F(EntityQueries, DictionaryFamiliesRefuseUnknownFieldsAndBlobKeys) {
  StatementTrace trace(db->connection()->db());
  // A refusal is nil, whereas a query that yields no entries is {}; callers can tell the two
  // apart.
  EXPECT_EQ(show(notes->dictionaryForKeyValueDefaultValueWhere("nosuch", "name", Value(), "")), "nil");
  EXPECT_EQ(show(notes->dictionaryForKeyValueDefaultValueWhere("body", "name", Value(), "")), "nil");
  EXPECT_EQ(show(notes->dictionaryOfListsForKeyValueWhere("folderId", "nosuch", "")), "nil");
  EXPECT_EQ(show(notes->dictionaryOfSetsForKeyValueDefaultValueWhere("body", "rating", 0, "")), "nil");
  EXPECT_EQ(show(notes->nestedDictionariesForOuterKeyInnerKeyValueWhere("folderId", "body", "name", "")), "nil");
  // A blob may be the value.
  EXPECT_EQ(show(notes->nestedDictionariesForOuterKeyInnerKeyValueWhere("folderId", "rating", "body", "")), "{}");
  // The five refused calls ran nothing. The single statement belongs to the last call, so its {}
  // is the outcome of a real query.
  EXPECT_EQ(trace.statements().size(), 1u);
}

TEST_F(EntityQueries, OneValueOfMaxModelId) {
  EXPECT_EQ(show(notes->selectOneObjectWhere(VxMaxModelId, "")), "4");
  db->exec("delete from Note");
  // The maximum over an empty table is SQL null, which reads as nil and not as 0. The count below
  // does return a number for the same empty table.
  EXPECT_EQ(show(notes->selectOneObjectWhere(VxMaxModelId, "")), "nil");
  // An expression that is no field reads as an integer.
  EXPECT_EQ(show(notes->selectOneObjectWhere("count(*)", "")), "0");
}

TEST_F(EntityQueries, ColumnArraysReadEachFieldFromItsOwnColumn) {
  // The unknown field is left out of the answer, which has two entries for three names. Note 4 has
  // neither name nor rating, and both nulls keep their places in the array.
  EXPECT_EQ(show(Value::array(notes->selectObjectsWhere({"nosuch", "name", "rating"}, "modelId=?", 4))),
            "[[null,null]]");
  // The unknown name comes first on purpose: a reader that used positions in the requested list
  // would be off by one and put the name under 'modelId'.
  EXPECT_EQ(show(Value::array(notes->selectObjectsAsDictionariesWhere({"nosuch", VxModelId, "name"}, "modelId<?", 3))),
            "[{'modelId':1,'name':'alpha'},{'modelId':2,'name':'beta'}]");
}

TEST_F(EntityQueries, RidListFillKeepsWhatTheListHeldAndSkipsNull) {
  auto list = makeRef<VxRidList>();
  // An id that is no rating, so its presence in the answer shows that the fill adds to the list
  // and does not empty it first. The ratings 3, 5, 3 and null add just 3 and 5.
  list->setRid(99);
  notes->insertIntoRidListIdsForColumnWhere(list.get(), "rating", "");
  EXPECT_EQ(show(list), "{3,5,99}");
}

TEST_F(EntityQueries, IdListOfATableWithoutModelIdSelectsRowId) {
  db->exec("create table Tag (name varchar)");
  db->exec("insert into Tag (name) values ('a')");
  db->exec("insert into Tag (name) values ('b')");
  // The entity gets no modelId field, which is what makes the id list family fall back to rowId.
  // SQLite numbers the two inserted rows 1 and 2, so 'b' is row 2.
  auto tags = makeRef<VxEntity>("Tag", db->connection(), db.get());
  tags->addFieldWithType("name", kVarchar);
  StatementTrace trace(db->connection()->db());
  EXPECT_EQ(show(tags->modelIdListWhere("name=?", "b")), "{2}");
  // The model ids family selects "modelId" in any case (here a failing statement: nil).
  EXPECT_EQ(show(tags->modelIdsWhere("name=?", "b")), "nil");
  // front() on an empty vector is undefined, hence the fatal check before it.
  ASSERT_FALSE(trace.statements().empty());
  EXPECT_EQ(trace.statements().front(), "select distinct rowId from Tag where name=?");
}

TEST_F(EntityQueries, OrderedValuesAndAddresses) {
  // The ordering is passed on as SQL text, so it may carry a direction: notes 1 and 2 of folder 10
  // come back as 2, 1.
  EXPECT_EQ(show(notes->selectOrderedByWhereArgs("name", "modelId desc", "folderId=?", Value::array({10}))),
            "['beta','alpha']");
  std::vector<Ref<VxAddress>> list;
  // Note 2 has rating 5 and note 1 has rating 3, so descending order puts note 2 first.
  notes->appendAddressesToArrayOrderedByWhereArgs(&list, "rating desc", "folderId=?", Value::array({10}));
  EXPECT_EQ(addresses(list), "['db-one'#2,'db-one'#1]");
  // The id is whatever integer the statement selects: note 3 lies in folder 20, so the address
  // gets id 20. The two earlier entries stay, as the family appends.
  notes->appendAddressesToArrayForQueryWithArgs(&list, statement("select folderId from Note where modelId=?"),
                                                Value::array({3}));
  EXPECT_EQ(addresses(list), "['db-one'#2,'db-one'#1,'db-one'#20]");

  // Both the where text and the ordering are required: nothing runs without either.
  StatementTrace trace(db->connection()->db());
  EXPECT_EQ(show(notes->selectOrderedByWhereArgs("name", "", "folderId=?", Value::array({10}))), "nil");
  EXPECT_EQ(show(notes->selectOrderedByWhereArgs("name", "modelId", "", Value::array())), "nil");
  notes->appendAddressesToArrayOrderedByWhereArgs(&list, "", "folderId=?", Value::array({10}));
  // A missing list is accepted too, and the query is skipped because nothing could receive the
  // addresses.
  notes->appendAddressesToArrayOrderedByWhereArgs(nullptr, "modelId", "folderId=?", Value::array({10}));
  EXPECT_EQ(list.size(), 3u);
  EXPECT_TRUE(trace.statements().empty());
}

TEST_F(EntityQueries, AddressForAnUncachedIdRunsNoQuery) {
  StatementTrace trace(db->connection()->db());
  // Nothing in this test has loaded note 3. The address is put together from the given id and the
  // uuid of the database, without reading the row.
  Ref<VxAddress> address = notes->addressForModelId(3);
  ASSERT_TRUE(address);
  EXPECT_EQ(show(address->databaseUuid()), "'db-one'");
  EXPECT_EQ(address->modelId(), 3u);
  EXPECT_FALSE(notes->addressForModelId(Value()));
  EXPECT_TRUE(trace.statements().empty());
}

TEST_F(EntityQueries, InfoDictionariesWithoutColumnsRunNoQuery) {
  StatementTrace trace(db->connection()->db());
  // No info columns have been set on this fixture's entity, and there is then nothing to select.
  EXPECT_EQ(show(notes->infoDictionariesWhere("")), "nil");
  EXPECT_EQ(show(db->folders()->infoDictionariesWhere("")), "nil");
  EXPECT_TRUE(trace.statements().empty());
}

TEST_F(EntityQueries, EveryMainFormHandsItsWhereTextToTheHook) {
  // Drops anything recorded so far, so the comparison below covers just the three calls that
  // follow, in their order and with their texts unchanged.
  notes->usedWheres.clear();
  notes->modelsWhere("rating=?", 3);
  notes->countOfModelsWhere("name=?", "x");
  notes->modelIdListWhere("folderId=?", 10);
  EXPECT_EQ(notes->usedWheres, (std::vector<std::string>{"rating=?", "name=?", "folderId=?"}));
}

// ----- all models loaded ----------------------------------------------------------------------

TEST_F(EntityQueries, WholeTableLoadMarksAllModelsLoadedByTheRules) {
  // Without registered filters, an entity that may flush models keeps the mark.
  notes->setCanFlushModels(true);
  EXPECT_EQ(showIds(notes->modelsWhere("")), "[1,2,3,4]");
  EXPECT_FALSE(notes->allModelsLoaded());
  // A where text is no whole-table load.
  ASSERT_TRUE(notes->registerEntityMemoryFilterForWhere("rating=?"));
  notes->modelsWhere("folderId=?", 10);
  EXPECT_FALSE(notes->allModelsLoaded());
  // With a registered filter, the whole table marks it (the arrays family too).
  EXPECT_EQ(showIds(notes->arrayOfModelsWhere("")), "[1,2,3,4]");
  EXPECT_TRUE(notes->allModelsLoaded());

  // Without filters, an entity that does not flush marks it.
  FolderEntity* folders = db->folders();
  // Folders have no filter registered in this test, so this setting alone decides whether the load
  // sets the mark.
  folders->setCanFlushModels(false);
  EXPECT_EQ(showIds(folders->modelsWhere("")), "[10,20]");
  EXPECT_TRUE(folders->allModelsLoaded());
}

TEST_F(EntityQueries, IncompleteWholeTableLoadsLeaveTheMark) {
  // With a filter registered a complete load would set the mark, so each false below is due to the
  // interrupted load and not to a missing filter.
  ASSERT_TRUE(notes->registerEntityMemoryFilterForWhere("rating=?"));
  auto canceled = makeRef<VxKCanceler>();
  // Canceled before the load starts. The answer is nil and not a partial list, which a caller
  // could take for the whole table.
  canceled->setCanceled(true);
  EXPECT_EQ(showIds(notes->modelsWithCancelerWhere(canceled.get(), "")), "nil");
  EXPECT_FALSE(notes->allModelsLoaded());
  EXPECT_EQ(showIds(notes->arrayOfModelsWithCancelerWhere(canceled.get(), "")), "nil");
  EXPECT_FALSE(notes->allModelsLoaded());

  // A failing statement (its table is gone on this connection's view).
  auto broken = makeRef<VxEntity>("Missing", db->connection(), db.get());
  broken->addFieldWithType(VxModelId, kIntegerPrimaryKey);
  ASSERT_TRUE(broken->registerEntityMemoryFilterForWhere("modelId=?"));
  EXPECT_EQ(showIds(broken->modelsWhere("")), "nil");
  EXPECT_FALSE(broken->allModelsLoaded());

  // A closing entity skips the load.
  notes->setEntityIsClosing(true);
  // The rows are still there, so nil comes from the closing flag alone.
  EXPECT_EQ(showIds(notes->modelsWhere("")), "nil");
  EXPECT_EQ(showIds(notes->anyModelWhere("")), "nil");
  notes->setEntityIsClosing(false);
  EXPECT_FALSE(notes->allModelsLoaded());
}

TEST_F(EntityQueries, UuidsAnswerFromTheCacheOnlyAfterACompleteLoad) {
  ASSERT_TRUE(notes->registerEntityMemoryFilterForWhere("rating=?"));
  // One model cached, then a whole-table load that is cancelled: the cache is partial.
  ASSERT_TRUE(notes->modelForId(1));
  auto canceled = makeRef<VxKCanceler>();
  canceled->setCanceled(true);
  notes->modelsWithCancelerWhere(canceled.get(), "");

  StatementTrace trace(db->connection()->db());
  // An answer from the partial cache would be ('u1') alone. Finding 'u3' as well shows that the
  // table was asked.
  EXPECT_EQ(show(notes->modelUuidsWhere("rating=?", 3)), "('u1','u3')");
  EXPECT_EQ(show(notes->selectDistinctWhere("name", "rating=?", 3)), "('alpha','gamma')");
  EXPECT_EQ(trace.statements().size(), 2u);  // both asked SQL

  // After a complete load the same questions are answered from memory.
  notes->modelsWhere("");
  ASSERT_TRUE(notes->allModelsLoaded());
  // Removes the two queries above and the statement of the load itself, so the final check sees
  // just the questions that follow.
  trace.clear();
  EXPECT_EQ(show(notes->modelUuidsWhere("rating=?", 3)), "('u1','u3')");
  EXPECT_EQ(show(notes->selectDistinctWhere("name", "rating=?", 3)), "('alpha','gamma')");
  EXPECT_EQ(show(notes->selectDistinctWhere(VxModelId, "rating=?", 3)), "(1,3)");
  // Finding nothing in memory gives the same nil as finding nothing by SQL.
  EXPECT_EQ(show(notes->modelUuidsWhere("rating=?", 4)), "nil");
  EXPECT_TRUE(trace.statements().empty());
}

// ----- registered where texts -----------------------------------------------------------------

TEST_F(EntityQueries, RegisteredWhereTextsRunNoStatement) {
  // The three steps belong together: the row-id indexes serve the id families, the filter makes
  // the where text known, and the load completes the cache. The filter comes before the load
  // because the load decides whether to set the mark.
  giveRidIndexEntity();
  ASSERT_TRUE(notes->registerEntityMemoryFilterForWhere("rating=?"));
  notes->modelsWhere("");
  ASSERT_TRUE(notes->allModelsLoaded());

  StatementTrace trace(db->connection()->db());
  EXPECT_EQ(showIds(notes->modelsWhere("rating=?", 3)), "[1,3]");
  EXPECT_EQ(showIds(notes->arrayOfModelsWhere("rating=?", 5)), "[2]");
  EXPECT_EQ(notes->countOfModelsWhere("rating=?", 3), 2u);
  EXPECT_EQ(show(notes->modelIdsWhere("rating=?", 3)), "(1,3)");
  EXPECT_EQ(show(notes->modelIdListWhere("rating=?", 3)), "{1,3}");
  EXPECT_EQ(show(notes->modelUuidsWhere("rating=?", 3)), "('u1','u3')");
  // A filter that passes nothing: the arrays family answers an empty array.
  EXPECT_EQ(showIds(notes->arrayOfModelsWhere("rating=?", 4)), "[]");
  EXPECT_EQ(showIds(notes->modelsWhere("rating=?", 4)), "nil");
  EXPECT_TRUE(trace.statements().empty());

  // The same texts with other spacing are other keys: SQL.
  EXPECT_EQ(notes->countOfModelsWhere("rating = ?", 3), 2u);
  EXPECT_EQ(trace.statements().size(), 1u);
}

TEST_F(EntityQueries, CountRunsSqlWhenTheRidIndexesHoldNoModelIds) {
  giveRidIndexEntity();
  // The indexes now return folder ids. For rating 3 these are 10 and 20, also two, so the count
  // alone could not show which path was taken; the recorded statement does.
  notes->ridIndexEntity()->setReturnsIdColumn("folderId");
  ASSERT_TRUE(notes->registerEntityMemoryFilterForWhere("rating=?"));
  notes->modelsWhere("");
  StatementTrace trace(db->connection()->db());
  EXPECT_EQ(notes->countOfModelsWhere("rating=?", 3), 2u);
  ASSERT_EQ(trace.statements().size(), 1u);
  EXPECT_EQ(trace.statements().front(), "select count(*) from Note where rating=?");
}

// ----- failures -------------------------------------------------------------------------------

// A connection told to raise, and a where text whose evaluation fails at the first step
// (abs() of the smallest integer overflows): every family catches, closes its result set
// and answers its nothing-found value; the connection lock is free afterwards.
TEST_F(EntityQueries, RaisedErrorsAreCaughtAndTheLockIsReleased) {
  db->connection()->setThrowExceptionOnError(true);
  for (const auto& c : everyFamily()) {
    // The smallest 64-bit integer is -9223372036854775808, and its positive counterpart is one
    // more than the type can hold. The statement therefore prepares normally and fails only when a
    // row is evaluated, after the result set has been opened.
    EXPECT_EQ(c.ask(notes, this, "abs(?)>0", Value(std::numeric_limits<int64_t>::min())), kNothingFound.at(c.family))
        << c.family;
    // Checked inside the loop, so a family that keeps the lock is named itself and not hidden by
    // the ones after it.
    EXPECT_FALSE(db->connection()->databaseLockHeldByCurrentThread()) << c.family;
  }
  // Turned off again so that the fixture is torn down with a connection that does not raise.
  db->connection()->setThrowExceptionOnError(false);
}

}  // namespace
}  // namespace querytest
