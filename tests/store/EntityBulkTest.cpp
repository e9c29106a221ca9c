// Bulk copy, update and delete: record copies into empty and non-empty entities with their
// row-id indexes, column copies, column updates, the three deletes checked against the
// cache and the indexes, and a read-only connection that refuses every write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/VxKCanceler.h"
#include "store/RidIndexTestSupport.h"
#include "store/StoreTestSupport.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"

namespace {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using ridindextest::Lists;
using ridindextest::Note;
using ridindextest::NoteTable;
using storetest::StatementTrace;
using storetest::TempDir;

// Fields whose row-id index the tests compare with the table. Notes::add feeds an index for each
// of these by name, so a field added here needs a line there too, or expectIndexesMatchTable
// fails.
const std::vector<std::string> kIndexed = {"name", "rank", "flag"};

struct Row {
  uint64_t id;
  const char* name;
  int64_t rank;
  bool flag;
};

// Must give the same text as the query in rowsOf, flag as 1 or 0 included, because the two are
// compared as strings: {10, "a", 5, false} becomes "10:a:5:0".
std::string textOf(const Row& r) {
  return std::to_string(r.id) + ":" + r.name + ":" + std::to_string(r.rank) + ":" + (r.flag ? "1" : "0");
}

// The number of statements run while `trace` was on that start with `prefix`.
size_t countStarting(const StatementTrace& trace, const std::string& prefix) {
  size_t n = 0;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // is case-sensitive, and the true or false result is added as 1 or 0.
  for (const auto& sql : trace.statements()) n += sql.rfind(prefix, 0) == 0;
  return n;
}

// Every row of a table as text, by id.
std::vector<std::string> rowsOf(VxKDatabaseManager* db) {
  // Joining NULL with || makes the whole text NULL in SQL, hence the ifnull around each column
  // that may be empty. The order by lets callers compare with a plain vector.
  return sqltest::column0(*db,
                          "select modelId || ':' || ifnull(name,'NULL') || ':' || ifnull(rank,'NULL') || ':' || "
                          "ifnull(flag,'NULL') from Note order by modelId");
}

// A Note table whose indexes are loaded; rows go to the table and to the indexes.
struct Notes : NoteTable {
  explicit Notes(const std::string& path, const std::string& returnsIdColumn = VxModelId, bool readOnly = false)
      : NoteTable(path, readOnly, false, returnsIdColumn) {
    entity->didOpenDatabase();
  }
  // Cached models and their entity hold each other until uncached.
  ~Notes() { entity->uncacheAllModels(); }
  void add(const std::vector<Row>& rows) {
    // The row and its index entries are written separately here, so both must be fed for a test to
    // start with matching indexes. The flag goes into the row as the number 1 or 0 but into the
    // index as a boolean.
    for (const Row& r : rows) {
      insertRow(r.id, Value(r.name), Value(r.rank), Value(r.flag ? 1 : 0));
      index("name")->addToIndexForIdForValue(r.id, Value(r.name));
      index("rank")->addToIndexForIdForValue(r.id, Value(r.rank));
      index("flag")->addToIndexForIdForValue(r.id, Value(r.flag));
    }
  }
  // Caches a model for each row, as a load would.
  std::vector<Ref<Note>> cache(const std::vector<Row>& rows) {
    // The returned references keep the models alive after the entity drops them, so a test can
    // still ask isDeleted() on a model that has left the cache.
    std::vector<Ref<Note>> models;
    for (const Row& r : rows) {
      auto m = makeRef<Note>(r.id, Value(r.name), Value(r.rank), r.flag);
      m->setIsPersisted();
      entity->cacheModel(m);
      models.push_back(m);
    }
    return models;
  }
  Lists memory(const std::string& name) const { return ridindextest::memoryOf(*index(name)); }
  // Each index holds exactly what the table holds.
  void expectIndexesMatchTable() const {
    for (const auto& name : kIndexed) {
      SCOPED_TRACE(name);
      // Equality catches both directions: an entry missing for a row in the table, and an entry
      // left behind for a row that is gone.
      EXPECT_EQ(memory(name), scan(name));
    }
  }
  std::vector<std::string> rows() const { return rowsOf(db.get()); }
};

// Values repeat on purpose: "a" and true belong to rows 1 and 3, rank 1 to rows 1 and 4. Deleting
// rows 1 and 3 thus empties the list of "a" but must leave row 4 in the list of rank 1.
const std::vector<Row> kSource = {{1, "a", 1, true}, {2, "b", 2, false}, {3, "a", 3, true}, {4, "c", 1, false}};

TEST(EntityBulk, RecordCopyBringsTheIndexesOfTheCopiedRows) {
  struct Case {
    const char* what;
    std::vector<Row> target;
    std::string returnsIdColumn;
  };
  // The second target shares values with the source, so lists have to be merged rather than
  // replaced: after the copy "a" holds ids 1 and 10, and rank 1 holds 1, 4 and 11. In the third
  // case the source is set up with "versionId", which is not among its fields.
  const std::vector<Case> cases = {
      {"empty target", {}, VxModelId},
      {"target with rows of its own", {{10, "a", 5, false}, {11, "z", 1, true}}, VxModelId},
      {"id column that is no field", {{10, "a", 5, false}}, "versionId"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Notes source(dir.file("a.db"), c.returnsIdColumn);
    Notes target(dir.file("b.db"));
    source.add(kSource);
    target.add(c.target);
    source.entity->copyRecordsToEntityWhere(target.entity.get(), "rank<?", 3);
    // Rows 1, 2 and 4 copied whole, before the target's own (ids 10 and up).
    std::vector<std::string> expected = {"1:a:1:1", "2:b:2:0", "4:c:1:0"};
    for (const Row& own : c.target) expected.push_back(textOf(own));
    EXPECT_EQ(target.rows(), expected);
    // The target's indexes: its own entries and those of the copied rows, not row 3's.
    target.expectIndexesMatchTable();
    // The merged lists are stored at the next save.
    target.save();
    for (const auto& name : kIndexed) EXPECT_EQ(target.stored(name), target.scan(name)) << name;
  }
}

TEST(EntityBulk, RecordCopyThatIsNotRunLeavesTheTargetAlone) {
  TempDir dir;
  Notes source(dir.file("a.db"));
  Notes target(dir.file("b.db"));
  source.add(kSource);
  target.add({{10, "a", 5, false}});
  const Lists before = target.memory("name");

  auto canceler = makeRef<VxKCanceler>();
  // Canceled before the call, so the copy finds the request already set and no row may arrive,
  // although the empty condition selects the whole table.
  canceler->setCanceled(true);
  source.entity->copyRecordsToEntityWithCancelerWhere(target.entity.get(), canceler.get(), "");
  EXPECT_EQ(target.rows(), (std::vector<std::string>{"10:a:5:0"}));
  EXPECT_EQ(target.memory("name"), before);

  // Into itself: nothing (the rows are there already).
  source.entity->copyRecordsToEntityWhere(source.entity.get(), "");
  EXPECT_EQ(source.rows().size(), kSource.size());
  // A null target has nothing to compare afterwards; returning normally is the whole check.
  source.entity->copyRecordsToEntityWhere(nullptr, "");
}

TEST(EntityBulk, RecordCopyWithoutIndexesCopiesRowsOnly) {
  TempDir dir;
  Notes source(dir.file("a.db"));
  Notes target(dir.file("b.db"));
  source.add(kSource);
  // The same table seen through an entity without a row-id index entity.
  auto plain = makeRef<VxEntity>("Note", source.db, nullptr);
  plain->addFieldWithType(VxModelId, kIntegerPrimaryKey);
  plain->addFieldWithType("name", kVarchar);
  plain->addFieldWithType("rank", kInteger);
  plain->addFieldWithType("flag", kBool);
  plain->copyRecordsToEntityWhere(target.entity.get(), "");
  EXPECT_EQ(target.rows(), source.rows());
  // The target has loaded indexes, yet they stay empty while its table gains four rows. A copy
  // from an entity without an index entity therefore leaves the target's indexes behind its table.
  for (const auto& name : kIndexed) EXPECT_TRUE(target.memory(name).empty()) << name;
}

TEST(EntityBulk, ColumnCopyThroughTheCallersInsert) {
  TempDir dir;
  Notes source(dir.file("a.db"));
  Notes target(dir.file("b.db"));
  source.add(kSource);
  // A name that is no field is left out of the read as well.
  source.entity->copyFieldsToEntityWithInsertSqlWhere({"modelId", "bogus", "name"}, target.entity.get(),
                                                      "insert into Note (modelId,name) values(?,?)", "rank=?", 1);
  // rank=1 selects rows 1 and 4. With "bogus" dropped, two columns are read for the two
  // placeholders; rank and flag are not in the insert and stay NULL. This path does not feed the
  // target's indexes either.
  EXPECT_EQ(target.rows(), (std::vector<std::string>{"1:a:NULL:NULL", "4:c:NULL:NULL"}));
  for (const auto& name : kIndexed) EXPECT_TRUE(target.memory(name).empty()) << name;
}

TEST(EntityBulk, ColumnUpdateLeavesTheCallersArgumentsAlone) {
  TempDir dir;
  Notes notes(dir.file("a.db"));
  notes.add(kSource);
  const Value args = Value::array({2});
  // The statement needs the new value as well as the argument 2. The array passed in must not gain
  // that value, which the comparison on the next line checks.
  notes.entity->updateColumnToValueWhereArgs("name", Value(), "rank=?", args);
  EXPECT_EQ(args, Value::array({2}));
  // Matches rows 1 and 3 only; row 2 lost its name in the update before, and NULL does not equal
  // "a". The order of these updates therefore shapes the expected rows.
  notes.entity->updateColumnToValueWhere("rank", Value(7), "name=?", "a");
  notes.entity->updateColumnToValueWhereArgs("flag", Value(1), "", Value());  // no arguments: the value alone
  EXPECT_EQ(notes.rows(), (std::vector<std::string>{"1:a:7:1", "2:NULL:2:1", "3:a:7:1", "4:c:1:1"}));
}

TEST(EntityBulk, DeleteWhereTakesModelsOutOfTheCacheAndIndexes) {
  TempDir dir;
  Notes notes(dir.file("a.db"));
  notes.add(kSource);
  auto models = notes.cache(kSource);

  StatementTrace trace(notes.db->db());
  // With models in use, a condition that matches nothing returns false and sends no delete
  // statement at all. The delete without models below behaves differently.
  EXPECT_FALSE(notes.entity->deleteModelsWhere("name=?", "nope"));
  EXPECT_EQ(countStarting(trace, "delete"), 0u);

  EXPECT_TRUE(notes.entity->deleteModelsWhere("name=?", "a"));
  EXPECT_EQ(notes.rows(), (std::vector<std::string>{"2:b:2:0", "4:c:1:0"}));
  EXPECT_TRUE(models[0]->isDeleted());
  EXPECT_TRUE(models[2]->isDeleted());
  EXPECT_FALSE(models[1]->isDeleted());
  EXPECT_FALSE(notes.entity->cachedModelForId(1));
  EXPECT_TRUE(notes.entity->cachedModelForId(2));
  notes.expectIndexesMatchTable();

  // No argument array deletes nothing.
  EXPECT_FALSE(notes.entity->deleteModelsWhereArgs("", Value()));
  EXPECT_EQ(notes.rows().size(), 2u);
}

TEST(EntityBulk, DeleteWhereWithoutModelsRunsTheDelete) {
  TempDir dir;
  Notes notes(dir.file("a.db"));
  notes.entity->setCanCreateModels(false);
  notes.add(kSource);
  StatementTrace trace(notes.db->db());
  // Without models the delete statement is run directly, so the result is true even though no row
  // matches.
  EXPECT_TRUE(notes.entity->deleteModelsWhere("name=?", "nope"));
  EXPECT_EQ(countStarting(trace, "delete from Note where name=?"), 1u);
  EXPECT_TRUE(notes.entity->deleteModelsWhere("rank=?", 1));
  EXPECT_EQ(notes.rows(), (std::vector<std::string>{"2:b:2:0", "3:a:3:1"}));
}

TEST(EntityBulk, DeletesByIdsAndByIdListForgetTheRowsInMemory) {
  enum Form { kIds, kIdList, kOneModel };
  struct Case {
    const char* what;
    Form form;
    bool models;
  };
  const std::vector<Case> cases = {
      {"ids, with models", kIds, true},        {"ids, without models", kIds, false},
      {"id list, with models", kIdList, true}, {"id list, without models", kIdList, false},
      {"one model", kOneModel, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Notes notes(dir.file("a.db"));
    notes.entity->setCanCreateModels(c.models);
    notes.add(kSource);
    std::vector<Ref<Note>> models;
    // Row 3 is deleted too but is never cached, so its index entries must go without a model to
    // lead to them.
    if (c.models) models = notes.cache({kSource[0], kSource[1]});
    switch (c.form) {
      case kIds:
        notes.entity->deleteModelsForIds(Value::array({1, 3}));
        break;
      case kIdList:
        notes.entity->deleteModelsForIdList(ridindextest::listOf({1, 3}).get());
        break;
      case kOneModel:
        // This form needs a cached model, so its case must keep models set to true; otherwise the
        // vector is empty here. Id 3 is then deleted separately so that all forms end with rows 2
        // and 4.
        notes.entity->deleteModel(models[0].get());
        notes.entity->deleteModelsForIds(Value::array({3}));
        break;
    }
    EXPECT_EQ(notes.rows(), (std::vector<std::string>{"2:b:2:0", "4:c:1:0"}));
    notes.expectIndexesMatchTable();
    if (c.models) {
      EXPECT_TRUE(models[0]->isDeleted());
      EXPECT_FALSE(models[1]->isDeleted());
      EXPECT_FALSE(notes.entity->cachedModelForId(1));
      EXPECT_TRUE(notes.entity->cachedModelForId(2));
    }
  }
}

TEST(EntityBulk, EmptyDeletesRunNothing) {
  TempDir dir;
  Notes notes(dir.file("a.db"));
  notes.add(kSource);
  // Started after the rows are added, so their inserts are not counted and the trace must stay
  // empty.
  StatementTrace trace(notes.db->db());
  notes.entity->deleteModelsForIdList(makeRef<VxRidList>().get());
  notes.entity->deleteModelsForIdList(nullptr);
  notes.entity->deleteModelsForIds(Value::array());
  notes.entity->deleteModelsForIds(Value());
  notes.entity->deleteModel(nullptr);
  EXPECT_TRUE(trace.statements().empty());
  EXPECT_EQ(notes.rows().size(), kSource.size());
}

TEST(EntityBulk, ReadOnlyRefusesEveryWrite) {
  TempDir dir;
  {
    // The inner block ends the writable tables before the same files are opened again. Both are
    // saved first, so the rows and index lists are in the files for the read-only open.
    Notes writable(dir.file("a.db"));
    writable.add(kSource);
    Notes other(dir.file("b.db"));
    other.add({{20, "q", 9, true}});
    other.save();
    writable.save();
  }
  // The source stays writable, so a refused copy can only be due to the read-only target.
  Notes source(dir.file("b.db"));
  Notes notes(dir.file("a.db"), VxModelId, true);
  auto models = notes.cache(kSource);
  const Lists before = notes.memory("name");
  const std::vector<std::string> rows = notes.rows();

  StatementTrace trace(notes.db->db());
  source.entity->copyRecordsToEntityWhere(notes.entity.get(), "");
  source.entity->copyFieldsToEntityWithInsertSqlWhere({"modelId", "name"}, notes.entity.get(),
                                                      "insert into Note (modelId,name) values(?,?)", "");
  notes.entity->updateColumnToValueWhere("name", Value("x"), "");
  EXPECT_FALSE(notes.entity->deleteModelsWhere("name=?", "a"));
  notes.entity->deleteModelsForIds(Value::array({1}));
  notes.entity->deleteModelsForIdList(ridindextest::listOf({2}).get());
  notes.entity->deleteModel(models[2].get());

  // Reading is still allowed, for example to find the rows a condition matches. The trace covers
  // the read-only connection alone, not the source's.
  for (const std::string& sql : trace.statements()) {
    EXPECT_EQ(sql.rfind("select", 0), 0u) << sql;
  }
  // Refused writes must not be queued for later either, and the rows, the name index and the
  // cached models all stay as they were.
  EXPECT_FALSE(notes.entity->hasOutstandingWrites());
  EXPECT_EQ(notes.rows(), rows);
  EXPECT_EQ(notes.memory("name"), before);
  for (const auto& m : models) EXPECT_FALSE(m->isDeleted());
}

}  // namespace
