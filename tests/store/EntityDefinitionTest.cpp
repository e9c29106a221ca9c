// Entity definition: field declaration and the special columns, exact DDL, row-id index
// creation, the read-only schema path, the type tables and the in-memory filter registry.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "sql/VxLockedDictionary.h"
#include "store/StoreTestSupport.h"
#include "store/VxBoolRidIndex.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"
#include "store/VxModelFilter.h"
#include "store/VxRidIndex.h"
#include "store/VxRidIndexEntity.h"

namespace {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using storetest::StatementTrace;
using storetest::TempDir;

using Defs = std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>>;  // name, (type, options)

// An entity over `db` with the given columns and multi-column indexes.
Ref<VxEntity> entityWith(const Ref<VxKDatabaseManager>& db, const std::string& table, const Defs& fields,
                         const std::vector<std::pair<std::vector<std::string>, bool>>& indexes = {}) {
  auto e = makeRef<VxEntity>(table, db, nullptr);
  // Fields are added in list order, which is the column order the DDL checks expect. Defs is a
  // vector and not a map, so a test can also declare one name twice.
  for (const auto& [name, to] : fields) e->addFieldWithTypeOptions(name, to.first, to.second);
  for (const auto& [columns, unique] : indexes) e->addMultiColumnIndexUnique(columns, unique);
  return e;
}

// Keeps the traced statements in the order they ran. rfind with position 0 matches only at the
// start of the text and is case-sensitive, so a statement that merely contains "create" is
// dropped.
std::vector<std::string> createStatements(const StatementTrace& trace) {
  std::vector<std::string> out;
  for (const auto& s : trace.statements()) {
    if (s.rfind("create", 0) == 0) out.push_back(s);
  }
  return out;
}

// Each case is checked from two sides: the text of the statements that ran, and the tables and
// indexes the database lists afterwards.
TEST(EntityDefinition, TableCreationRunsTheExactStatementsAndBuildsTheSchema) {
  struct Case {
    const char* name;
    std::string table;
    Defs fields;
    std::vector<std::pair<std::vector<std::string>, bool>> indexes;
    std::vector<std::string> ddl;
    // Lists what the database itself reports, so it can hold more than ddl creates: the text
    // primary key of Keyed makes SQLite add sqlite_autoindex_Keyed_1 without any index statement.
    std::vector<std::string> indexNames;
  };
  // Index names are built from table, columns and "_index": table T with columns b, a gives
  // T_b_a_index on T(b,a). The non-unique pair has two spaces after "create" where "unique" would
  // stand, and the comparison is exact, so that spacing counts. Indexes of single fields come
  // before the multi-column ones.
  const std::vector<Case> cases = {
      {"plain index and a non-unique pair",
       "T",
       {{"a", {kVarchar, kCreateIndex}}, {"b", {kInteger, 0}}},
       {{{"b", "a"}, false}},
       {"create table if not exists T (a varchar, b integer)", "create index if not exists T_a_index on T(a)",
        "create  index if not exists T_b_a_index on T(b,a)"},
       {"T_a_index", "T_b_a_index"}},
      {"admin-data shape",
       "A",
       {{"modelId", {kIntegerPrimaryKey, kLazyLoad}},
        {"propertyArea", {kVarchar, kCreateIndex | kLazyLoad}},
        {"propertyName", {kVarchar, kLazyLoad}},
        {"propertyValue", {kVarchar, kLazyLoad}},
        {"blobPropertyValue", {kDataBlob, kLazyLoad}}},
       {{{"propertyName", "propertyArea"}, true}},
       {"create table if not exists A (modelId integer primary key, propertyArea varchar, propertyName varchar, "
        "propertyValue varchar, blobPropertyValue blob)",
        "create index if not exists A_propertyArea_index on A(propertyArea)",
        "create unique index if not exists A_propertyName_propertyArea_index on A(propertyName,propertyArea)"},
       {"A_propertyArea_index", "A_propertyName_propertyArea_index"}},
      {"every column type; the derived field is no column",
       "Every",
       {{"ModelID", {kIntegerPrimaryKey, 0}},
        {"n", {kIntegerAsNumber, 0}},
        {"f", {kBool, 0}},
        {"d", {kDecimal, 0}},
        {"dn", {kDecimalAsNumber, 0}},
        {"t", {kTimestamp, 0}},
        {"ti", {kTimestampAsTimeInterval, 0}},
        {"blob", {kDataBlob, 0}}},
       {},
       {"create table if not exists Every (modelId integer primary key, n integer, "
        "f integer, d decimal, dn decimal, t timestamp, ti timestamp, blob blob)"},
       {}},
      {"a text primary key",
       "Keyed",
       {{"k", {kVarcharPrimaryKey, 0}}},
       {},
       {"create table if not exists Keyed (k varchar primary key)"},
       {"sqlite_autoindex_Keyed_1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case means "if not exists" finds nothing, so every object listed
    // below was made by this case.
    TempDir dir;
    auto db = storetest::openConnection(dir.file("t.db"));
    ASSERT_TRUE(db);
    auto e = entityWith(db, c.table, c.fields, c.indexes);
    StatementTrace trace(db.get());
    EXPECT_TRUE(e->createTableIfMissing());
    // Comparing whole vectors also catches a changed order, an extra statement or a missing one.
    EXPECT_EQ(createStatements(trace), c.ddl);
    EXPECT_EQ(storetest::schemaNames(db.get(), "table"), std::vector<std::string>{c.table});
    EXPECT_EQ(storetest::schemaNames(db.get(), "index"), c.indexNames);
    // dir was declared before db and so is destroyed after it; the connection is closed while its
    // directory still exists.
    db->close();
  }
}

TEST(EntityDefinition, TinyTableWithRowIdIndexEntity) {
  TempDir dir;
  auto db = storetest::openConnection(dir.file("t.db"));
  ASSERT_TRUE(db);
  auto e = makeRef<VxEntity>("Tiny", db, nullptr);
  // The index entity has to be set before the fields are added: a kRidIndex field declared earlier
  // gets no row-id index.
  e->setRidIndexEntity(makeRef<VxRidIndexEntity>("Tiny_RidIndexes", db, nullptr));
  e->addFieldWithType(VxModelId, kIntegerPrimaryKey);
  e->addFieldWithType(VxUuid, kVarchar);
  e->addFieldWithTypeOptions("name", kVarchar, kCreateIndex);
  e->addFieldWithTypeOptions("flag", kBool, kRidIndex);
  StatementTrace trace(db.get());
  EXPECT_TRUE(e->createTableIfMissing());  // the index table's own answer is not used
  std::vector<std::string> own;
  for (const auto& s : createStatements(trace)) {
    // The name Tiny_RidIndexes contains this text, so statements for the index table drop out and
    // those for Tiny itself stay.
    if (s.find("RidIndexes") == std::string::npos) own.push_back(s);
  }
  // kCreateIndex on name yields an SQL index, while kRidIndex on flag adds nothing to the DDL of
  // Tiny but the plain column.
  EXPECT_EQ(own, (std::vector<std::string>{
                     "create table if not exists Tiny (modelId integer primary key, uuid varchar, name varchar, "
                     "flag integer)",
                     "create index if not exists Tiny_name_index on Tiny(name)"}));
  db->close();
}

// The two failures differ in reach: a failed table statement ends the work, while a failed index
// statement only turns the answer to false and lets the next index run.
TEST(EntityDefinition, FailedStatementsAnswerNo) {
  TempDir dir;
  auto db = storetest::openConnection(dir.file("t.db"));
  ASSERT_TRUE(db);
  // (The trace sees the statements that compile; a failing one ends at its preparation.)
  // A name declared twice becomes two columns: the table statement fails, no index is tried.
  auto twice = entityWith(db, "Twice", {{"a", {kVarchar, kCreateIndex}}, {"a", {kVarchar, 0}}});
  StatementTrace trace(db.get());
  EXPECT_FALSE(twice->createTableIfMissing());
  EXPECT_TRUE(createStatements(trace).empty());
  EXPECT_TRUE(storetest::schemaNames(db.get(), "index").empty());
  // An index over an existing table whose column is missing fails; the later ones still run.
  ASSERT_TRUE(db->update("create table Old (x integer)"));
  auto old = entityWith(db, "Old", {{"y", {kVarchar, kCreateIndex}}, {"x", {kInteger, kCreateIndex}}});
  // The hand-written "create table Old" also starts with "create" and would otherwise be counted
  // among the entity's statements.
  trace.clear();
  // Old already exists, so the table statement succeeds without adding column y. The index on y
  // then cannot be prepared, the one on x is built, and the single failure is enough for a false
  // answer.
  EXPECT_FALSE(old->createTableIfMissing());
  EXPECT_EQ(createStatements(trace), (std::vector<std::string>{"create table if not exists Old (y varchar, x integer)",
                                                               "create index if not exists Old_x_index on Old(x)"}));
  EXPECT_EQ(storetest::schemaNames(db.get(), "index"), std::vector<std::string>{"Old_x_index"});
  // The result is a status code and not a yes or no: with no columns there is nothing to do and it
  // is 0, while an unknown column gives a nonzero value.
  EXPECT_EQ(old->createIndexOnColumnNamesUnique({}, true), 0);
  EXPECT_NE(old->createIndexOnColumnNamesUnique({"nope"}, false), 0);
  db->close();
}

TEST(EntityDefinition, ReadOnlyConnectionCreatesNothing) {
  TempDir dir;
  {
    // The file must be there beforehand, because a read-only SQLite connection cannot create one.
    // The table in it has another name, so T is still missing when the entity is asked to create
    // it.
    auto w = storetest::openConnection(dir.file("t.db"));
    ASSERT_TRUE(w && w->update("create table Other (x integer)"));
    w->close();
  }
  auto db = storetest::openConnection(dir.file("t.db"), /*readOnly=*/true);
  ASSERT_TRUE(db);
  auto e = entityWith(db, "T", {{"a", {kVarchar, kCreateIndex}}}, {{{"a"}, true}});
  StatementTrace trace(db.get());
  // True does not prove here that the table exists: on a read-only connection the call succeeds
  // without running a statement, and T stays absent.
  EXPECT_TRUE(e->createTableIfMissing());
  EXPECT_TRUE(trace.statements().empty());
  db->close();
}

// Special names are matched in any case when declared and stored in one fixed spelling. Later
// lookups need that spelling exactly, which is why "ModelID" finds nothing further down.
TEST(EntityDefinition, SpecialColumnsAreKnownWithoutRegardToCase) {
  // Declaring fields and asking about them needs no connection, so the database manager may be
  // null.
  auto e = makeRef<VxEntity>("T", nullptr, nullptr);
  e->addFieldWithType("ModelID", kIntegerPrimaryKey);
  e->addFieldWithType("UUID", kVarchar);
  e->addFieldWithType("CREATEDATE", kTimestamp);
  e->addFieldWithType("moddate", kTimestamp);
  e->addFieldWithType("IsInTrash", kBool);
  e->addFieldWithTypeChangeMask("name", kVarchar, 8);
  EXPECT_EQ(e->fieldNames(),
            (std::vector<std::string>{"modelId", "uuid", "createDate", "modDate", "isInTrash", "name"}));
  EXPECT_TRUE(e->hasModelIdField() && e->hasUuidField() && e->hasCreateDateField() && e->hasModDateField() &&
              e->hasIsInTrashField() && e->supportsOpenClose());
  EXPECT_EQ(e->primaryKeyField(), "modelId");
  // No call above declares this field, yet it can be looked up. Being derived, it is missing from
  // fieldNames and from allFieldsList.
  Ref<VxFieldDef> max = e->fieldDefForField(VxMaxModelId);
  ASSERT_TRUE(max);
  EXPECT_EQ(max->fieldType(), kIntegerPrimaryKey);
  EXPECT_EQ(max->fieldOptions(), kLazyLoad | kDerivedField);
  EXPECT_EQ(e->allFieldsList(), "modelId,uuid,createDate,modDate,isInTrash,name");
  // The field was declared as kBool; the special column takes its own type instead of the declared
  // one.
  EXPECT_EQ(e->typeForField("isInTrash"), kIntegerAsNumber);
  // An unknown field answers 0, which is also the code of kVarchar (see TypeTables), so the type
  // alone cannot tell a missing field from a text field.
  EXPECT_EQ(e->typeForField("nothing"), 0);
  EXPECT_EQ(e->changeMaskForField("name"), 8u);
  EXPECT_FALSE(e->fieldDefForField("ModelID"));
  // Unknown names are left out here, so three names give two definitions. fieldTypesForFields
  // instead keeps a 0 in their place, so its result still lines up with the names.
  EXPECT_EQ(e->fieldDefsForFields({"name", "nothing", "uuid"}).size(), 2u);
  EXPECT_EQ(e->fieldTypesForFields({"uuid", "nothing"}), (std::vector<int32_t>{kVarchar, 0}));

  auto plain = makeRef<VxEntity>("P", nullptr, nullptr);
  plain->addFieldWithType("a", kVarchar);
  plain->addFieldWithTypeOptions("lazy", kVarchar, kLazyLoad);
  plain->addFieldWithType("b", kInteger);
  plain->addMultiColumnIndexUnique({}, false);
  EXPECT_FALSE(plain->supportsOpenClose() || plain->hasModelIdField());
  // Lazy fields are skipped and the rest keep their order: a, lazy, b becomes "a,b".
  EXPECT_EQ(plain->autoLoadFieldList(), "a,b");
  EXPECT_EQ(plain->primaryKeyField(), "");
}

// Four fields ask for a row-id index and two get one: "early" came before the index entity was
// set, and "rate" has a decimal type.
TEST(EntityDefinition, RowIdIndexesNeedTheIndexEntityAndAnIndexableType) {
  auto indexes = makeRef<VxRidIndexEntity>("T_RidIndexes", nullptr, nullptr);
  auto e = makeRef<VxEntity>("T", nullptr, nullptr);
  e->addFieldWithTypeOptions("early", kVarchar, kRidIndex);  // before the index entity: none
  EXPECT_FALSE(e->ridIndexes());
  e->setRidIndexEntity(indexes);
  e->addFieldWithTypeOptions("name", kVarchar, kRidIndex | kCreateIndex);
  e->addFieldWithTypeOptions("flag", kBool, kRidIndex);
  e->addFieldWithTypeOptions("rate", kDecimal, kRidIndex);
  EXPECT_FALSE(e->ridIndexForFieldName("early"));
  // hasRidIndex reflects the declared option and not an existing index, so a caller must still
  // check ridIndexForFieldName for null.
  EXPECT_TRUE(e->fieldDefForField("rate")->hasRidIndex());
  EXPECT_FALSE(e->ridIndexForFieldName("rate"));
  Ref<VxRidIndex> name = e->ridIndexForFieldName("name");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->indexName(), "name");
  // The id column is modelId even though this entity declares no such field.
  EXPECT_EQ(name->returnsIdColumn(), "modelId");
  // The field definition and the entity hand out the same index object, not two equal ones.
  EXPECT_EQ(e->fieldDefForField("name")->ridIndex(), name);
  // refCast gives null when the object is of another class, so this pair of checks shows that only
  // the bool field got the bool index.
  EXPECT_TRUE(platform::refCast<VxBoolRidIndex>(e->ridIndexForFieldName("flag")));
  EXPECT_FALSE(platform::refCast<VxBoolRidIndex>(name));
  EXPECT_EQ(e->ridIndexes()->count(), 2u);
}

TEST(EntityDefinition, WithoutDefaultDatabaseTheShortInitializerAnswersNil) {
  storetest::ScopedProcessState processState;
  // With a default database in place, the nil expected below would no longer be a matter of having
  // no connection to fall back on.
  ASSERT_FALSE(VxDatabase::defaultDatabase());
  EXPECT_FALSE(VxEntity::createWithTableNameForDatabaseManager("T", nullptr));
}

// Codes are written as plain numbers so that renumbering a type constant shows up as a failure
// here.
TEST(EntityDefinition, TypeTables) {
  struct Row {
    int32_t code;
    const char* sql;
    const char* name;
    const char* cls;
    const char* reader;
    const char* indexed;
    // True for the object classes, such as NSNumber*, and false for plain values, such as
    // NSInteger or double. Unknown codes answer true as well.
    bool retain;
  };
  // A null pointer stands for an expected nil. Codes 2 and 21 belong to no type and give nil for
  // each text; kBool is a known type but still has no reader by field.
  const Row rows[] = {
      {0, "varchar", "kVarchar", "NSString*", "stringValueForField:forModelId:", "stringForColumnIndex:", true},
      {1, "varchar primary key", "kVarcharPrimaryKey", "NSString*",
       "stringValueForField:forModelId:", "stringForColumnIndex:", true},
      {3, "integer primary key", "kIntegerPrimaryKey", "NSNumber*",
       "numberValueForField:forModelId:", "intNumberForColumnIndex:", true},
      {4, "integer", "kIntegerAsNumber", "NSNumber*",
       "numberValueForField:forModelId:", "intNumberForColumnIndex:", true},
      {5, "integer", "kInteger", "NSInteger", "numberValueForField:forModelId:", "intForColumnIndex:", false},
      {7, "integer", "kBool", "BOOL", nullptr, "boolForColumnIndex:", false},
      {10, "decimal", "kDecimal", "double", "numberValueForField:forModelId:", "doubleForColumnIndex:", false},
      {11, "decimal", "kDecimalAsNumber", "NSNumber*",
       "numberValueForField:forModelId:", "doubleNumberForColumnIndex:", true},
      {15, "timestamp", "kTimestamp", "NSDate*", "dateValueForField:forModelId:", "dateForColumnIndex:", true},
      {16, "timestamp", "kTimestampAsTimeInterval", "NSTimeInterval",
       "dateValueForField:forModelId:", "timeIntervalForColumnIndex:", false},
      {20, "blob", "kDataBlob", "NSData*", "dataValueForField:forModelId:", "dataForColumnIndex:", true},
      {2, nullptr, nullptr, nullptr, nullptr, nullptr, true},
      {21, nullptr, nullptr, nullptr, nullptr, nullptr, true},
  };
  // Nil becomes a visible text, so it stays distinct from an empty string and reads clearly in a
  // failure message.
  auto text = [](const std::optional<std::string>& s) { return s ? *s : std::string("(nil)"); };
  // The null check is required, since building a std::string from a null pointer is undefined.
  auto want = [](const char* s) { return s ? std::string(s) : std::string("(nil)"); };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(text(VxEntity::stringForSqlType(r.code)), want(r.sql));
    EXPECT_EQ(text(VxEntity::sqlTypeStringForSqlType(r.code)), want(r.name));
    EXPECT_EQ(text(VxEntity::classForSqlType(r.code)), want(r.cls));
    EXPECT_EQ(text(VxEntity::readerForSqlType(r.code)), want(r.reader));
    EXPECT_EQ(text(VxEntity::indexedReaderForSqlType(r.code)), want(r.indexed));
    EXPECT_EQ(VxEntity::needRetainForSqlType(r.code), r.retain);
  }
}

TEST(EntityDefinition, IntrospectionNamesAndDescription) {
  auto e = makeRef<VxEntity>("T", nullptr, nullptr);
  e->addFieldWithType("modelId", kIntegerPrimaryKey);
  e->addFieldWithType("uuid", kVarchar);
  e->addFieldWithType("name", kVarchar);
  // The accessor names are filled in by this call, so it has to run before they are read. The id
  // then has no load method and the uuid no set method, while an ordinary field has both.
  for (const auto& def : e->fieldDefs()) def->setupIntrospectionInEntity(e.get());
  EXPECT_EQ(e->fieldDefForField("modelId")->loadMethod(), "");
  EXPECT_EQ(e->fieldDefForField("uuid")->cacheMethod(), "cacheUuid");
  EXPECT_EQ(e->fieldDefForField("uuid")->setMethod(), "");
  EXPECT_EQ(e->fieldDefForField("name")->loadMethod(), "name");
  EXPECT_EQ(e->fieldDefForField("name")->setMethod(), "setName");
  std::string d = e->description();
  // The address changes from run to run, so the text before it and the text after it are checked
  // separately.
  EXPECT_EQ(d.rfind("VxEntity<0x", 0), 0u) << d;
  EXPECT_NE(d.find("> for tableName 'T': (\nmodelId integer primary key\nuuid varchar\nname varchar\n)"),
            std::string::npos)
      << d;
}

// An entity whose filter language is a stub: texts starting with "ok" parse.
class StubFilterEntity : public VxEntity {
 public:
  using VxEntity::VxEntity;
  // Counts attempts, refused texts included, which lets the test tell a remembered filter from a
  // newly parsed one.
  std::atomic<int> parses{0};

 protected:
  Ref<VxModelFilter> createModelFilterForWhere(const std::string& where) override {
    ++parses;
    if (where.rfind("ok", 0) != 0) return nullptr;
    // Each successful parse makes a new object, so equal pointers in the test prove that a filter
    // was reused.
    return makeRef<VxModelFilter>(this, VxModelFilter::kAnd);
  }
};

// Two stores are told apart: entityMemoryFilterForWhere sees registered filters only, while
// inMemoryFilterForWhere also finds, or parses and remembers, others.
TEST(EntityDefinition, FilterRegistryKeysOnTheExactText) {
  auto e = makeRef<StubFilterEntity>("T", nullptr, nullptr);
  EXPECT_FALSE(e->registerEntityMemoryFilterForWhere(""));
  EXPECT_FALSE(e->registerEntityMemoryFilterForWhere("refused"));
  Ref<VxModelFilter> registered = e->registerEntityMemoryFilterForWhere("ok a=?");
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->entity(), e.get());
  EXPECT_EQ(e->entityMemoryFilterForWhere("ok a=?"), registered);
  EXPECT_FALSE(e->entityMemoryFilterForWhere("ok  a=?"));  // spacing makes another key
  EXPECT_FALSE(e->entityMemoryFilterForWhere("OK a=?"));
  EXPECT_FALSE(e->entityMemoryFilterForWhere(""));
  // The count is taken as a base, so the checks below do not depend on how many parses the
  // registrations above needed.
  int before = e->parses;
  EXPECT_EQ(e->inMemoryFilterForWhere("ok a=?"), registered);  // no parse
  EXPECT_EQ(e->parses, before);

  Ref<VxModelFilter> other = e->inMemoryFilterForWhere("ok b=?");
  ASSERT_TRUE(other);
  EXPECT_EQ(e->inMemoryFilterForWhere("ok b=?"), other);  // remembered
  EXPECT_FALSE(e->entityMemoryFilterForWhere("ok b=?"));  // but not registered
  EXPECT_EQ(e->parses, before + 1);
  EXPECT_FALSE(e->inMemoryFilterForWhere("bad"));
  EXPECT_FALSE(e->inMemoryFilterForWhere("bad"));  // refused texts parse again
  // One parse for "ok b=?", none for its repeat and two for "bad" make 1 + 0 + 2 = 3 since the
  // base count.
  EXPECT_EQ(e->parses, before + 3);
  EXPECT_FALSE(e->inMemoryFilterForWhere(""));
}

}  // namespace
