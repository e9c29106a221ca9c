// Persons: the name searches (literal LIKE characters, the memo of the face-key search), the
// attribute blob read once, and the holders of outside faces.
#include <gtest/gtest.h>

#include <set>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/model/WZDetectedFaceExternal.h"
#include "library/model/WZFaceExternal.h"
#include "library/model/WZFaceName.h"
#include "store/StoreTestSupport.h"
#include "store/VxRecentChange.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

using libraryfixture::LibraryBuilder;
using librarytest::idSet;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using QZN::WZDatabase;
using QZN::WZFaceName;

// The names are picked so that the searches can be told apart: "a_b" and "axb" differ in just the
// character that LIKE reads as a wildcard, and "Rover" appears in a fullName alone. Row ids are
// kept for searches that return models; the face keys 1 to 5 serve those that return keys.
struct Faces : librarytest::OpenedFixtureLibrary {
  int64_t rook = 0, rover = 0, arrow = 0, underscore = 0, other = 0;

  Faces() {
    LibraryBuilder b;
    rook = b.addRow("WZFaceName", {{"name", "rook"}, {"faceKey", 1}});
    rover = b.addRow("WZFaceName", {{"name", "Tern"}, {"fullName", "Rover Tern"}, {"faceKey", 2}});
    arrow = b.addRow("WZFaceName", {{"name", "Arrow"}, {"faceKey", 3}});
    underscore = b.addRow("WZFaceName", {{"name", "a_b"}, {"faceKey", 4}});
    other = b.addRow("WZFaceName", {{"name", "axb"}, {"faceKey", 5}});
    open(b);
  }
  JVMB_QUILLA::VxKDatabaseManager* faces() { return db->facesDatabaseManager().get(); }
};

// A missing result and an empty one both become the empty set, so a comparison through this helper
// cannot tell them apart.
std::set<int64_t> idsOf(const std::optional<JVMB_QUILLA::VxModelSet>& records) {
  std::set<int64_t> ids;
  if (records)
    for (const auto& r : *records) ids.insert(static_cast<int64_t>(r->modelId()));
  return ids;
}

TEST(WZFaceName, PartialStringMatchesTheStartOfNameOrFullName) {
  Faces lib;
  struct Case {
    const char* text;
    std::set<int64_t> found;
  };
  // "Ro" finds "rook" despite the case and "Rover Tern" through its full name. "a_b" must not find
  // "axb", and "a%" finds nothing although three names start with an a, because the percent sign
  // is searched for as text.
  const Case cases[] = {{"Ro", {lib.rook, lib.rover}}, {"a_b", {lib.underscore}}, {"a%", {}}, {"Arr", {lib.arrow}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(idsOf(WZFaceName::faceNamesMatchingPartialStringFromDatabase(c.text, lib.db.get())), c.found);
  }
}

TEST(WZFaceName, FaceKeySearchKeepsOneEntry) {
  Faces lib;
  storetest::StatementTrace trace(lib.faces());
  EXPECT_EQ(WZFaceName::faceKeysForLikePatternFromDatabase("%r%", lib.db.get()), idSet({1, 2, 3}));
  // The same pattern again is answered from the memo, so the statement count stays at 1.
  EXPECT_EQ(WZFaceName::faceKeysForLikePatternFromDatabase("%r%", lib.db.get()), idSet({1, 2, 3}));
  EXPECT_EQ(trace.statements().size(), 1u);
  // Unlike the partial search, this one takes a finished pattern, so the caller escapes the
  // underscore; key 5 of "axb" stays out.
  EXPECT_EQ(WZFaceName::faceKeysForLikePatternFromDatabase("a\\_b", lib.db.get()), idSet({4}));
  EXPECT_EQ(trace.statements().size(), 2u);
  EXPECT_EQ(lib.db->lastFaceNameLikePattern(), Value("a\\_b"));  // the new pattern replaced the memo
  // With room for one entry, going back to the earlier pattern costs a third statement.
  EXPECT_EQ(WZFaceName::faceKeysForLikePatternFromDatabase("%r%", lib.db.get()), idSet({1, 2, 3}));
  EXPECT_EQ(trace.statements().size(), 3u);
  // A new person clears the memo.
  WZFaceName::createInDatabase(lib.db.get());
  // Pattern and result have to go together: a pattern left behind would match the next search and
  // serve keys that lack the new person.
  EXPECT_TRUE(lib.db->lastFaceNameLikePattern().isNil());
  EXPECT_TRUE(lib.db->lastFaceNameLikeResult().isNil());
}

TEST(WZFaceName, MissingAttributesAreReadOnce) {
  Faces lib;
  auto rook = platform::refCast<WZFaceName>(
      JVMB_QUILLA::VxModel::modelForIdFromDatabase(WZFaceName::staticClass(), Value(lib.rook), lib.db.get()));
  ASSERT_TRUE(rook);
  // The trace starts after the model is loaded, so the load itself is not counted.
  storetest::StatementTrace trace(lib.faces());
  EXPECT_TRUE(rook->attrs().isNil());
  EXPECT_EQ(trace.statements().size(), 1u);
  // The stored value is nil, so nil cannot also mean "not read yet"; the model has to remember the
  // read itself or this call would run a second statement.
  EXPECT_TRUE(rook->attrs().isNil());
  EXPECT_EQ(trace.statements().size(), 1u);
}

TEST(WZFaceName, OutsideFacesHoldTheirFields) {
  auto change = makeRef<JVMB_QUILLA::VxRecentChange>(Value(7), std::nullopt);
  auto face = makeRef<QZN::WZFaceExternal>();
  EXPECT_FALSE(face->recentChange());
  face->setRecentChange(change);
  EXPECT_EQ(face->recentChange(), change);
  face->cacheReference(Value("ref"));
  EXPECT_EQ(face->reference(), Value("ref"));
  auto detected = makeRef<QZN::WZDetectedFaceExternal>();
  detected->cacheServiceData(Value::data(platform::Bytes{1, 2}));
  // The expected blob is built anew, so this compares bytes and not the identity of a buffer.
  EXPECT_EQ(detected->serviceData(), Value::data(platform::Bytes{1, 2}));
}

}  // namespace
