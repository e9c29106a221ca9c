#pragma once
// The properties file in tests: a library folder whose "Properties.tsdb" the fixture builder
// writes, opened read-only or writable with the file's table classes registered as the
// library database registers them, and reads of the written file from a connection of its
// own.
//
//   class MyTest : public propertiestest::PropertiesFile {};
//   TEST_F(MyTest, X) { int64_t id = builder.internString("a"); write(); auto db = open(true); }

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/entities/WZCharIndexEntity.h"
#include "library/entities/WZExifNumberPropertyEntity.h"
#include "library/entities/WZExifStringPropertyEntity.h"
#include "library/entities/WZIptcPropertyEntity.h"
#include "library/entities/WZOtherPropertyEntity.h"
#include "library/entities/WZPlaceEntity.h"
#include "library/entities/WZPlaceNameEntity.h"
#include "library/entities/WZStatisticEntity.h"
#include "library/entities/WZUniqueStringEntity.h"
#include "library/model/WZCharIndex.h"
#include "library/model/WZPlace.h"
#include "library/model/WZPlaceName.h"
#include "sql/VxKResultSet.h"

namespace propertiestest {

using librarytest::tableClass;
using librarytest::TestLibraryDatabase;
using platform::Ref;
using platform::Value;

inline constexpr const char* kFile = "Properties.tsdb";

// The table classes of the properties file, keyed as the library database keys them: the
// property tables and the unique strings by their own class, the character index by its
// record class, places and place names by theirs.
inline std::vector<librarytest::TableClass> propertiesFileTables() {
  using namespace QZN;
  return {
      tableClass<WZExifNumberPropertyEntity>(kFile, WZExifNumberPropertyTableName,
                                             WZExifNumberPropertyEntity::staticClass()),
      tableClass<WZExifStringPropertyEntity>(kFile, WZExifStringPropertyTableName,
                                             WZExifStringPropertyEntity::staticClass()),
      tableClass<WZIptcPropertyEntity>(kFile, WZIptcPropertyTableName, WZIptcPropertyEntity::staticClass()),
      tableClass<WZOtherPropertyEntity>(kFile, WZOtherPropertyTableName, WZOtherPropertyEntity::staticClass()),
      tableClass<WZStatisticEntity>(kFile, WZStatisticTableName, WZStatisticEntity::staticClass()),
      tableClass<WZUniqueStringEntity>(kFile, WZUniqueStringTableName, WZUniqueStringEntity::staticClass()),
      tableClass<WZCharIndexEntity>(kFile, WZCharacterIndexTableName, WZCharIndex::staticClass()),
      tableClass<WZPlaceEntity>(kFile, WZPlaceTableName, WZPlace::staticClass()),
      tableClass<WZPlaceNameEntity>(kFile, WZPlaceNameTableName, WZPlaceName::staticClass()),
  };
}

inline libraryfixture::Options propertiesOnly() {
  libraryfixture::Options options;
  options.files = {libraryfixture::DbFile::Properties};
  return options;
}

class PropertiesFile : public ::testing::Test {
 protected:
  // Writes the builder's rows into the folder.
  void write() { ASSERT_TRUE(folder.write(builder)); }
  Ref<TestLibraryDatabase> open(bool readOnly, const librarytest::LibraryFolder* in = nullptr) {
    auto db = platform::makeRef<TestLibraryDatabase>((in ? in : &folder)->path(), 93, propertiesFileTables());
    EXPECT_TRUE(db->openDatabaseWithOptions(readOnly ? JVMB_QUILLA::kOpenReadOnly : 0));
    return db;
  }
  static Ref<QZN::WZUniqueStringEntity> strings(TestLibraryDatabase& db) {
    return db.entity<QZN::WZUniqueStringEntity>(QZN::WZUniqueStringTableName);
  }
  static Ref<QZN::WZCharIndexEntity> charIndexes(TestLibraryDatabase& db) {
    return db.entity<QZN::WZCharIndexEntity>(QZN::WZCharacterIndexTableName);
  }
  static Ref<QZN::WZPlaceEntity> places(TestLibraryDatabase& db) {
    return db.entity<QZN::WZPlaceEntity>(QZN::WZPlaceTableName);
  }
  // The integer first column of every row of `sql` on the written file (read after the
  // databases of the test closed).
  std::vector<int64_t> integers(const std::string& sql, const librarytest::LibraryFolder* in = nullptr) const {
    std::vector<int64_t> values;
    auto connection = storetest::openConnection((in ? in : &folder)->databaseFile(kFile), true);
    auto rs = connection ? connection->query(sql) : nullptr;
    while (rs && rs->next()) values.push_back(rs->longLongForColumnIndex(0));
    if (rs) rs->close();
    return values;
  }
  // The stored blob of a character-index row.
  std::optional<platform::Bytes> stringIdsBlob(int64_t modelId) const {
    auto connection = storetest::openConnection(folder.databaseFile(kFile), true);
    auto rs = connection->query("select stringIds from WZCharacterIndex where modelId=?", modelId);
    std::optional<platform::Bytes> blob;
    if (rs && rs->next()) blob = rs->dataForColumnIndex(0);
    if (rs) rs->close();
    return blob;
  }

  librarytest::LibraryFolder folder;
  libraryfixture::LibraryBuilder builder{propertiesOnly()};
};

}  // namespace propertiestest
