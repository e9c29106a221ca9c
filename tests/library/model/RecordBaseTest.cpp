// The record base: the shared values, the library database of a record, the prefetch hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZModel.h"
#include "platform/Log.h"
#include "sql/VxConstants.h"

namespace {

using namespace JVMB_QUILLA;
using namespace QZN;
using platform::Ref;
using platform::Value;

TEST(RecordBase, SharedValues) {
  // Runs before the comparisons, so they see the shared values as initialize() leaves them.
  WZModel::initialize();
  EXPECT_EQ(gWZTrue, gKTrue);
  EXPECT_EQ(gWZFalse, gKFalse);
  EXPECT_TRUE(g_null.isNull());
}

TEST(RecordBase, TheLibraryDatabaseOfARecord) {
  librarytest::LibraryFolder folder;
  libraryfixture::Options options;
  options.files = {libraryfixture::DbFile::Library};
  libraryfixture::LibraryBuilder builder(options);
  ASSERT_TRUE(folder.write(builder));
  auto library = platform::makeRef<librarytest::TestLibraryDatabase>(
      folder.path(), 93,
      std::vector{librarytest::tableClass<librarytest::StandInTable<WZAlbum>>("Library.tsdb", "WZAlbum",
                                                                              WZAlbum::staticClass())});
  ASSERT_TRUE(library->openDatabaseWithOptions(kOpenReadOnly));
  EXPECT_EQ(library->databaseDirectoryPath(), folder.path() + "/Database");

  // The record gets its database from the argument; no album with id 1 was written.
  auto inLibrary = VxModel::createWithModelIdInDatabase<WZAlbum>(Value(1), library.get());
  ASSERT_TRUE(inLibrary);
  EXPECT_EQ(inLibrary->rkDatabase(), library);
  // An unbound record is in the closed placeholder, which is a library database once any
  // library database was made (and a plain one before): never an open library.
  auto unbound = platform::makeRef<WZAlbum>();
  // Accepts a null reference too. Otherwise it must be the very placeholder object, and closed.
  auto isPlaceholder = [](const platform::Ref<QZN::WZDatabase>& db) {
    return !db || (db.get() == JVMB_QUILLA::VxDatabase::noDatabase().get() && !db->isOpen());
  };
  EXPECT_TRUE(isPlaceholder(unbound->rkDatabase()));

  // The unbound record comes first, so the search has to go past it to reach the library of the
  // second. With unbound records alone there is no library to find.
  VxModelArray models{unbound, inLibrary};
  EXPECT_EQ(WZModel::rkDatabaseForModels(models), library);
  EXPECT_TRUE(isPlaceholder(WZModel::rkDatabaseForModels(VxModelArray{unbound})));
}

TEST(RecordBase, PrefetchLogsOneLineAndDoesNothingElse) {
  std::vector<std::string> lines;
  // The sink writes into the local lines, so it is replaced again right after the call.
  platform::LogSink old = platform::setConsoleLogSink([&](std::string_view line) { lines.emplace_back(line); });
  auto album = platform::makeRef<WZAlbum>();
  VxModelArray albums{album};
  WZModel::prefetchRelationshipsForObjects(WZAlbum::staticClass(), Value::set({"versions"}), albums);
  platform::setConsoleLogSink(old);
  // Comparing the whole list shows that exactly one line was logged. It names WZAlbum, the class
  // passed in, although the call is made on WZModel.
  EXPECT_EQ(lines, std::vector<std::string>{"Warning +[WZAlbum prefetchRelationships:forObjects:] called, but it is "
                                            "not overridden"});
}

}  // namespace
