// The detected-face record: its crop rectangle, its raw-and-JPEG test, its person and its
// description.
#include <gtest/gtest.h>

#include <string>

#include "library/LibraryTestSupport.h"
#include "library/entities/WZDetectedFaceEntity.h"
#include "library/entities/WZFaceNameEntity.h"
#include "library/model/WZDetectedFace.h"
#include "library/model/WZFaceName.h"

namespace {

using namespace JVMB_QUILLA;
using namespace QZN;
using libraryfixture::DbFile;
using librarytest::LibraryFolder;
using librarytest::TestLibraryDatabase;
using platform::Ref;
using platform::Value;

// Corner positions as fractions, in the order top left, top right, bottom left, bottom right. The
// underscore in try_ is there because try is a keyword.
struct Corners {
  double tlx, tly, trx, try_, blx, bly, brx, bry;
};

// Fills a new record directly through its cache setters, so the rectangle can be tested without a
// database.
Ref<WZDetectedFace> faceWithCorners(const Corners& c) {
  auto face = platform::makeRef<WZDetectedFace>();
  face->cacheTopLeftX(c.tlx);
  face->cacheTopLeftY(c.tly);
  face->cacheTopRightX(c.trx);
  face->cacheTopRightY(c.try_);
  face->cacheBottomLeftX(c.blx);
  face->cacheBottomLeftY(c.bly);
  face->cacheBottomRightX(c.brx);
  face->cacheBottomRightY(c.bry);
  return face;
}

// The rectangle runs from the smallest to the largest x and y of the corners. For the tilted face
// x spans 0.15 to 0.5 and y 0.25 to 0.65, giving 0.35 by 0.4. In the second case the last corner
// holds both the largest x and the smallest y, so skipping it would show.
TEST(DetectedFace, TheCropRectangleBoundsTheFourCorners) {
  struct Case {
    const char* name;
    Corners corners;
    platform::Rect expected;
  };
  const std::vector<Case> cases = {
      {"a tilted face", {0.2, 0.3, 0.5, 0.25, 0.15, 0.6, 0.45, 0.65}, {{0.15, 0.25}, {0.35, 0.4}}},
      {"extremes at the last corner", {0.5, 0.5, 0.4, 0.4, 0.3, 0.3, 0.9, 0.1}, {{0.3, 0.1}, {0.6, 0.4}}},
      {"all corners in one point", {0.4, 0.7, 0.4, 0.7, 0.4, 0.7, 0.4, 0.7}, {{0.4, 0.7}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto face = faceWithCorners(c.corners);
    face->cacheWidth(0.9);  // the row's own size plays no part
    face->cacheHeight(0.9);
    platform::Rect r = face->detectedFaceUnitCropRect();
    // The sizes come from subtraction, so they are compared with a few units of rounding allowed.
    EXPECT_DOUBLE_EQ(r.origin.x, c.expected.origin.x);
    EXPECT_DOUBLE_EQ(r.origin.y, c.expected.origin.y);
    EXPECT_DOUBLE_EQ(r.size.width, c.expected.size.width);
    EXPECT_DOUBLE_EQ(r.size.height, c.expected.size.height);
  }
}

// Setting the alternate master's uuid is enough to turn the raw-and-JPEG answer to true.
TEST(DetectedFace, RawPlusJpegAndNoNewFaceKey) {
  auto face = platform::makeRef<WZDetectedFace>();
  EXPECT_FALSE(face->isRawPlusJpeg());
  face->cacheAltMasterUuid("JPEG");
  EXPECT_TRUE(face->isRawPlusJpeg());
  EXPECT_TRUE(face->newFaceKey().isNil());
}

// Absent keys are printed as 0, and the confidence is rounded to two decimals, 0.876 becoming
// 0.88.
TEST(DetectedFace, TheDescriptionEndsWithTheKeysAndTheRoundedConfidence) {
  struct Case {
    const char* name;
    Value faceKey, correlatedFaceKey;
    double confidence;
    const char* tail;
  };
  const std::vector<Case> cases = {
      {"both keys", Value(7), Value(9), 0.876, " faceKey = 7, correlatedFaceKey = 9, confidence = 0.88"},
      {"no keys", Value(), Value(), 0.5, " faceKey = 0, correlatedFaceKey = 0, confidence = 0.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto face = platform::makeRef<WZDetectedFace>();
    face->cacheFaceKey(c.faceKey);
    face->cacheCorrelatedFaceKey(c.correlatedFaceKey);
    face->cacheConfidence(c.confidence);
    const std::string text = face->description();
    const std::string tail = c.tail;
    // If the text were shorter than the tail, the unsigned subtraction below would wrap around and
    // substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_EQ(text.rfind("<WZDetectedFace: ", 0), 0u) << text;  // the record's own description first
  }
}

// The person is found by faceKey and not by row id: face 1 and person 3 share only the key 7. No
// id is used twice across the two tables, so a lookup by the wrong column would not find Ann by
// chance.
TEST(DetectedFace, TheFaceNameIsThePersonOfTheFaceKey) {
  LibraryFolder folder;
  libraryfixture::Options options;
  options.files = {DbFile::Faces};
  libraryfixture::LibraryBuilder builder(options);
  ASSERT_TRUE(builder.addRow(WZFaceNameTableName, {{"modelId", 3}, {"faceKey", 7}, {"name", "Ann"}}));
  ASSERT_TRUE(builder.addRow(WZDetectedFaceTableName, {{"modelId", 1}, {"faceKey", 7}}));
  ASSERT_TRUE(builder.addRow(WZDetectedFaceTableName, {{"modelId", 2}, {"faceKey", 8}}));
  ASSERT_TRUE(builder.addRow(WZDetectedFaceTableName, {{"modelId", 4}}));
  ASSERT_TRUE(folder.write(builder));
  // Both tables are registered, since the lookup starts at a face row and ends at a name row.
  auto db = platform::makeRef<TestLibraryDatabase>(
      folder.path(), 93,
      std::vector{
          librarytest::tableClass<WZDetectedFaceEntity>("Faces.db", WZDetectedFaceTableName,
                                                        WZDetectedFace::staticClass()),
          librarytest::tableClass<WZFaceNameEntity>("Faces.db", WZFaceNameTableName, WZFaceName::staticClass())});
  ASSERT_TRUE(db->openDatabaseWithOptions(kOpenReadOnly));
  auto faces = db->entity<WZDetectedFaceEntity>(WZDetectedFaceTableName);
  // Fetches a face by its modelId. The callers dereference the result at once, so use only ids
  // added above.
  auto face = [&](int64_t id) { return refCast<WZDetectedFace>(faces->modelForId(Value(id))); };

  Ref<WZFaceName> person = face(1)->faceName();
  ASSERT_TRUE(person);
  EXPECT_EQ(person->modelId(), 3u);
  EXPECT_EQ(person->name(), Value("Ann"));
  EXPECT_FALSE(face(2)->faceName());  // a key no person has
  EXPECT_FALSE(face(4)->faceName());  // no key
  // A face of no database finds nobody.
  auto loose = platform::makeRef<WZDetectedFace>();
  // The same key that found Ann above, so the missing database is what makes the difference.
  loose->cacheFaceKey(Value(7));
  EXPECT_FALSE(loose->faceName());
}

}  // namespace
