// The note table and the note record; the version-face-content table.
#include <gtest/gtest.h>

#include "library/LibraryTestSupport.h"
#include "library/entities/WZNoteEntity.h"
#include "library/entities/WZVersionFaceContentEntity.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZFolder.h"
#include "library/model/WZMaster.h"
#include "library/model/WZNote.h"
#include "library/model/WZVersion.h"
#include "library/model/WZVersionFaceContent.h"

namespace {

using namespace JVMB_QUILLA;
using namespace QZN;
using libraryfixture::DbFile;
using librarytest::LibraryFolder;
using librarytest::TestLibraryDatabase;
using platform::Date;
using platform::Ref;
using platform::Value;

// Carries note rows and version-face-content rows between a library file and the records and table
// classes above it. A test calls write() to build the file, then open() to register both table
// classes on it, and where the stored result matters, count() to read the file over a separate
// connection. Before such a read of a writable database, the test saves and waits for outstanding
// writes. The NoteRecord tests at the end use no file: they work on bare records, or on the class
// with no database given.
class NoteTable : public ::testing::Test {
 protected:
  Ref<TestLibraryDatabase> open(bool readOnly) {
    auto db = platform::makeRef<TestLibraryDatabase>(
        folder.path(), 93,
        std::vector{librarytest::tableClass<WZNoteEntity>("Library.tsdb", WZNoteTableName, WZNote::staticClass()),
                    librarytest::tableClass<WZVersionFaceContentEntity>("Library.tsdb", WZVersionFaceContentTableName,
                                                                        WZVersionFaceContent::staticClass())});
    // ASSERT_TRUE returns no value, so it cannot stand in a function returning a Ref. A failed
    // open is recorded here and the caller still gets the database.
    EXPECT_TRUE(db->openDatabaseWithOptions(readOnly ? kOpenReadOnly : 0));
    return db;
  }
  // A library file holding `notes` and `faces` rows.
  void write(const std::vector<libraryfixture::Row>& notes, const std::vector<libraryfixture::Row>& faces = {}) {
    libraryfixture::Options options;
    options.files = {DbFile::Library};
    libraryfixture::LibraryBuilder builder(options);
    // addRow answers the row's model id, so zero counts as failure. A failed assertion leaves
    // write() but not the test that called it.
    for (const auto& row : notes) ASSERT_TRUE(builder.addRow(WZNoteTableName, row));
    for (const auto& row : faces) ASSERT_TRUE(builder.addRow(WZVersionFaceContentTableName, row));
    ASSERT_TRUE(folder.write(builder));
  }
  int64_t count(const std::string& sql) {
    auto connection = storetest::openConnection(folder.databaseFile("Library.tsdb"), true);
    auto rs = connection->query(sql);
    // -1 marks a failed query or one without a row, so that neither passes for a real count of 0.
    int64_t n = rs && rs->next() ? rs->longLongForColumnIndex(0) : -1;
    if (rs) rs->close();
    return n;
  }
  LibraryFolder folder;
};

TEST_F(NoteTable, RowsLoadWithNilsAndSharedKeys) {
  write({{{"modelId", 1},
          {"uuid", "n1"},
          {"attachedToClassType", 2},
          {"attachedToUuid", Value()},
          {"propertyKey", "Caption"},
          {"note", "one"},
          {"createDate", 0.0},
          {"data", Value()}},
         {{"modelId", 2},
          {"uuid", "n2"},
          {"attachedToClassType", 1},
          {"attachedToUuid", "m1"},
          {"propertyKey", "Caption"},
          {"createDate", 86400.5},
          {"data", Value::data("\x01\x02", 2)}}});
  auto db = open(true);
  auto notes = db->entity<WZNoteEntity>(WZNoteTableName);
  auto one = refCast<WZNote>(notes->modelForId(Value(1)));
  auto two = refCast<WZNote>(notes->modelForId(Value(2)));
  ASSERT_TRUE(one && two);
  EXPECT_TRUE(one->attachedToUuid().isNil());
  // Class type 2 gives the version class although this row has no owner uuid: the class follows
  // from the type alone.
  EXPECT_EQ(one->attachedToClass(), WZVersion::staticClass());
  EXPECT_EQ(one->note(), Value("one"));
  // The stored 0.0 reads back as no date, while 86400.5 below comes back with its fraction.
  EXPECT_FALSE(one->createDate());
  EXPECT_TRUE(one->data().isNil());
  EXPECT_EQ(two->attachedToUuid(), Value("m1"));
  EXPECT_EQ(two->createDate(), Date(86400.5));
  EXPECT_EQ(two->data(), Value::data("\x01\x02", 2));
  // Guards the next check, since two null pointers would compare equal too.
  ASSERT_TRUE(one->propertyKey().textIf());
  EXPECT_EQ(one->propertyKey().textIf(), two->propertyKey().textIf());  // one string object
}

TEST_F(NoteTable, ANewNoteIsWrittenOnAWritableFileOnly) {
  write({});
  {
    auto db = open(true);
    auto note = VxModel::createWithModelIdInDatabase<WZNote>(Value(), db.get());
    ASSERT_TRUE(note);
    // The record can be made and filled on a read-only database; it is persist() that must leave
    // it unpersisted and undated.
    note->cacheUuid("n");
    note->persist();
    EXPECT_FALSE(note->isPersisted());
    EXPECT_FALSE(note->createDate());
  }
  EXPECT_EQ(count("select count(*) from WZNote"), 0);

  // Taken before the note exists, as a lower bound for the date it gets.
  const Date before = Date::now();
  {
    auto db = open(false);
    auto note = VxModel::createWithModelIdInDatabase<WZNote>(Value(), db.get());
    ASSERT_TRUE(note);
    note->cacheUuid("n");
    note->cacheAttachedToClassType(3);
    note->cachePropertyKey("Caption");
    note->persist();
    EXPECT_TRUE(note->isPersisted());
    ASSERT_TRUE(note->createDate());
    EXPECT_GE(note->createDate()->timeIntervalSinceReferenceDate(), before.timeIntervalSinceReferenceDate());
    EXPECT_EQ(db->entity<WZNoteEntity>(WZNoteTableName)->cachedModelForId(note->modelId()), note);
    // count() reads over another connection, so the save must be requested and the pending writes
    // finished before it looks.
    db->saveDatabase();
    db->waitForOutstandingWrites();
  }
  // Fields that were not set must be stored as NULL: an empty string would fail "is null" and
  // bring the count to 0.
  EXPECT_EQ(count("select count(*) from WZNote where uuid='n' and attachedToClassType=3 and propertyKey='Caption'"
                  " and attachedToUuid is null and note is null and data is null and createDate > 0"),
            1);
}

TEST_F(NoteTable, FaceContentRowsLeaveTheirIdToTheEngineAndMakeNoRecords) {
  write({}, {{{"modelId", 4}, {"versionId", 10}, {"masterId", 20}, {"isNamed", 1}, {"faceKey", 7}, {"faceIndex", 0}}});
  {
    auto db = open(false);
    auto faces = db->entity<WZVersionFaceContentEntity>(WZVersionFaceContentTableName);
    ASSERT_EQ(db->entityForClass(WZVersionFaceContent::staticClass()), faces);
    EXPECT_EQ(faces->persistFields(),
              (std::vector<std::string>{"versionId", "masterId", "isNamed", "faceKey", "faceIndex"}));
    // The table has one row, yet no records come back; counting still works because it needs none.
    EXPECT_FALSE(faces->modelsWhere(""));
    EXPECT_EQ(faces->countOfModelsWhere("isNamed=1"), 1u);
    // The values follow the order of persistFields(): versionId 11, masterId 21, isNamed 1,
    // faceKey 8, faceIndex 1.
    faces->executeUpdate(faces->persistModelSql(), 11, 21, 1, 8, 1);
    db->saveDatabase();
    db->waitForOutstandingWrites();
  }
  // The insert gives no modelId, so SQLite takes the highest one plus one: 4 is stored, the new
  // row gets 5.
  EXPECT_EQ(count("select count(*) from WZVersionFaceContent where modelId=5 and versionId=11 and faceIndex=1"), 1);
}

TEST(NoteRecord, OwnerClassesAndInfoDictionary) {
  struct Case {
    int32_t type;
    const platform::Class* cls;
  };
  // 0 and 5 lie just outside the known types 1 to 4 and must give no class.
  for (const Case& c : {Case{0, nullptr}, Case{1, WZMaster::staticClass()}, Case{2, WZVersion::staticClass()},
                        Case{3, WZAlbum::staticClass()}, Case{4, WZFolder::staticClass()}, Case{5, nullptr}}) {
    auto note = platform::makeRef<WZNote>();
    note->cacheAttachedToClassType(c.type);
    EXPECT_EQ(note->attachedToClass(), c.cls) << c.type;
  }

  auto bare = platform::makeRef<WZNote>();
  EXPECT_EQ(bare->infoDictionary(), Value::dictionary());  // no nil, not even the uuid
  bare->cacheCreateDateAsInterval(0);
  EXPECT_FALSE(bare->infoDictionary()["createDate"]);

  auto full = platform::makeRef<WZNote>();
  full->cacheUuid("u");
  full->cacheAttachedToUuid("v");
  full->cachePropertyKey("Caption");
  full->cacheNote("text");
  full->cacheData(Value::data("x", 1));
  full->cacheCreateDate(Date(12));
  EXPECT_EQ(full->infoDictionary(), Value::dictionary({{"uuid", "u"},
                                                       {"attachedToUuid", "v"},
                                                       {"propertyKey", "Caption"},
                                                       {"note", "text"},
                                                       {"data", Value::data("x", 1)},
                                                       {"createDate", Date(12)}}));
  // The reverse of the zero rule above: no date reads as interval 0.0.
  full->cacheCreateDate(std::nullopt);
  EXPECT_EQ(full->createDateAsInterval(), 0.0);
}

// The answer is no set at all rather than an empty one. This holds as long as no other test in the
// process leaves a default database behind.
TEST(NoteRecord, TheClassFindsNoNotesWithoutADefaultDatabase) {
  EXPECT_FALSE(VxModel::modelsWhere(WZNote::staticClass(), "attachedToUuid=?", "any"));
}

}  // namespace
