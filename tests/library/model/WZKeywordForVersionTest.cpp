// The keywords of versions: one version through the relationship cache (read once, then
// served as a copy), many versions in one statement, and the versions of one keyword.
#include <gtest/gtest.h>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/model/WZKeyword.h"
#include "library/model/WZKeywordForVersion.h"
#include "store/StoreTestSupport.h"
#include "store/VxRidList.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

using libraryfixture::LibraryBuilder;
using librarytest::idSet;
using platform::Ref;
using platform::Value;
using QZN::WZDatabase;
using QZN::WZKeywordForVersion;

// Versions 1 (keywords red, blue), 2 (blue) and 3 (none); the keyword green is on none.
struct Library : librarytest::OpenedFixtureLibrary {
  // The row ids are kept because the link rows, the queries and the expected sets all work with
  // ids and not with uuids.
  int64_t v1 = 0, v2 = 0, v3 = 0, red = 0, blue = 0, green = 0;

  Library() {
    LibraryBuilder b;
    red = b.addRow("WZKeyword", {{"uuid", b.makeUuid()}, {"name", "red"}});
    blue = b.addRow("WZKeyword", {{"uuid", b.makeUuid()}, {"name", "blue"}});
    green = b.addRow("WZKeyword", {{"uuid", b.makeUuid()}, {"name", "green"}});
    v1 = b.addRow("WZVersion", {{"name", "one"}});
    v2 = b.addRow("WZVersion", {{"name", "two"}});
    v3 = b.addRow("WZVersion", {{"name", "three"}});
    // Links store the ids of both sides, so versions and keywords have to be added first.
    b.addRow("WZKeywordForVersion", {{"versionId", v1}, {"keywordId", red}});
    b.addRow("WZKeywordForVersion", {{"versionId", v1}, {"keywordId", blue}});
    b.addRow("WZKeywordForVersion", {{"versionId", v2}, {"keywordId", blue}});
    open(b);
  }
};

TEST(WZKeywordForVersion, AVersionWithoutKeywordsIsReadOnceThenServedFromTheCache) {
  Library lib;
  storetest::StatementTrace trace(lib.library());
  // The first answer for a version without keywords is nil, while the cached one below is an empty
  // set. Both mean "none", so callers must accept either.
  EXPECT_TRUE(WZKeywordForVersion::keywordIdsForVersionIdFromDatabase(Value(lib.v3), lib.db.get()).isNil());
  EXPECT_EQ(trace.statements().size(), 1u);
  // Clearing the trace lets the final check cover the second read and the count together.
  trace.clear();
  Value again = WZKeywordForVersion::keywordIdsForVersionIdFromDatabase(Value(lib.v3), lib.db.get());
  ASSERT_TRUE(again.isSet());
  EXPECT_TRUE(again.setValue().empty());
  EXPECT_EQ(WZKeywordForVersion::countOfKeywordsForVersionIdFromDatabase(Value(lib.v3), lib.db.get()), 0u);
  EXPECT_TRUE(trace.statements().empty());
}

TEST(WZKeywordForVersion, TheCachedAnswerIsTheCallersCopy) {
  Library lib;
  // This first call fills the cache; the next one is answered from it, and that cached answer is
  // what the test is about.
  EXPECT_EQ(WZKeywordForVersion::keywordIdsForVersionIdFromDatabase(Value(lib.v1), lib.db.get()),
            idSet({lib.red, lib.blue}));
  Value copy = WZKeywordForVersion::keywordIdsForVersionIdFromDatabase(Value(lib.v1), lib.db.get());
  EXPECT_EQ(copy, idSet({lib.red, lib.blue}));
  // This is the cache's own set and not a copy, so the removal below changes what later calls see.
  auto cached = lib.db->keywordIdsForVersionId()->foreignKeysForKey(Value(lib.v1));
  ASSERT_TRUE(cached);
  cached->removeObject(Value(lib.red));  // the cache changes, the answer given out does not
  EXPECT_EQ(copy, idSet({lib.red, lib.blue}));
  // The count comes from the cache: it gives 1 after the removal, though the database still holds
  // two links for this version.
  EXPECT_EQ(WZKeywordForVersion::countOfKeywordsForVersionIdFromDatabase(Value(lib.v1), lib.db.get()), 1u);
  EXPECT_TRUE(WZKeywordForVersion::keywordIdsForVersionIdFromDatabase(Value(), lib.db.get()).isNil());
}

TEST(WZKeywordForVersion, ManyVersionsAndOneKeyword) {
  Library lib;
  // Version 1 is cached, 2 is not: the union holds both.
  WZKeywordForVersion::keywordIdsForVersionIdFromDatabase(Value(lib.v1), lib.db.get());
  // Blue belongs to both versions but appears once, since the result is a set over all of them.
  EXPECT_EQ(WZKeywordForVersion::keywordIdsForVersionIdsFromDatabase(idSet({lib.v1, lib.v2}), lib.db.get()),
            idSet({lib.red, lib.blue}));
  // A missing database gives nil even though the version was cached a moment ago.
  EXPECT_TRUE(WZKeywordForVersion::keywordIdsForVersionIdsFromDatabase(idSet({lib.v1}), nullptr).isNil());
  EXPECT_TRUE(WZKeywordForVersion::keywordIdsForVersionIdsFromDatabase(idSet({}), lib.db.get()).isNil());

  Value dict =
      WZKeywordForVersion::dictionaryOfKeywordIdsForVersionIdsFromDatabase(idSet({lib.v2, lib.v3}), lib.db.get());
  ASSERT_TRUE(dict.isDictionary());
  // Version 3 was asked for but has no keywords, so it gets no entry; callers must not expect a
  // key for each id they pass.
  EXPECT_EQ(dict.dictionaryValue().size(), 1u);
  EXPECT_EQ(dict.dictionaryValue().at(Value(lib.v2)), idSet({lib.blue}));

  Value records = WZKeywordForVersion::keywordsForVersionIdsFromDatabase(idSet({lib.v1, lib.v3}), lib.db.get());
  ASSERT_TRUE(records.isDictionary());
  ASSERT_EQ(records.dictionaryValue().size(), 1u);
  // Here the values are sets of keyword records instead of ids: red and blue for version 1.
  EXPECT_EQ(records.dictionaryValue().at(Value(lib.v1)).setValue().size(), 2u);
  // When none of the versions has a keyword the result is nil and not an empty dictionary.
  EXPECT_TRUE(WZKeywordForVersion::keywordsForVersionIdsFromDatabase(idSet({lib.v3}), lib.db.get()).isNil());

  Ref<JVMB_QUILLA::VxRidList> versions =
      WZKeywordForVersion::versionIdsForKeywordIdFromDatabase(Value(lib.blue), lib.db.get());
  ASSERT_TRUE(versions);
  EXPECT_EQ(versions->count(), 2u);
  Ref<JVMB_QUILLA::VxRidList> none =
      WZKeywordForVersion::versionIdsForKeywordIdFromDatabase(Value(lib.green), lib.db.get());
  // Null and an empty list are both accepted for a keyword without versions, so callers need to
  // handle the two alike.
  EXPECT_TRUE(!none || none->count() == 0);
  // The count, in contrast, has to be a plain zero.
  EXPECT_EQ(
      WZKeywordForVersion::countOfVersionsForKeywordIdFromDatabase(Value(lib.green), lib.db.get()).longLongValue(), 0);
  EXPECT_EQ(WZKeywordForVersion::countOfVersionsForKeywordIdFromDatabase(Value(lib.blue), lib.db.get()).longLongValue(),
            2);
  EXPECT_FALSE(WZKeywordForVersion::versionsForKeyword(nullptr));
}

}  // namespace
