// Entity SQL texts and statement caches: every generated text, the two-level caches with
// their keys, the 500-unit limit, first-writer-wins, preparation errors, re-preparation
// and the shared texts.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/Utf16.h"
#include "sql/VxKDatabaseManager.h"
#include "store/StoreTestSupport.h"
#include "store/VxEntity.h"

namespace {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using storetest::TempDir;

// Fixture with one entity on a real table, so that generated statements can be prepared by SQLite
// and not just compared as text. Tests ask the entity for a statement and check its text, whether
// it is prepared, and whether a repeated request returns the same object, which is how a cache hit
// is seen.
class EntitySql : public ::testing::Test {
 protected:
  void SetUp() override {
    db = storetest::openConnection(dir.file("t.db"));
    ASSERT_TRUE(db);
    entity = makeRef<VxEntity>("T", db, nullptr);
    entity->addFieldWithType(VxModelId, kIntegerPrimaryKey);
    entity->addFieldWithType("name", kVarchar);
    entity->addFieldWithType("kind", kVarchar);
    // The lazy field is left out of the auto-load select and of the persist insert, while the copy
    // insert includes it.
    entity->addFieldWithTypeOptions("note", kVarchar, kLazyLoad);
    entity->addFieldWithType(VxModDate, kTimestamp);
    entity->addFieldWithType("propertyName", kVarchar);
    entity->addFieldWithType("propertyArea", kVarchar);
    // The table has to exist before any getter is called, because a statement is prepared when it
    // is created and one without its table would fail.
    ASSERT_TRUE(entity->createTableIfMissing());
  }
  // Closes the connection while the temporary directory still exists; the members are destroyed
  // only after this.
  void TearDown() override { db->close(); }

  TempDir dir;
  Ref<VxKDatabaseManager> db;
  Ref<VxEntity> entity;
};

TEST_F(EntitySql, EveryGeneratedText) {
  // The columns in the order they were added, without the lazy "note".
  const std::string all = "modelId,name,kind,modDate,propertyName,propertyArea";
  struct Row {
    const char* what;
    Ref<VxKPreparedSql> sql;
    std::string text;
  };
  // The getters all run while this list is built, so a failed one shows up as an empty reference
  // that the loop below catches.
  const std::vector<Row> rows = {
      {"select of an expression", entity->sqlForSelectWhere("count(*)", "propertyName=? and propertyArea=?"),
       "select count(*) from T where propertyName=? and propertyArea=?"},
      {"select without where", entity->sqlForSelectWhere("max(modelId)", ""), "select max(modelId) from T"},
      {"select of names", entity->sqlForSelectOfWhere({"name", "kind"}, "modelId=?"),
       "select name,kind from T where modelId=?"},
      {"auto-load select", entity->sqlForSelectWhere(std::string("rowId=?")),
       "select " + all + " from T where rowId=?"},
      {"distinct", entity->sqlForSelectDistinctWhere("kind", "name=?"), "select distinct kind from T where name=?"},
      {"distinct without where", entity->sqlForSelectDistinctWhere("kind", ""), "select distinct kind from T"},
      {"update", entity->sqlForUpdateOfField("name"), "update T set name=? where rowId=?"},
      {"update without where", entity->sqlForUpdateOfFieldWhere("name", ""), "update T set name=?"},
      {"modify", entity->sqlForModifyOfField("name"), "update T set name=?, modDate=? where rowId=?"},
      {"modify without where", entity->sqlForModifyOfFieldWhere("name", ""), "update T set name=?, modDate=?"},
      {"multi update", entity->sqlForUpdateOf({"name", "kind"}), "update T set name=?,kind=? where rowId=?"},
      {"multi update of one", entity->sqlForUpdateOf({"kind"}), "update T set kind=? where rowId=?"},
      {"delete", entity->sqlForDeleteWhere("kind=?"), "delete from T where kind=?"},
      {"delete all", entity->sqlForDeleteWhere(""), "delete from T"},
      {"persist", entity->persistModelSql(), "insert into T (" + all + ") values(?,?,?,?,?,?)"},
      {"copy", entity->copyRecordSql(),
       "insert into T (modelId,name,kind,note,modDate,propertyName,propertyArea) "
       "values(?,?,?,?,?,?,?)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Fatal, because the next lines dereference the statement. It ends the whole test, so later
    // rows then go unchecked.
    ASSERT_TRUE(r.sql);
    EXPECT_EQ(r.sql->sql(), r.text);
    // Being prepared means that SQLite accepted the text against the real table, which a
    // comparison of strings cannot show.
    EXPECT_TRUE(r.sql->isPrepared());
  }
  EXPECT_EQ(entity->selectPrefixForColumn("a"), "select a from T");
  // An empty column gives an empty prefix and not "select  from T". The select with an empty list
  // further down therefore yields no statement at all.
  EXPECT_EQ(entity->selectPrefixForColumn(""), "");
  EXPECT_EQ(entity->selectPrefixForColumns({"a", "b"}), "select a,b from T");
  EXPECT_EQ(entity->selectDistinctPrefixForColumn("a"), "select distinct a from T");
  EXPECT_FALSE(entity->sqlForSelectWhere("", "name=?"));
  EXPECT_FALSE(entity->sqlForUpdateOf({}));
  EXPECT_EQ(VxEntity::makeList({}), "");
  EXPECT_EQ(VxEntity::makeList({"a", "b", "c"}), "a,b,c");
  EXPECT_EQ(VxEntity::makeUpdateList({"a", "b"}), "a=?,b=?");
  platform::ValueArray args;
  VxEntity::addObjectOrNullToArray(Value(), args);
  VxEntity::addObjectOrNullToArray(Value(3), args);
  // Nil is turned into an explicit null, so the array keeps one entry per "?" and later arguments
  // do not move up.
  EXPECT_EQ(args, (platform::ValueArray{Value::null(), Value(3)}));
}

TEST_F(EntitySql, StatementsAreCachedByWhereTextAndSelectList) {
  Ref<VxKPreparedSql> a = entity->sqlForSelectWhere("name", "kind=?");
  EXPECT_EQ(entity->sqlForSelectWhere("name", "kind=?"), a);
  // The where text finds the first level and the select list the second, so this request must add
  // an entry beside the first and not replace it.
  Ref<VxKPreparedSql> b = entity->sqlForSelectWhere("kind", "kind=?");  // second list, same where
  EXPECT_NE(a, b);
  EXPECT_EQ(entity->sqlForSelectWhere("kind", "kind=?"), b);
  EXPECT_NE(entity->sqlForSelectWhere("name", "kind = ?"), a);  // texts are exact keys
  // The kinds keep separate caches for the same keys.
  EXPECT_NE(entity->sqlForSelectDistinctWhere("name", "kind=?"), a);
  // The short form uses "rowId=?" as its where text, so both calls meet at one cache entry.
  EXPECT_EQ(entity->sqlForUpdateOfField("name"), entity->sqlForUpdateOfFieldWhere("name", "rowId=?"));
  EXPECT_NE(entity->sqlForUpdateOfField("name"), entity->sqlForModifyOfField("name"));
  EXPECT_EQ(entity->sqlForDeleteWhere(""), entity->sqlForDeleteWhere(""));
  EXPECT_EQ(entity->persistModelSql(), entity->persistModelSql());
  // The cache primitive sees what the getters entered; the empty where text is its own key.
  EXPECT_EQ(entity->sqlForSelectWhere("name", ""), entity->sqlForSelectWhere("name", ""));
}

// A where text of exactly `units` UTF-16 units that contains a character beyond the BMP
// (two units, four UTF-8 bytes).
std::string whereOfUnits(size_t units) {
  // The start text has 10 units: 7 up to the opening quote, 2 for the emoji and 1 for the closing
  // quote. Smaller values of units would return this text unchanged. Filling goes in at index 7,
  // just inside the quotes, which keeps the text valid SQL.
  std::string where = "name<>'\xF0\x9F\x98\x80'";
  while (platform::utf16Length(where) + 1 < units) where.insert(7, "x");  // name<>'xxx..😀'
  // The loop stops one unit short, and the last unit is a blank after the closing quote. For 499
  // it fills up to 498 and the blank makes 499.
  if (platform::utf16Length(where) < units) where += " ";
  return where;
}

TEST_F(EntitySql, WhereTextsOf500UnitsOrMoreAreNotCached) {
  const std::string w499 = whereOfUnits(499), w500 = whereOfUnits(500), w2000 = whereOfUnits(2000);
  ASSERT_EQ(platform::utf16Length(w499), 499u);
  ASSERT_EQ(platform::utf16Length(w500), 500u);
  // The emoji takes 4 bytes but 2 units, so 500 units are 502 bytes. A limit measured in bytes
  // would already reject the text of 499 units, which has 501.
  ASSERT_EQ(w500.size(), 502u);  // UTF-8 bytes are not the measure
  Ref<VxKPreparedSql> cached = entity->sqlForSelectWhere("name", w499);
  ASSERT_TRUE(cached);
  EXPECT_EQ(entity->sqlForSelectWhere("name", w499), cached);
  EXPECT_TRUE(cached->isPrepared());
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    // Each call asks the entity again, so first and second are two separate requests for the same
    // texts.
    auto make = [&] {
      switch (kind) {
        case 0:
          return entity->sqlForSelectWhere("name", w500);
        case 1:
          return entity->sqlForSelectDistinctWhere("name", w500);
        case 2:
          return entity->sqlForUpdateOfFieldWhere("name", w500);
        default:
          return entity->sqlForModifyOfFieldWhere("name", w500);
      }
    };
    Ref<VxKPreparedSql> first = make(), second = make();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // A statement that is not cached is handed out without being prepared, unlike the cached one
    // of 499 units above.
    EXPECT_FALSE(first->isPrepared());
    // Compares the tail of the statement with the where text, so the long text must arrive whole
    // and with nothing after it.
    EXPECT_EQ(first->sql().substr(first->sql().size() - w500.size()), w500);
  }
  // Deletes are cached whatever their length.
  EXPECT_EQ(entity->sqlForDeleteWhere(w2000), entity->sqlForDeleteWhere(w2000));
}

TEST_F(EntitySql, PrepareErrorCachesNothing) {
  EXPECT_FALSE(entity->sqlForSelectWhere("later", ""));
  // Asked twice so that a failure remembered by the first call would show. The same request
  // succeeds once the column exists, which an entry for the failure would prevent.
  EXPECT_FALSE(entity->sqlForSelectWhere("later", ""));
  ASSERT_TRUE(db->update("alter table T add later integer"));
  Ref<VxKPreparedSql> now = entity->sqlForSelectWhere("later", "");
  ASSERT_TRUE(now);
  EXPECT_EQ(now->sql(), "select later from T");
  // Without preparation at creation the error waits for the run, and the statement is kept.
  entity->setCanPrepareSql(false);
  Ref<VxKPreparedSql> unprepared = entity->sqlForSelectWhere("missing", "");
  ASSERT_TRUE(unprepared);
  EXPECT_FALSE(unprepared->isPrepared());
  // The column never exists, yet the statement is cached, since nothing has tried to prepare it.
  EXPECT_EQ(entity->sqlForSelectWhere("missing", ""), unprepared);
}

TEST_F(EntitySql, RefreshEmptiesTheCachesAndKeepsTheInserts) {
  Ref<VxKPreparedSql> select = entity->sqlForSelectWhere("name", "kind=?");
  Ref<VxKPreparedSql> del = entity->sqlForDeleteWhere("kind=?");
  Ref<VxKPreparedSql> persist = entity->persistModelSql();
  db->finalizePreparedStatements();  // as a vacuum does
  entity->refreshPreparedSql();
  Ref<VxKPreparedSql> again = entity->sqlForSelectWhere("name", "kind=?");
  // The test still holds the old statement, so its memory cannot be reused and a different pointer
  // really means a new object.
  EXPECT_NE(again, select);
  EXPECT_TRUE(again->isPrepared());
  EXPECT_NE(entity->sqlForDeleteWhere("kind=?"), del);
  EXPECT_EQ(entity->persistModelSql(), persist);
  // The insert is the same object as before, and it is prepared again although all statements were
  // finalized above.
  EXPECT_TRUE(persist->isPrepared());
}

TEST_F(EntitySql, ReusableStringAnswersTheFirstEqualText) {
  Value first(std::string("Landscape"));
  Value second(std::string("Landscape"));
  // The two texts must be separate objects, or the address comparisons below would prove nothing.
  ASSERT_NE(&first.text(), &second.text());
  Value a = entity->reusableString(first);
  Value b = entity->reusableString(second);
  EXPECT_EQ(&a.text(), &first.text());
  // The second text is equal but stored elsewhere. Getting the address of the first shows that one
  // copy is shared, not merely that the texts match.
  EXPECT_EQ(&b.text(), &first.text());
  EXPECT_TRUE(entity->reusableString(Value()).isNil());
}

TEST_F(EntitySql, ConcurrentCallersGetOneStatement) {
  constexpr int kThreads = 8;
  // Round 0 races for a select in the two-level cache, round 1 for the copy insert, which has no
  // where text as key.
  for (int round = 0; round < 2; ++round) {
    std::vector<Ref<VxKPreparedSql>> got(kThreads);
    // Holds every thread until all eight have arrived, so that their first requests overlap as
    // closely as possible.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        // Each thread writes just its own slot and the slots are read after the joins, so the
        // vector needs no lock.
        got[i] = round == 0 ? entity->sqlForSelectWhere("name", "kind=? and name=?") : entity->copyRecordSql();
      });
    }
    for (auto& t : threads) t.join();
    ASSERT_TRUE(got[0]);
    for (const auto& s : got) EXPECT_EQ(s, got[0]);
    // A request made after the race must return the same statement too, so the one the threads got
    // is the one that was kept.
    EXPECT_EQ(round == 0 ? entity->sqlForSelectWhere("name", "kind=? and name=?") : entity->copyRecordSql(), got[0]);
  }
}

}  // namespace
