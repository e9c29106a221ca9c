// The table-driven base of the table classes: columns and row-id-index table by schema
// minor version, the loaded row's positions, NULLs, shared texts.
#include <gtest/gtest.h>

#include "library/LibraryTestSupport.h"
#include "library/entities/WZTableEntity.h"
#include "library/model/WZKeyword.h"
#include "store/VxRidIndexEntity.h"

namespace {

using namespace JVMB_QUILLA;
using namespace QZN;
using librarytest::LibraryFolder;
using librarytest::TestLibraryDatabase;
using platform::Ref;
using platform::Value;

// A keyword table with a lazy blob between two columns, a row-id-indexed column, a column
// that exists from minor 90 and a row-id-index table from minor 92.
class KeywordTable : public WZTableEntity {
 public:
  // definition() is static, so it can be called for the base constructor before this object
  // exists.
  KeywordTable(std::string table, Ref<VxKDatabaseManager> manager, VxDatabase* database)
      : WZTableEntity(std::move(table), std::move(manager), database, definition()) {
    setModelClass(WZKeyword::staticClass());
  }
  // The table is built once, on the first call, and shared by reference afterwards. The number
  // after a column's flags is the minor version it starts at, 0 meaning no lower limit. The icon
  // has neither reader nor setter and stays out of the loaded columns, so parentId comes right
  // after name in a loaded row although the icon lies between them here. The last value of "name"
  // asks for shared texts.
  static const Table& definition() {
    static const Table table{
        &WZTableEntity::makeRecord<WZKeyword>,
        {"Keywords_RidIndexes", VxModelId, false, 92},
        {
            {VxModelId, kIntegerPrimaryKey},
            {VxUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&WZKeyword::cacheUuid>},
            {"name", kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&WZKeyword::cacheName>, true},
            {"icon", kDataBlob, kLazyLoad},
            {"parentId", kIntegerAsNumber, kCreateIndex | kRidIndex, 0, WZRead::IntNumber,
             wzSetter<&WZKeyword::cacheParentId>},
            {"hasChildren", kBool, 0, 0, WZRead::Bool, wzSetter<&WZKeyword::cacheHasChildren>},
            {"shortcut", kVarchar, 0, 90, WZRead::String, wzSetter<&WZKeyword::cacheShortcut>},
        }};
    return table;
  }
};

class TableEntity : public ::testing::Test {
 protected:
  // The file has the shortcut column and the row-id-index table whatever minor version a test
  // opens it with. What a lower version hides is therefore hidden by the version number, not by
  // the file. The three rows spread NULLs over the text, number and boolean columns.
  void SetUp() override {
    ASSERT_TRUE(
        folder.exec("Library.tsdb",
                    "create table Keywords (modelId integer primary key, uuid varchar, name varchar, icon blob,"
                    " parentId integer, hasChildren integer, shortcut varchar);"
                    "create table Keywords_RidIndexes (modelId integer primary key, indexName varchar, value varchar,"
                    " ridIndex blob, unique (indexName, value));"
                    "insert into Keywords values (1, 'k1', 'Travel', x'00', NULL, 1, 't');"
                    "insert into Keywords values (2, 'k2', 'Travel', NULL, 1, NULL, NULL);"
                    "insert into Keywords values (3, NULL, NULL, NULL, NULL, 0, NULL);"));
  }
  // The minor version is handed to the database, so one file can be opened as several schema
  // versions.
  Ref<TestLibraryDatabase> open(int64_t minor) {
    auto db = platform::makeRef<TestLibraryDatabase>(
        folder.path(), minor,
        std::vector{librarytest::tableClass<KeywordTable>("Library.tsdb", "Keywords", WZKeyword::staticClass())});
    EXPECT_TRUE(db->openDatabaseWithOptions(kOpenReadOnly));
    return db;
  }
  LibraryFolder folder;
};

TEST_F(TableEntity, ColumnsAndTheRowIdIndexTableFollowTheMinorVersion) {
  struct Case {
    int64_t minor;
    const char* loaded;
    bool ridIndexes;
  };
  // 89 lies below both limits, 91 has the column from 90 but not yet the index table from 92, and
  // 92 is the first version with both.
  for (const Case& c : {Case{89, "modelId,uuid,name,parentId,hasChildren", false},
                        Case{91, "modelId,uuid,name,parentId,hasChildren,shortcut", false},
                        Case{92, "modelId,uuid,name,parentId,hasChildren,shortcut", true}}) {
    SCOPED_TRACE(c.minor);
    auto db = open(c.minor);
    auto keywords = db->entity<KeywordTable>("Keywords");
    EXPECT_EQ(keywords->declaredMinorVersion(), c.minor);
    EXPECT_EQ(keywords->autoLoadFieldList(), c.loaded);
    EXPECT_EQ(static_cast<bool>(keywords->ridIndexEntity()), c.ridIndexes);
    // parentId carries the row-id-index flag in each of these versions, but without the side table
    // there is no index to hand out.
    EXPECT_EQ(static_cast<bool>(keywords->ridIndexForFieldName("parentId")), c.ridIndexes);
    EXPECT_EQ(static_cast<bool>(keywords->fieldDefForField("shortcut")), c.minor >= 90);
    if (c.ridIndexes) {
      EXPECT_EQ(keywords->ridIndexEntity()->tableName(), "Keywords_RidIndexes");
    }
  }
}

TEST_F(TableEntity, RowsReachTheSettersInOrderWithNullsAsNothing) {
  // The two sides of the shortcut column's limit: the setters must get the right values whether or
  // not a further column follows them.
  for (int64_t minor : {89, 90}) {
    SCOPED_TRACE(minor);
    auto db = open(minor);
    auto keywords = db->entity<KeywordTable>("Keywords");
    auto one = refCast<WZKeyword>(keywords->modelForId(Value(1)));
    auto two = refCast<WZKeyword>(keywords->modelForId(Value(2)));
    auto three = refCast<WZKeyword>(keywords->modelForId(Value(3)));
    ASSERT_TRUE(one && two && three);
    EXPECT_TRUE(one->isPersisted());
    EXPECT_EQ(one->uuid(), Value("k1"));
    EXPECT_EQ(one->name(), Value("Travel"));
    EXPECT_TRUE(one->parentId().isNil());
    EXPECT_TRUE(one->hasChildren());
    // The column of a later minor version is neither selected nor read.
    EXPECT_EQ(one->shortcut(), minor >= 90 ? Value("t") : Value());
    // Row 2 stores parent 1 and a NULL hasChildren: the number arrives as a value, and the NULL
    // boolean reads as false.
    EXPECT_EQ(two->parentId(), Value(1));
    EXPECT_FALSE(two->hasChildren());
    EXPECT_TRUE(three->uuid().isNil());
    EXPECT_TRUE(three->name().isNil());
    // A shared text: one object for all records holding it.
    ASSERT_TRUE(one->name().textIf() && two->name().textIf());
    EXPECT_EQ(one->name().textIf(), two->name().textIf());
  }
}

TEST_F(TableEntity, AllKeywordsAreEveryRecordOfTheDatabase) {
  auto db = open(93);
  auto all = WZKeyword::allKeywordsFromDatabase(db.get());
  ASSERT_TRUE(all);
  // The third row counts as well, although its uuid and name are NULL.
  EXPECT_EQ(all->size(), 3u);
  // No default database: the class finds nothing.
  EXPECT_FALSE(WZKeyword::allKeywordsFromDatabase(nullptr));
}

}  // namespace
