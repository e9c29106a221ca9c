// The version's properties on fixture libraries: single and batch loads of the property
// caches, keyword names, derived values, basic properties and their refresh, the value access
// by key path, the sort descriptors and the display texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/model/WZPropertyMgr.h"
#include "library/model/WZVersion.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/ValueTransformer.h"
#include "store/StoreTestSupport.h"
#include "store/VxEntity.h"
#include "store/VxRidList.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelArray;
using libraryfixture::LibraryBuilder;
using libraryfixture::Options;
using libraryfixture::Row;
using librarytest::LibraryFolder;
using platform::Date;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using namespace QZN;

// Collects rows in a builder, opens them as a library and hands out versions by id. The order is
// fixed: add the rows, call open, then call version, which needs the database that open stores.
// The destructor body closes the database while the folder member still exists, since members are
// destroyed only after that body has run.
class PropertyLibrary {
 public:
  PropertyLibrary() = default;
  LibraryBuilder& builder() { return builder_; }
  Ref<WZDatabase> open() {
    // The reference is kept here as well as returned, so a test may ignore the result and the
    // destructor can still close the database.
    db_ = librarytest::openFixtureLibrary(folder_, builder_);
    return db_;
  }
  Ref<WZVersion> version(int64_t id) const {
    return platform::refCast<WZVersion>(
        VxModel::modelForIdFromDatabase(WZVersion::staticClass(), Value(id), db_.get()));
  }
  int64_t addVersion(Row row) {
    int64_t id = builder_.addRow("WZVersion", row);
    // A row id of 0 means that the insert failed; the builder's error text then goes into the
    // report.
    EXPECT_TRUE(id) << builder_.error();
    return id;
  }
  // Takes the id of a text instead of the text itself, so that a test can store NULL or an id that
  // no unique string has. addText is the ordinary way and interns the text first.
  void addString(const char* table, int64_t version, const char* key, const Value& stringId) {
    EXPECT_TRUE(builder_.addRow(table, {{"versionId", version}, {"propertyKey", key}, {"stringId", stringId}}))
        << builder_.error();
  }
  void addText(const char* table, int64_t version, const char* key, const std::string& text) {
    addString(table, version, key, Value(builder_.internString(text)));
  }
  void addNumber(const char* table, int64_t version, const char* key, const Value& number) {
    EXPECT_TRUE(builder_.addRow(table, {{"versionId", version}, {"propertyKey", key}, {"numberProperty", number}}))
        << builder_.error();
  }
  // Rows of several property types share this table. The type number decides which cache of the
  // version a row is read into, and the text and the number are passed separately so that either
  // can be NULL.
  void addOther(int64_t version, int type, const char* key, const Value& stringId, const Value& number) {
    EXPECT_TRUE(builder_.addRow("WZOtherProperty", {{"versionId", version},
                                                    {"propertyKey", key},
                                                    {"propertyType", type},
                                                    {"stringId", stringId},
                                                    {"numberProperty", number}}))
        << builder_.error();
  }
  ~PropertyLibrary() {
    if (db_) db_->closeDatabase();
  }

 private:
  LibraryFolder folder_;
  LibraryBuilder builder_;
  Ref<WZDatabase> db_;
};

// Gives nil both for a missing cache and for a missing entry, so a test that must tell the two
// apart has to look at the cache itself.
Value entry(const Ref<WZVersion::PropertyCache>& cache, const char* key) {
  return cache ? cache->objectForKey(Value(key)) : Value();
}

// ----- single loads -----------------------------------------------------------------------

TEST(WZVersionProperties, SingleLoadsReadEachTableIntoItsCache) {
  PropertyLibrary lib;
  const Date kImageDate(400000000);
  int64_t v = lib.addVersion({{"name", "a"}, {"imageDate", Value(kImageDate)}});
  int64_t w = lib.addVersion({{"name", "b"}});
  lib.addText("WZExifStringProperty", v, "Make", "Canon");
  lib.addString("WZExifStringProperty", v, "Lens", Value::null());     // no string id
  lib.addString("WZExifStringProperty", v, "Software", Value(99999));  // unknown string id
  lib.addNumber("WZExifNumberProperty", v, "FNumber", Value(2.8));
  lib.addNumber("WZExifNumberProperty", v, "ISOSpeedRating", Value(200));
  // This row competes with the version's own imageDate column: the cache must show 400000000 and
  // not 12345.
  lib.addNumber("WZExifNumberProperty", v, "ImageDate", Value(12345));
  lib.addNumber("WZExifNumberProperty", v, "Altitude", Value::null());
  lib.addText("WZIptcProperty", v, "Caption", "On the beach");
  int64_t customText = lib.builder().internString("mine");
  // Both versions get the same four rows, so the later difference in "OtherExif" can come only
  // from whether the EXIF cache existed when the rows were read.
  for (int64_t each : {v, w}) {
    lib.addOther(each, 7, "Custom", Value(customText), Value::null());
    lib.addOther(each, 8, "Exposure", Value::null(), Value(0.5));
    lib.addOther(each, 5, "Never", Value(customText), Value::null());
    lib.addOther(each, 3, "OtherExif", Value::null(), Value(7));
  }
  lib.addNumber("WZStatistic", v, "Views", Value(3));
  lib.open();
  Ref<WZVersion> a = lib.version(v);
  ASSERT_TRUE(a);
  // The other rows first: no EXIF cache yet, so the type-3 row is dropped.
  Ref<WZVersion::PropertyCache> custom = a->customInfo();
  // The initializers run from top to bottom when the array is built, after customInfo has already
  // read the other rows. The first EXIF entry then loads the EXIF cache, and "OtherExif" stays
  // absent because the dropped row is not read a second time.
  struct Case {
    const char* what;
    Value got, expected;
  } cases[] = {
      {"text through the unique strings", entry(a->exifProperties(), "Make"), Value("Canon")},
      {"NULL string id", entry(a->exifProperties(), "Lens"), Value()},
      {"unknown string id", entry(a->exifProperties(), "Software"), Value()},
      {"real", entry(a->exifProperties(), "FNumber"), Value(2.8)},
      {"integer", entry(a->exifProperties(), "ISOSpeedRating"), Value(200)},
      {"image date from the version", entry(a->exifProperties(), "ImageDate"), Value(kImageDate)},
      {"NULL number", entry(a->exifProperties(), "Altitude"), Value()},
      {"type 3 before the EXIF cache", entry(a->exifProperties(), "OtherExif"), Value()},
      {"IPTC", entry(a->iptcProperties(), "Caption"), Value("On the beach")},
      {"type 7", entry(custom, "Custom"), Value("mine")},
      {"type 8", entry(a->adjustmentProperties(), "Exposure"), Value(0.5)},
      {"type 5 never read", entry(custom, "Never"), Value()},
      {"statistics", entry(a->statistics(), "Views"), Value(3)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // With the EXIF cache made first, the type-3 other row lands in it.
  Ref<WZVersion> b = lib.version(w);
  ASSERT_TRUE(b);
  b->createExifPropertyCache();
  // One fetch distributes the rows over several caches: the type-3 row goes to the EXIF cache made
  // above and the type-7 row to the custom one.
  b->fetchOtherProperties();
  EXPECT_EQ(entry(b->propertyValueCacheForPropertyType(3), "OtherExif"), Value(7));
  EXPECT_EQ(entry(b->propertyValueCacheForPropertyType(7), "Custom"), Value("mine"));
}

TEST(WZVersionProperties, NoRowsGiveAnEmptyLoadedCacheAndNoSecondQuery) {
  PropertyLibrary lib;
  int64_t v = lib.addVersion({{"name", "a"}});
  Ref<WZDatabase> db = lib.open();
  Ref<WZVersion> a = lib.version(v);
  ASSERT_TRUE(a);
  // The trace starts after the version has been loaded, so the statements it records come from the
  // property load.
  storetest::StatementTrace trace(db->propertyDatabaseManager().get());
  Ref<WZVersion::PropertyCache> iptc = a->iptcProperties();
  // The cache must be non-null though empty, because that is how "loaded, nothing found" differs
  // from "not loaded yet".
  ASSERT_TRUE(iptc);
  EXPECT_EQ(iptc->count(), 0u);
  // Shows that the trace does catch the first query; without this, the empty trace below could
  // also mean that nothing is recorded.
  EXPECT_FALSE(trace.statements().empty());
  trace.clear();
  EXPECT_EQ(a->iptcProperties(), iptc);
  EXPECT_TRUE(trace.statements().empty());
}

// ----- batch loads ------------------------------------------------------------------------

TEST(WZVersionProperties, ABatchReadsEachTableOnceAndReachesVersionsOutOfTheCache) {
  PropertyLibrary lib;
  int64_t ids[3];
  // Only the third version is marked as an original, which the statistics load treats differently.
  for (int i = 0; i < 3; ++i) ids[i] = lib.addVersion({{"name", "v"}, {"isOriginal", i == 2}});
  for (int64_t id : ids) {
    lib.addText("WZIptcProperty", id, "Caption", "c" + std::to_string(id));
    // The original gets a statistics row too, so its missing cache below is due to being skipped
    // and not to a lack of data. The values carry the version id, which would expose a row
    // credited to the wrong version.
    lib.addNumber("WZStatistic", id, "Views", Value(id));
    lib.addNumber("WZExifNumberProperty", id, "FNumber", Value(id));
  }
  Ref<WZDatabase> db = lib.open();
  VxModelArray versions;
  for (int64_t id : ids) versions.push_back(lib.version(id));
  // The first version leaves the model cache; the batch still fills it.
  db->versionEntity()->uncacheModel(versions[0].get());
  // Confirms that the model cache no longer finds the first version, while the array still holds
  // it. A batch that looked its versions up through that cache alone would leave this one empty.
  ASSERT_FALSE(db->versionEntity()->cachedModelForId(ids[0]));
  storetest::StatementTrace trace(db->propertyDatabaseManager().get());
  WZVersion::prefetchAllSearchablePropertiesForVersions(versions);
  std::vector<std::string> statements = trace.statements();
  // Counts the statements that begin with "select propertyKey" and read the given table. The space
  // after the table name keeps out a longer name with the same beginning.
  auto selectsOf = [&](const std::string& table) {
    int n = 0;
    for (const std::string& s : statements)
      if (s.find("from " + table + " ") != std::string::npos && s.rfind("select propertyKey", 0) == 0) ++n;
    return n;
  };
  // One select serves the three versions; loading them one at a time would show 3 here.
  EXPECT_EQ(selectsOf("WZIptcProperty"), 1);
  EXPECT_EQ(selectsOf("WZExifNumberProperty"), 1);
  EXPECT_EQ(selectsOf("WZStatistic"), 1);
  for (int i = 0; i < 3; ++i) {
    auto& v = static_cast<WZVersion&>(*versions[i]);
    EXPECT_EQ(entry(v.propertyValueCacheForPropertyType(4), "Caption"), Value("c" + std::to_string(ids[i]))) << i;
    EXPECT_EQ(entry(v.propertyValueCacheForPropertyType(3), "FNumber"), Value(ids[i])) << i;
  }
  auto& original = static_cast<WZVersion&>(*versions[2]);
  // The batch leaves an original without a statistics cache, and asking for the statistics
  // afterwards gives null, not an empty cache.
  EXPECT_FALSE(original.hasLoadedStatisticCache());
  EXPECT_FALSE(original.statistics());
  trace.clear();
  WZVersion::prefetchStatisticPropertiesForVersions(VxModelArray{versions[2]});  // only the original: no query
  EXPECT_TRUE(trace.statements().empty());
}

// ----- keywords ---------------------------------------------------------------------------

TEST(WZVersionProperties, KeywordNames) {
  PropertyLibrary lib;
  LibraryBuilder& b = lib.builder();
  // 63 ASCII letters, then a character beyond the basic plane across units 64 and 65.
  std::string longName = std::string(63, 'k') + "\xF0\x9F\x93\xB7" + "z";
  int64_t withKeywords = lib.addVersion({{"name", "a"}});
  int64_t without = lib.addVersion({{"name", "b"}});
  int64_t batch = lib.addVersion({{"name", "c"}});
  for (const std::string& name : {std::string("item 10"), std::string("Item 2"), std::string("Item 2"), longName}) {
    // The two "Item 2" entries become separate keyword rows, both linked to the version, so the
    // names have to be made unique when they are read.
    int64_t k = b.addRow("WZKeyword", {{"name", name}});
    b.addRow("WZKeywordForVersion", {{"versionId", withKeywords}, {"keywordId", k}});
  }
  int64_t k = b.addRow("WZKeyword", {{"name", "sea"}});
  b.addRow("WZKeywordForVersion", {{"versionId", batch}, {"keywordId", k}});
  lib.addText("WZIptcProperty", batch, "Keywords", "stored");
  // This version has a stored "Keywords" text as well as linked keywords, so the single load below
  // has something to replace.
  lib.addText("WZIptcProperty", withKeywords, "Keywords", "stored");
  lib.open();
  Ref<WZVersion> v = lib.version(withKeywords);
  ASSERT_TRUE(v);
  Value names = v->keywordNamesWithTruncationIncludeParents(true, false);
  ASSERT_TRUE(names.isArray());
  // Four linked keywords give three names, since the duplicate is dropped. "Item 2" precedes "item
  // 10" because the digits count as numbers: compared character by character without case, the 1
  // would come before the 2.
  ASSERT_EQ(names.count(), 3u);
  EXPECT_EQ(names.at(0), Value("Item 2"));
  EXPECT_EQ(names.at(1), Value("item 10"));
  // The long name has 63 + 2 + 1 = 66 UTF-16 units. A cut after 64 would keep one half of the
  // pair, so the whole character goes and 63 letters remain.
  EXPECT_EQ(names.at(2), Value(std::string(63, 'k')));  // the pair is not split
  EXPECT_EQ(v->keywordNames().at(2), Value(longName));  // untruncated
  EXPECT_TRUE(v->hasKeywords());
  EXPECT_EQ(v->keywordNamesAsString(), Value("Item 2, item 10, " + longName));
  // The single IPTC load sets "Keywords" from the keywords; a batch load keeps the stored one.
  EXPECT_EQ(entry(v->iptcProperties(), "Keywords"), Value("Item 2, item 10, " + longName));
  Ref<WZVersion> c = lib.version(batch);
  // The batch has to run before iptcProperties is asked, because a single load would put "sea" in
  // place of the stored text.
  WZVersion::prefetchIptcPropertiesForVersions(VxModelArray{c});
  EXPECT_EQ(entry(c->iptcProperties(), "Keywords"), Value("stored"));
  Ref<WZVersion> none = lib.version(without);
  // Without keywords the results are nil, not an empty list or an empty text.
  EXPECT_EQ(none->keywordNames(), Value());
  EXPECT_FALSE(none->hasKeywords());
  EXPECT_EQ(none->keywordNamesAsString(), Value());
}

// ----- derived values and basic properties -------------------------------------------------

TEST(WZVersionProperties, WhiteBalance) {
  // The sources are tried in order. A WhiteBalance of 0 wins even when a light source is stored;
  // with a WhiteBalance of 1 the light source is returned as it is; with neither, the index is
  // mapped, so 2 gives 10 and 6 gives 1006. An index outside the mapping, such as 22 or -1, gives
  // nil.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, Value>> exif;
    Value expected;
  } cases[] = {
      {"white balance 0", {{"WhiteBalance", 0}, {"LightSource", 4}}, Value(0)},
      {"light source", {{"WhiteBalance", 1}, {"LightSource", 4}}, Value(4)},
      {"index 2", {{"WhiteBalanceIndex", 2}}, Value(10)},
      {"index 6", {{"WhiteBalanceIndex", 6}}, Value(1006)},
      {"index 22", {{"WhiteBalanceIndex", 22}}, Value()},
      {"index -1", {{"WhiteBalanceIndex", -1}}, Value()},
      {"nothing stored", {}, Value()},
  };
  for (const Case& c : cases) {
    auto v = makeRef<WZVersion>();
    // The version has no database behind it, so the EXIF cache is created by hand and filled
    // directly before the value is derived. Note that setObjectForKey takes the value first and
    // the key second.
    v->createExifPropertyCache();
    for (const auto& [key, value] : c.exif) v->propertyValueCacheForPropertyType(3)->setObjectForKey(value, Value(key));
    EXPECT_EQ(v->whiteBalance(), c.expected) << c.what;
  }
}

TEST(WZVersionProperties, BasicPropertiesAndTheirRefresh) {
  PropertyLibrary lib;
  LibraryBuilder& b = lib.builder();
  b.addRow("WZMaster", {{"uuid", "S"}, {"type", "AUDT"}});
  b.addRow("WZMaster", {{"uuid", "I"}, {"type", "IMGT"}});
  // The audio version has a width and a height on purpose: its missing size entries must follow
  // from the type of its master, not from absent numbers.
  int64_t audio = lib.addVersion({{"masterUuid", "S"}, {"name", "song"}, {"masterWidth", 10}, {"masterHeight", 10}});
  int64_t unsized = lib.addVersion({{"masterUuid", "I"}, {"name", "pic"}, {"isFlagged", true}, {"mainRating", 4}});
  lib.open();
  Ref<WZVersion::PropertyCache> song = lib.version(audio)->basicProperties();
  EXPECT_EQ(entry(song, "VersionName"), Value("song"));
  for (const char* key : {"Orientation", "ProcessedPixelSize", "PixelSize", "AspectRatio"})
    EXPECT_EQ(entry(song, key), Value()) << key;
  Ref<WZVersion> pic = lib.version(unsized);
  Ref<WZVersion::PropertyCache> basic = pic->basicProperties();
  // An image without stored dimensions still gets its entries: the text for a zero size, and 1:1
  // as the ratio.
  EXPECT_EQ(entry(basic, "PixelSize"), Value(WZVersion::formattedPixelSize(ZXZeroSize)));
  EXPECT_EQ(entry(basic, "AspectRatio"), Value("1:1"));
  EXPECT_EQ(entry(basic, "Flagged"), gWZTrue);
  EXPECT_EQ(entry(basic, "MainRating"), Value(4));
  EXPECT_EQ(pic->basicProperties(), basic);  // cached
  // Refresh: a flag turned off leaves; an unknown path changes nothing; the whole rebuilds.
  pic->cacheIsFlagged(false);
  // The setters change the version but not the cache already built, which is why the old flag and
  // rating can still be read from it until a refresh names their paths.
  pic->cacheMainRating(1);
  pic->updatePropertiesForKeyPath("basicProperties.Unknown");
  EXPECT_EQ(entry(basic, "Flagged"), gWZTrue);
  pic->updatePropertiesForKeyPath("basicProperties.Flagged");
  EXPECT_EQ(entry(basic, "Flagged"), Value());
  // The last component matches a basic key, but the prefix belongs to another group, so the cached
  // rating stays at 4 although the version already holds 1.
  pic->updatePropertiesForKeyPath("exifProperties.MainRating");  // not a basic path
  EXPECT_EQ(entry(basic, "MainRating"), Value(4));
  pic->updatePropertiesForKeyPath("basicProperties.MainRating");
  EXPECT_EQ(entry(basic, "MainRating"), Value(1));
  // A path with a key edits the existing cache in place, which is why basic shows the changes
  // above. The bare group name discards that cache, and the next request builds another one.
  pic->updatePropertiesForKeyPath("basicProperties");
  EXPECT_NE(pic->basicProperties(), basic);
  // Before the first build, a refresh builds nothing.
  auto fresh = makeRef<WZVersion>();
  fresh->updatePropertiesForKeyPath("basicProperties.Flagged");
  EXPECT_FALSE(fresh->hasLoadedExifPropertyCache());
}

// ----- display texts ----------------------------------------------------------------------

TEST(WZVersionDisplay, AspectRatiosAndOrientations) {
  // A ratio close to a named one takes its name: 1505/1000 = 1.505 is shown as 3:2, while
  // 1510/1000 = 1.51 is too far off and becomes 151:100. Ratios without a name are written in
  // hundredths and not reduced, so 2000x1000 gives 200:100. A zero side gives 1:1.
  struct Case {
    ZXSize size;
    const char* ratio;
  } ratios[] = {{{4000, 3000}, "4:3"},     {{3000, 4000}, "3:4"},     {{1920, 1080}, "16:9"}, {{1000, 1000}, "1:1"},
                {{2000, 1000}, "200:100"}, {{1000, 2000}, "100:200"}, {{0, 5}, "1:1"},        {{5, 0}, "1:1"},
                {{1505, 1000}, "3:2"},     {{1510, 1000}, "151:100"}};
  for (const Case& c : ratios)
    EXPECT_EQ(WZVersion::formattedAspectRatioForSize(c.size), c.ratio) << c.size.width << "x" << c.size.height;
  uint64_t first = 7;
  // Either output pointer may be null. The preset of 7 shows that the wanted one is really
  // written: 1.5 is 3:2, so the first length is 3.
  AspectRatioToWholeLengths(1.5, &first, nullptr);
  EXPECT_EQ(first, 3u);
  // A negative ratio stands for the swapped sides: 2 would be 200:100, so -2 gives 100:200 and the
  // second length is 200.
  AspectRatioToWholeLengths(-2, nullptr, &first);
  EXPECT_EQ(first, 200u);
  EXPECT_EQ(WZVersion::orientationStringForSize({200, 100}), WZPropertyMgr::orientationLandscape());
  EXPECT_EQ(WZVersion::orientationStringForSize({100, 200}), WZPropertyMgr::orientationPortrait());
  // A size without extent counts as portrait, although its sides are as equal as those of the
  // square below.
  EXPECT_EQ(WZVersion::orientationStringForSize({0, 0}), WZPropertyMgr::orientationPortrait());
  EXPECT_EQ(WZVersion::orientationStringForSize({100, 100}), WZPropertyMgr::orientationSquare());
}

TEST(WZVersionDisplay, PixelSizesWithTheLocalesSeparator) {
  std::string dotted = WZVersion::formattedPixelSize({3000, 2000});
  EXPECT_NE(dotted.find("3000"), std::string::npos);
  // The megapixels are 3000 x 2000 / 1,000,000, shown with one decimal.
  EXPECT_NE(dotted.find("6.0"), std::string::npos);
  WZVersion::setDecimalSeparatorForTesting(",");
  // The expected text is derived from the dotted one, so the check covers the separator alone and
  // does not depend on the wording of the localized format.
  EXPECT_EQ(WZVersion::formattedPixelSize({3000, 2000}), [&] {
    std::string s = dotted;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
  }());
  // The separator is static state that outlives the test, so the override is removed again.
  WZVersion::setDecimalSeparatorForTesting(std::nullopt);
  EXPECT_EQ(WZVersion::searchFormattedPixelSize({3000, 2000}).find('.'), std::string::npos);
}

// ----- value access by key path ----------------------------------------------------------

TEST(WZVersionValueAccess, KeyPathsOfAnImageAndAnAudioRecord) {
  PropertyLibrary lib;
  LibraryBuilder& b = lib.builder();
  b.addRow("WZMaster", {{"uuid", "S"}, {"type", "AUDT"}});
  b.addRow("WZMaster", {{"uuid", "I"}, {"type", "IMGT"}});
  int64_t image = lib.addVersion({{"masterUuid", "I"},
                                  {"name", "pic"},
                                  {"masterWidth", 3000},
                                  {"masterHeight", 2000},
                                  {"processedWidth", 3000},
                                  {"processedHeight", 2000},
                                  {"exifLatitude", 10.5},
                                  {"mainRating", 3}});
  int64_t audio = lib.addVersion({{"masterUuid", "S"}, {"name", "song"}, {"masterWidth", 30}, {"masterHeight", 20}});
  // A reference of 1 marks an altitude below sea level, so the stored 120 is read as -120. The
  // audio version has reference 0 and keeps the positive value.
  lib.addNumber("WZExifNumberProperty", image, "Altitude", Value(120));
  lib.addNumber("WZExifNumberProperty", image, "AltitudeRef", Value(1));
  // A decoy for the lookup: the version's own latitude column holds 10.5 and must win over this
  // 99.
  lib.addNumber("WZExifNumberProperty", image, "Latitude", Value(99));
  lib.addNumber("WZExifNumberProperty", image, "PixelWidth", Value(3000));
  lib.addNumber("WZExifNumberProperty", audio, "Altitude", Value(120));
  lib.addNumber("WZExifNumberProperty", audio, "AltitudeRef", Value(0));
  // The row exists, yet the lookup must answer nil: pixel dimensions are withheld for an audio
  // version even when they are stored.
  lib.addNumber("WZExifNumberProperty", audio, "PixelWidth", Value(30));
  lib.addText("WZIptcProperty", image, "DateCreated", "2010-05-01");
  lib.addOther(image, 7, "Mood", Value(b.internString("calm")), Value::null());
  lib.open();
  Ref<WZVersion> pic = lib.version(image), song = lib.version(audio);
  ASSERT_TRUE(pic && song);
  // The array mixes both records, so the same path can be seen with two outcomes. An unflagged
  // version answers false for "basicProperties.Flagged" here, while the basic cache simply has no
  // such entry.
  struct Case {
    WZVersion* v;
    const char* path;
    Value expected;
  } cases[] = {
      {pic.get(), "basicProperties.MainRating", Value(3)},
      {pic.get(), "basicProperties.VersionName", Value("pic")},
      {pic.get(), "basicProperties.PixelSize", Value(WZVersion::formattedPixelSize({3000, 2000}))},
      {song.get(), "basicProperties.PixelSize", Value()},
      {song.get(), "basicProperties.Orientation", Value()},
      {pic.get(), "basicProperties.AspectRatio", Value("3:2")},
      {pic.get(), "basicProperties.Flagged", Value(false)},
      {pic.get(), "exifProperties.Altitude", Value(-120.0)},
      {song.get(), "exifProperties.Altitude", Value(120)},
      {pic.get(), "exifProperties.Latitude", Value(10.5)},  // the column, not the cache
      {pic.get(), "exifProperties.PixelWidth", Value(3000)},
      {song.get(), "exifProperties.PixelWidth", Value()},
      {pic.get(), "iptcProperties.DateCreated", Value("2010-05-01")},  // no transformer: as stored
      {pic.get(), "customInfo.Mood", Value("calm")},
      {pic.get(), "badges.Movie", Value()},
      {pic.get(), "tags.x", Value()},
      {pic.get(), "name", Value("pic")},  // one component: plain key-value lookup
  };
  for (const Case& c : cases) EXPECT_EQ(c.v->valueForKeyPath(c.path), c.expected) << c.path;
  std::vector<std::string> lines;
  // The sink writes into the local vector by reference, so it must not stay installed after this
  // test returns.
  platform::LogSink old = platform::setConsoleLogSink([&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(pic->valueForKeyPath("basicProperties.Nonsense"), Value());
  EXPECT_EQ(pic->valueForKeyPath("basicProperties.Nonsense"), Value());
  // The old sink goes back before the assertion below, which would leave the function on failure
  // and skip anything after it.
  platform::setConsoleLogSink(old);
  ASSERT_EQ(lines.size(), 2u);  // the warning each time
  EXPECT_NE(lines[0].find("missing Basic key: Nonsense"), std::string::npos);
}

// A host's date transformer: the text's digits as a date and back as a text.
class DigitsToDate : public platform::ValueTransformer {
 public:
  Value transformedValue(const Value& v) const override {
    // Keeps the text that was handed over, so the test can check how date and time were joined.
    // The member is mutable because this method is const.
    seen = v.stringValue();
    return v.isText() ? Value(Date(1)) : Value();
  }
  // Returns a fixed text that appears in none of the rows, so seeing it proves that the value went
  // to a date and back.
  Value reverseTransformedValue(const Value&) const override { return Value("rebuilt"); }
  mutable std::string seen;
};

TEST(WZVersionValueAccess, IptcDatesGoThroughTheHostsTransformer) {
  PropertyLibrary lib;
  int64_t v = lib.addVersion({{"name", "a"}});
  lib.addText("WZIptcProperty", v, "DateCreated", "2010-05-01");
  lib.addText("WZIptcProperty", v, "TimeCreated", "12:30:00");
  lib.addText("WZIptcProperty", v, "ReleaseDate", "2011-01-02T08:15");
  lib.addText("WZIptcProperty", v, "ReferenceDate", "2012-03-04");
  lib.open();
  auto t = makeRef<DigitsToDate>();
  // The transformer is found by name in a registry shared by the process, so it must be registered
  // before the values are read.
  platform::ValueTransformer::setValueTransformerForName(t, "StringToDate");
  Ref<WZVersion> a = lib.version(v);
  EXPECT_EQ(a->valueForKeyPath("iptcProperties.DateCreated"), Value("rebuilt"));
  // The date loses its hyphens and the separate time its colons: "2010-05-01" and "12:30:00" join
  // around a "T" to 20100501T123000.
  EXPECT_EQ(t->seen, "20100501T123000");
  EXPECT_EQ(a->valueForKeyPath("iptcProperties.ReleaseDate"), Value("rebuilt"));
  EXPECT_EQ(t->seen, "20110102T0815");  // the time from the text itself, without its ":"
  a->valueForKeyPath("iptcProperties.ReferenceDate");
  EXPECT_EQ(t->seen, "20120304T");  // no time: left out
  // Clearing the name matters to the other tests in the process: the key-path test expects
  // "DateCreated" as stored, which holds only without a transformer.
  platform::ValueTransformer::setValueTransformerForName(nullptr, "StringToDate");
}

// ----- sorting ----------------------------------------------------------------------------

TEST(WZVersionSorting, DescriptorsOfTheSortKeys) {
  // A path turns into one or more main keys followed by tie-breakers, ending with the model id so
  // that equal rows still have an order. A nil path sorts by image date, "&" joins two paths, and
  // a path without a model property of its own, such as "exifProperties.Make", serves as the key
  // itself.
  struct Case {
    Value path;
    std::vector<std::string> keys;
  } cases[] = {
      {Value(), {"imageDate", "name", "modelIdAsNumber"}},
      {"basicProperties.FileName", {"fileName", "imageDate", "modelIdAsNumber"}},
      {"basicProperties.ImportGroup", {"master.importGroupName", "imageDate", "modelIdAsNumber"}},
      {"basicProperties.projectDate&exifProperties.ImageDate", {"projectDate", "imageDate", "name", "modelIdAsNumber"}},
      {"allBadges",
       {"keywords.@count", "hasEnabledAdjustments", "isExternallyEditable", "isMissing", "isNotEditable", "imageDate",
        "modelIdAsNumber"}},
      {"basicProperties.ProcessedPixelSize", {"processedWidth", "processedHeight", "imageDate", "modelIdAsNumber"}},
      {"basicProperties.ColorLabel", {"basicProperties.ColorLabel", "imageDate", "modelIdAsNumber"}},
      {"exifProperties.Make", {"exifProperties.Make", "imageDate", "modelIdAsNumber"}},
  };
  for (const Case& c : cases) {
    std::vector<Ref<platform::SortDescriptor>> d = WZVersion::sortDescriptorsForKeyPathAscending(c.path, false);
    std::vector<std::string> keys;
    for (const auto& each : d) {
      keys.push_back(each->key());
      // The direction applies to the tie-breakers as well, so a descending sort also runs
      // descending through date and model id.
      EXPECT_FALSE(each->ascending());
    }
    EXPECT_EQ(keys, c.keys) << c.path.description();
  }
  auto nameDescriptor = WZVersion::sortDescriptorsForKeyPathAscending(Value("basicProperties.VersionName"), true);
  EXPECT_EQ(nameDescriptor[0]->selector(), "caseInsensitiveNumericCompare");
  // An empty input gives no result at all instead of an empty list, so callers have to test the
  // result before reading it.
  EXPECT_FALSE(WZVersion::sortVersionsByKeyPathAscending({}, Value("basicProperties.VersionName"), true));
}

TEST(WZVersionSorting, NilDatesAndNamesSortDeterministically) {
  std::vector<Ref<WZVersion>> versions;
  const std::vector<std::pair<std::optional<double>, Value>> rows = {
      {std::nullopt, Value("b")}, {10, Value()},        {std::nullopt, Value()}, {10, Value("a")},
      {5, Value("item 10")},      {5, Value("Item 2")}, {std::nullopt, Value(3)}};
  for (size_t i = 0; i < rows.size(); ++i) {
    auto v = makeRef<WZVersion>();
    // Ids fall from 100 to 94 as the position rises, so a result that merely kept the input order
    // could not pass for an order by id.
    v->setModelId(100 - i);
    if (rows[i].first) v->cacheImageDate(Date(*rows[i].first));
    v->cacheName(rows[i].second);
    versions.push_back(v);
  }
  // The rows mix missing dates, missing names and a name that is a number. The comparison must
  // still rank any two of them the same way round, or the forward and the reversed input would end
  // in different orders.
  for (const char* path : {"exifProperties.ImageDate", "basicProperties.VersionName"}) {
    auto once = WZVersion::sortVersionsByKeyPathAscending(versions, Value(path), true);
    std::vector<Ref<WZVersion>> reversed(versions.rbegin(), versions.rend());
    auto again = WZVersion::sortVersionsByKeyPathAscending(reversed, Value(path), true);
    ASSERT_TRUE(once && again);
    EXPECT_EQ(*once, *again) << path;  // one order, whatever the input order
  }
  // A group path reads through the version's own key-path access.
  std::vector<Ref<WZVersion>> labelled;
  for (int label : {2, 0, 1}) {
    auto v = makeRef<WZVersion>();
    v->cacheColorLabelIndex(Value(label));
    labelled.push_back(v);
  }
  auto byLabel = *WZVersion::sortVersionsByKeyPathAscending(labelled, Value("basicProperties.ColorLabel"), true);
  // The labels go in as 2, 0, 1, so neither the input order nor its reverse would pass.
  EXPECT_EQ(byLabel[0]->colorLabelIndex(), Value(0));
  EXPECT_EQ(byLabel[2]->colorLabelIndex(), Value(2));
  auto byDate = *WZVersion::sortVersionsByKeyPathAscending(versions, Value("exifProperties.ImageDate"), true);
  EXPECT_EQ(byDate[3]->name(), Value("Item 2"));  // after the three without a date
  // Both rows have date 5, so the name decides, with 2 before 10 as numbers.
  EXPECT_EQ(byDate[4]->name(), Value("item 10"));
}

// ----- deleting -----------------------------------------------------------------------------

TEST(WZVersionProperties, DeletesRunInChunksOfTheLimit) {
  PropertyLibrary lib;
  int64_t v = lib.addVersion({{"name", "a"}});
  lib.addNumber("WZStatistic", v, "Views", Value(1));
  Ref<WZDatabase> db = lib.open();
  // The smallest chunk the id lists cut is one block of 1024 ids.
  WZVersion::setDeleteChunkSizeForTesting(1024);
  struct Case {
    // The ids run from 0 without gaps, so blocks fill completely: 1024 ids fit in one round, id
    // 1024 opens a second, and 3000 ids split into 1024 + 1024 + 952.
    uint64_t ids;
    size_t rounds;
  } cases[] = {{1, 1}, {1023, 1}, {1024, 1}, {1025, 2}, {3000, 3}};
  for (const Case& c : cases) {
    auto ids = makeRef<JVMB_QUILLA::VxRidList>();
    for (uint64_t id = 0; id < c.ids; ++id) ids->setRid(id);
    std::vector<Value> rounds = WZVersion::propertyDeleteChunks(ids.get());
    EXPECT_EQ(rounds.size(), c.rounds) << c.ids;
    uint64_t total = 0;
    // A round is either an array of ids or an id list, so the count is taken according to its
    // form. The sum shows that no id is lost or doubled at a cut.
    for (const Value& r : rounds) total += r.isArray() ? r.count() : r.objectAs<JVMB_QUILLA::VxRidList>()->count();
    EXPECT_EQ(total, c.ids);
  }
  // The chunk size is static and would otherwise carry over into later tests and the delete below.
  WZVersion::setDeleteChunkSizeForTesting(0);
  // The library is read-only: the rows stay.
  auto ids = makeRef<JVMB_QUILLA::VxRidList>();
  ids->setRid(v);
  WZVersion::deleteSearchablePropertiesForVersionIdsFromDatabase(ids.get(), db.get());
  // The version is first loaded here, after the delete call, so the value comes from the table and
  // not from a cache filled earlier.
  EXPECT_EQ(entry(lib.version(v)->statistics(), "Views"), Value(1));
}

}  // namespace

namespace {

TEST(WZVersionDisplay, ColourLabelNames) {
  platform::UserDefaults::standardUserDefaults().registerDefaults(Value::dictionary({{"LabelName6", "Teal"}}));
  // Makes a new version for every question, so a name that is remembered must be kept outside the
  // version.
  auto label = [](int index) {
    auto v = makeRef<WZVersion>();
    v->cacheColorLabelIndex(Value(index));
    return v->colorLabelName();
  };
  EXPECT_EQ(label(-1), Value());
  EXPECT_EQ(label(6), Value("Teal"));
  EXPECT_EQ(label(6), Value("Teal"));  // kept
  EXPECT_EQ(label(41), Value());       // no default and no table entry: nil, asked again next time
  // The earlier nil must not have been remembered. The default is registered only now, and the
  // same index has to find it on the next call.
  platform::UserDefaults::standardUserDefaults().registerDefaults(Value::dictionary({{"LabelName41", "Late"}}));
  EXPECT_EQ(label(41), Value("Late"));
}

}  // namespace
