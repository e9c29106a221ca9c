// Album content through the installed query layer: a stored filter read from an album row
// drives its stack picks and, without enabled criteria, empties a named smart album.
#include <gtest/gtest.h>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/model/WZAlbum.h"
#include "platform/PropertyList.h"
#include "query/QueryClasses.h"
#include "store/VxUuidModel.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

using libraryfixture::LibraryBuilder;
using platform::Ref;
using platform::Value;
using QZN::WZAlbum;

Value stored(std::initializer_list<std::pair<const Value, Value>> items) {
  Value d = Value::dictionary(items);
  d.mutableDictionary()[Value("queryType")] = Value(2);
  return Value::data(*platform::PropertyList::write(d, platform::PropertyList::Format::Binary));
}

TEST(AlbumContentQuery, StoredFiltersDriveStackPicksAndContent) {
  QZN::registerQueryClasses();
  librarytest::LibraryFolder dir;
  LibraryBuilder b;
  Value legacyNo = stored({{"queryIgnoreStackGroupings", false}});
  b.addRow("WZAlbum", {{"uuid", "gallery"}, {"albumSubclass", 2}, {"albumType", 3}, {"queryData", legacyNo}});
  b.addRow("WZAlbum", {{"uuid", "album"}, {"albumSubclass", 2}, {"albumType", 1}, {"queryData", legacyNo}});
  b.addRow("WZAlbum", {{"uuid", "named"},
                       {"albumSubclass", 2},
                       {"albumType", 1},
                       {"name", "x"},
                       {"queryData", stored({{"queryMatchAll", true}})}});
  b.addRow("WZVersion", {{"uuid", "v1"}});
  ASSERT_TRUE(dir.write(b));
  auto db = platform::makeRef<QZN::WZDatabase>(dir.path());
  ASSERT_TRUE(db->openDatabaseWithOptions(0x30));
  auto album = [&](const char* uuid) {
    return platform::refCast<WZAlbum>(
        JVMB_QUILLA::VxUuidModel::modelForUuidFromDatabase(WZAlbum::staticClass(), Value(uuid), db.get()));
  };
  ASSERT_TRUE(album("gallery") && album("album") && album("named"));
  // The legacy flag NO converts into stack picks for a web gallery only.
  EXPECT_TRUE(album("gallery")->userQuery());
  EXPECT_TRUE(album("gallery")->stackPicksOnly());
  EXPECT_FALSE(album("album")->stackPicksOnly());
  // A named smart album whose filter has no enabled criteria shows nothing.
  EXPECT_FALSE(album("named")->versionIdsViaSqlRestrictedToIds(nullptr));
  db->closeDatabase();
}

}  // namespace
