// The media objects of a load: which versions get one, their paths, names and source
// properties, the lookups by id and uuid, and the fixed number of statements a load takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/JVMediaBrowserConstants.h"
#include "library/LibraryTestSupport.h"
#include "library/database/FileAlias.h"
#include "library/database/MountTableTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/database/WZRatingIndexAccess.h"
#include "library/model/WZAlbum.h"
#include "platform/FileManager.h"
#include "platform/KeyedArchiver.h"
#include "plugin/JVQuillanPlugin.h"
#include "plugin/PluginTestSupport.h"
#include "store/StoreTestSupport.h"
#include "tools/fixture/LibraryFixture.h"

using namespace plugintest;
using JVMB_QUILLA::VxRidList;
using platform::Date;

namespace {

// Expected paths go through this because the temporary folder may itself lie behind a symbolic
// link, and a path resolved from an alias would then differ in spelling.
std::string realPath(const std::string& p) {
  return platform::FileManager::defaultManager().resolvingSymlinksInPath(p);
}

// A key that isn't there gives a nil Value, which is different from a key that holds null. The
// tests below rely on that difference.
Value prop(const Ref<JVMediaObject>& object, const char* key) { return object->sourceProperties()[Value(key)]; }

// A library of a few versions, written by the fixture builder and opened read-only as the
// plug-in opens it, with a plug-in whose database it is.
class MediaObjectsTest : public testing::Test {
 protected:
  // The builder only gathers rows and files in memory. Tests add what they need and then call
  // open(), so rows added after that call don't reach the library.
  MediaObjectsTest() : builder_({.minorVersion = 93}) {}

  // The extra columns are appended and don't replace the three set here, so a caller must not pass
  // type, imagePath or fileIsReference again. version() differs in this.
  int64_t master(const std::string& type, const std::string& imagePath, libraryfixture::Row extra = {}) {
    libraryfixture::Row row{{"type", type}, {"imagePath", imagePath}, {"fileIsReference", false}};
    row.insert(row.end(), extra.begin(), extra.end());
    return builder_.addRow("WZMaster", row);
  }
  // A version of the master; visible, shown in the library, rated 0.
  int64_t version(int64_t masterId, libraryfixture::Row extra = {}) {
    // A masterId of 0 means a version without a master: the master uuid is then null, as there is
    // no row to read it from.
    libraryfixture::Row row{{"masterId", masterId},
                            {"masterUuid", masterId ? builder_.value("WZMaster", masterId, "uuid") : Value::null()},
                            {"showInLibrary", true},
                            {"mainRating", 0},
                            {"isOriginal", false}};
    // An extra column replaces a default of the same name, so that a test can set showInLibrary to
    // false or mainRating to null without the row naming a column twice.
    for (auto& [column, value] : extra) {
      auto same = std::find_if(row.begin(), row.end(), [&](const auto& c) { return c.first == column; });
      if (same != row.end())
        same->second = value;
      else
        row.emplace_back(column, value);
    }
    return builder_.addRow("WZVersion", row);
  }
  // The path is relative to the library's preview folder. Adding the row doesn't create the file,
  // so a test that needs one on disk must also call touch().
  void preview(int64_t versionId, const std::string& path, bool upToDate = true, Value changeDate = Value()) {
    builder_.addRow("WZImageProxyState", {{"versionId", versionId},
                                          {"versionUuid", builder_.value("WZVersion", versionId, "uuid")},
                                          {"fullSizePreviewUpToDate", upToDate},
                                          {"fullSizePreviewPath", path},
                                          {"fullSizePreviewChangeDate", changeDate}});
  }
  // Thumbnails live in a different table from full-size previews, so a version can have either one
  // without the other.
  void thumbnail(int64_t versionId, const std::string& path) {
    builder_.addRow("QZImageProxyState", {{"versionId", versionId},
                                          {"versionUuid", builder_.value("WZVersion", versionId, "uuid")},
                                          {"thumbnailPath", path}});
  }
  // The path is relative to the library folder. One byte is enough, since these tests depend on a
  // file being there and on its name, not on what it holds.
  void touch(const std::string& relative) { builder_.addFile(relative, platform::Bytes{'x'}); }
  std::string uuidOf(int64_t versionId) const { return builder_.value("WZVersion", versionId, "uuid").stringValue(); }

  // Writes the library, opens it and makes the plug-in over it; `blank` are the ids of
  // versions of blank masters.
  void open(std::vector<int64_t> blank = {}) {
    // The order matters: the library has to be on disk before it can be opened, the rating index
    // needs the finished list of version ids, and the plug-in gets the database only once it is
    // open.
    ASSERT_TRUE(library_.write(builder_));
    std::vector<int64_t> all = builder_.ids("WZVersion");
    // The index covers every version, with the blank ones named as a second list. It is in place
    // before the plug-in can build its first list.
    rating_.emplace(all, blank);
    db_ = makeRef<QZN::WZDatabase>(library_.path());
    ASSERT_TRUE(db_->openDatabaseWithOptions(JVQuillanPlugin::kLibraryOpenOptions));
    std::filesystem::create_directories(bundle_.path() + "/Resources");
    // This is the only image in the bundle. Audio objects take its path as their thumbnail.
    std::ofstream(bundle_.path() + "/Resources/audio.tiff") << "x";
    plugin_ = makeRef<JVQuillanPlugin>(JVBundle::createWithPath(bundle_.path()), "test.plugin");
    plugin_->setDatabase(db_);
  }
  void TearDown() override {
    // The plug-in lets go of the database before it is closed. Both checks are needed because a
    // failed assertion in open() returns early and leaves one or both pointers null.
    if (plugin_) plugin_->setDatabase(nullptr);
    if (db_) db_->closeDatabase();
  }
  // The list is keyed by version uuid, while the tests hold row ids, so the id is translated
  // first. masterImageList() builds the list if it isn't loaded. Null means that the version has
  // no object.
  Ref<JVMediaObject> objectOf(int64_t versionId) {
    const auto& list = plugin_->masterImageList();
    auto found = list.find(uuidOf(versionId));
    return found == list.end() ? nullptr : found->second;
  }
  std::string lib(const std::string& relative) const { return library_.path() + "/" + relative; }

  HostFolder host_;
  librarytest::ScopedMountTable mounts_{librarytest::ScopedMountTable::line(1, "/", "ext4", "/dev/sda1")};
  libraryfixture::LibraryBuilder builder_;
  librarytest::LibraryFolder library_;
  // bundle_ holds the plug-in's resources. outside_ is a folder beyond the library, for files
  // reached through an alias or an absolute path.
  storetest::TempDir bundle_, outside_;
  // Optional because the index can only be made in open(), when the version ids are known.
  std::optional<ScopedRatingIndex> rating_;
  Ref<QZN::WZDatabase> db_;
  Ref<JVQuillanPlugin> plugin_;
};

// The attribute for invisible items brings back hidden versions only; trashed ones and those of
// blank masters stay out in both passes.
TEST_F(MediaObjectsTest, TrashedBlankAndHiddenVersionsAreNeitherShownNorRead) {
  int64_t m = master("IMGT", "2010/a.jpg");
  touch("Masters/2010/a.jpg");
  int64_t shown = version(m);
  int64_t trashed = version(m, {{"isInTrash", true}});
  int64_t blank = version(m);
  int64_t hidden = version(m, {{"isHidden", true}});
  open({blank});

  for (bool showInvisible : {false, true}) {
    plugin_->setExtendedAttributes(
        Value::dictionary({{Value(JVQuillaShowInvisibleItemsAttributeKey), Value(showInvisible)}}));
    // Dropping the loaded list makes the next objectOf() build it again, so the second pass sees
    // the changed attribute and not the list from the first.
    plugin_->unloadMasterImageList();
    EXPECT_TRUE(objectOf(shown));
    EXPECT_FALSE(objectOf(trashed));
    EXPECT_FALSE(objectOf(blank));
    EXPECT_EQ(static_cast<bool>(objectOf(hidden)), showInvisible);
    // The load results are checked as well as the list. A version left out must be missing from
    // the uuid map too, which shows that it was not read and then merely filtered from the final
    // list.
    const JVLoadResults& results = plugin_->loadingResults();
    EXPECT_EQ(results.versionUuidForId.count(shown), 1u);
    EXPECT_EQ(results.versionUuidForId.count(hidden), showInvisible ? 1u : 0u);
    for (int64_t id : {trashed, blank}) EXPECT_EQ(results.versionUuidForId.count(id), 0u) << id;
    EXPECT_EQ(results.versionIdList->isSet(static_cast<uint64_t>(hidden)), showInvisible);
  }
}

// The path is chosen in this order: an up-to-date preview, the master file if it exists, the file
// its alias resolves to, and last the master path even though nothing is there. A version without
// a master has no path and no object.
TEST_F(MediaObjectsTest, PathsFallFromThePreviewToTheMasterItsAliasAndItsPath) {
  // A file outside the library that an alias names.
  std::string moved = realPath(outside_.path()) + "/moved.jpg";
  // The file must exist before the alias is made from it. The same file then serves as the target
  // of the alias and as an absolute image path.
  std::ofstream(moved) << "x";
  Ref<QZN::FileAlias> alias = QZN::FileAlias::createWithPath(moved);
  ASSERT_TRUE(alias);
  // The column holds the alias as archived bytes, so it is archived here in the form the plug-in
  // will read back.
  std::optional<platform::Bytes> aliasData = platform::KeyedArchiver::archivedDataWithRootObject(Value(alias));
  ASSERT_TRUE(aliasData);

  int64_t present = master("IMGT", "2010/present.jpg");
  touch("Masters/2010/present.jpg");
  // No file is written for this master, which is what makes the lookup go on to the alias.
  int64_t aliased = master("IMGT", "2010/aliased.jpg", {{"fileAliasData", Value::data(*aliasData)}});
  int64_t gone = master("IMGT", "2010/gone.jpg");
  int64_t absolute = master("IMGT", moved);

  int64_t withPreview = version(present);
  preview(withPreview, "2010/p.jpg");  // not looked for on disk
  int64_t stalePreview = version(present);
  // The preview is marked out of date, so it is passed over for the master file, even though the
  // row has a path.
  preview(stalePreview, "2010/stale.jpg", false);
  int64_t viaAlias = version(aliased);
  int64_t neither = version(gone);
  int64_t absolutePath = version(absolute);
  int64_t noMaster = version(0);
  open();

  struct Case {
    const char* name;
    int64_t version;
    std::optional<std::string> path;
  } cases[] = {
      {"up-to-date preview", withPreview, lib("Previews/2010/p.jpg")},
      {"stale preview, master file present", stalePreview, lib("Masters/2010/present.jpg")},
      {"missing master, alias resolves", viaAlias, moved},
      {"neither: the master path anyway", neither, lib("Masters/2010/gone.jpg")},
      {"absolute image path", absolutePath, moved},
      {"no master", noMaster, std::nullopt},
  };
  // This lookup takes a whole list of ids at once. An id without a path is absent from the map
  // instead of having an empty string.
  std::unordered_map<int64_t, std::string> paths =
      plugin_->fullSizePreviewPathLookup(*ridListOf(builder_.ids("WZVersion")));
  for (const Case& c : cases) {
    auto found = paths.find(c.version);
    EXPECT_EQ(found == paths.end() ? std::nullopt : std::optional<std::string>(found->second), c.path) << c.name;
    // The object's own path must agree with the batch lookup for the same version, so the two ways
    // of finding a path can't drift apart.
    Ref<JVMediaObject> object = objectOf(c.version);
    EXPECT_EQ(object ? object->path() : std::nullopt, c.path) << c.name;
    if (object) {
      EXPECT_EQ(prop(object, JVQuillaImagePathKey), Value(*c.path)) << c.name;
    }
  }
  // The original path names the master even when the object's path is its preview.
  EXPECT_EQ(prop(objectOf(withPreview), JVQuillaOriginalPathKey), Value(lib("Masters/2010/present.jpg")));
  // The master's own path is the original path even when its file is missing.
  EXPECT_EQ(prop(objectOf(viaAlias), JVQuillaOriginalPathKey), Value(lib("Masters/2010/aliased.jpg")));
}

// A movie's preview is a still image, so it can't be the movie's path. A file of the same base
// name with the master's kind is looked for beside it: "2010/beside.jpg" leads to
// "Previews/2010/beside.mov".
TEST_F(MediaObjectsTest, MoviesTakeAPreviewOfTheirKindBesideTheirPreviewAndAudioHasNoPath) {
  int64_t clip = master("VIDT", "2010/clip.mov", {{"duration", 12.5}});
  touch("Masters/2010/clip.mov");
  int64_t beside = version(clip, {{"name", "Beside"}});
  preview(beside, "2010/beside.jpg");
  touch("Previews/2010/beside.mov");
  // This version has a preview row but no .mov beside it, so its path goes back to the master file
  // and not to "alone.jpg".
  int64_t alone = version(clip, {{"name", "Alone"}});
  preview(alone, "2010/alone.jpg");
  // With no duration in the row, the property is the number 0 and not a missing value.
  int64_t noDuration = master("VIDT", "2010/other.mov");
  touch("Masters/2010/other.mov");
  int64_t plain = version(noDuration, {{"name", "Plain"}});
  int64_t song = master("AUDT", "2010/song.mp3");
  touch("Masters/2010/song.mp3");
  // The null name makes the object take its name from the master file, without the extension,
  // although audio gets no path.
  int64_t audio = version(song, {{"name", Value::null()}});
  // The stored thumbnail is there to be ignored: audio uses the bundle's audio.tiff whatever this
  // row says.
  thumbnail(audio, "2010/song-thumb.jpg");
  open();

  Ref<JVMediaObject> swapped = objectOf(beside);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->mediaType(), JVMediaTypeMovie);
  EXPECT_EQ(swapped->path(), lib("Previews/2010/beside.mov"));
  EXPECT_EQ(prop(swapped, JVQuillaImagePathKey), Value(lib("Previews/2010/beside.mov")));
  EXPECT_EQ(prop(swapped, JVQuillaOriginalPathKey), Value(lib("Masters/2010/clip.mov")));
  EXPECT_EQ(prop(swapped, "isMovie"), Value(true));
  EXPECT_EQ(prop(swapped, JVMediaObjectDurationKey), Value(12.5));
  EXPECT_EQ(prop(swapped, JVQuillaMediaTypeKey), Value("Movie"));
  ASSERT_TRUE(objectOf(alone));
  EXPECT_EQ(objectOf(alone)->path(), lib("Masters/2010/clip.mov"));
  ASSERT_TRUE(objectOf(plain));
  EXPECT_EQ(prop(objectOf(plain), JVMediaObjectDurationKey), Value(0));

  Ref<JVMediaObject> sound = objectOf(audio);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->mediaType(), JVMediaTypeAudio);
  // The master file does exist, so the missing path comes from the media type and not from a
  // failed file lookup.
  EXPECT_EQ(sound->path(), std::nullopt);
  EXPECT_TRUE(prop(sound, JVQuillaImagePathKey).isNil());
  EXPECT_TRUE(prop(sound, JVQuillaOriginalPathKey).isNil());
  EXPECT_EQ(sound->thumbnailPath(), bundle_.path() + "/Resources/audio.tiff");
  EXPECT_EQ(sound->name(), "song");  // from the file found for it
  EXPECT_EQ(prop(sound, JVQuillaMediaTypeKey), Value("Audio"));
}

// One version has its columns filled and the other has null in several, over the same master, so
// the differences between the two objects come from the version and its related rows.
TEST_F(MediaObjectsTest, SourcePropertiesOfAFullVersionAndOfNullColumns) {
  int64_t m = master("IMGT", "2010/IMG_7.jpg");
  touch("Masters/2010/IMG_7.jpg");
  // The event's name is expected at the end of the object's keywords, which is why "Trip" appears
  // in the list below.
  int64_t event = builder_.addRow("WZFolder", {{"name", "Trip"}, {"folderType", 2}});
  int64_t sea = builder_.addRow("WZKeyword", {{"name", "sea"}});
  int64_t sand = builder_.addRow("WZKeyword", {{"name", "sand"}});
  // Two different dates show which source is used: the picture date comes from the version row,
  // the modification date from the preview's change date.
  const Date pictureDate(300000000.0), changeDate(310000000.0);
  int64_t full = version(m, {{"name", "Beach"},
                             {"exifLatitude", 48.5},
                             {"exifLongitude", -2.25},
                             {"isFlagged", true},
                             {"mainRating", 4},
                             {"imageDate", pictureDate},
                             {"processedWidth", 640},
                             {"processedHeight", 480},
                             {"projectUuid", builder_.value("WZFolder", event, "uuid")}});
  preview(full, "2010/beach.jpg", true, Value(changeDate));
  thumbnail(full, "2010/beach-thumb.jpg");
  // The links are added sand first, but the expected order is sea, then sand. That matches the
  // order in which the keywords were created, and neither the alphabet nor the order of the links.
  builder_.addRow("WZKeywordForVersion", {{"versionId", full}, {"keywordId", sand}});
  builder_.addRow("WZKeywordForVersion", {{"versionId", full}, {"keywordId", sea}});
  // The text is stored once as a string row and referred to by its id. It ends up under the
  // comment key, while the caption key holds the version's name.
  builder_.addRow(
      "WZIptcProperty",
      {{"versionId", full}, {"propertyKey", "Caption/Abstract"}, {"stringId", builder_.internString("Low tide")}});
  // These nulls replace the defaults of version(). A null isHidden must not count as hidden, or
  // this version would have no object at all.
  int64_t nulls = version(m, {{"name", Value::null()},
                              {"isFlagged", Value::null()},
                              {"isHidden", Value::null()},
                              {"mainRating", Value::null()}});
  open();

  Ref<JVMediaObject> beach = objectOf(full);
  ASSERT_TRUE(beach);
  EXPECT_EQ(beach->name(), "Beach");
  EXPECT_EQ(beach->ID(), uuidOf(full));
  EXPECT_EQ(beach->mediaSourceType(), 257);
  EXPECT_EQ(beach->sourcePluginIdentifier(), "test.plugin");
  EXPECT_EQ(beach->modificationDate(), changeDate);
  EXPECT_EQ(beach->thumbnailPath(), db_->thumbnailsDirectoryPath() + "/2010/beach-thumb.jpg");
  // The processed size appears in two forms: an array of two floating-point numbers as an
  // attribute, and the text "{640, 480}" among the source properties.
  EXPECT_EQ(beach->attributeForKey(JVMediaObjectResolutionKey), Value::array({Value(640.0), Value(480.0)}));
  // Boolean columns are expected as the numbers 1 and 0, not as true and false.
  struct Row {
    const char* key;
    Value value;
  } rows[] = {
      {JVQuillaMediaTypeKey, Value("Image")},
      {"modelId", Value(full)},
      {JVNameKey, Value("Beach")},
      {JVQuillaCaptionKey, Value("Beach")},
      {JVQuillaCommentKey, Value("Low tide")},
      {JVQuillaLatitudeKey, Value(48.5)},
      {JVQuillaLongitudeKey, Value(-2.25)},
      {JVQuillaFlaggedKey, Value(1)},
      {JVQuillaHiddenKey, Value(0)},
      {JVQuillaRatingKey, Value(4)},
      {"showInLibrary", Value(1)},
      {JVQuillaDateAsTimerIntervalKey, Value(pictureDate.timeIntervalSinceReferenceDate())},
      {JVQuillaModDateAsTimerIntervalKey, Value(changeDate.timeIntervalSinceReferenceDate())},
      {"ID", Value(uuidOf(full))},
      {JVMediaObjectResolutionStringKey, Value("{640, 480}")},
      {JVQuillaThumbPathKey, Value(db_->thumbnailsDirectoryPath() + "/2010/beach-thumb.jpg")},
      {JVMediaObjectKeywordsKey, Value::array({Value("sea"), Value("sand"), Value("Trip")})},
      {"keywordNamesAsString", Value("sea, sand, Trip")},
  };
  for (const Row& r : rows) EXPECT_EQ(prop(beach, r.key), r.value) << r.key;

  Ref<JVMediaObject> bare = objectOf(nulls);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->name(), "IMG_7");  // the name of the file found for it
  // Without a preview change date or a picture date, both dates fall back to the distant past, so
  // readers get a date and not a null.
  EXPECT_EQ(bare->modificationDate(), Date::distantPast());
  EXPECT_EQ(prop(bare, JVQuillaDateAsTimerIntervalKey), Value(Date::distantPast().timeIntervalSinceReferenceDate()));
  EXPECT_EQ(prop(bare, JVMediaObjectResolutionStringKey), Value("{0, 0}"));
  // These keys must be missing altogether, unlike the three after them, which are there and hold
  // null. Code that tests for a key sees the two groups differently.
  for (const char* absent : {JVQuillaLatitudeKey, JVQuillaLongitudeKey, JVQuillaCommentKey, JVMediaObjectKeywordsKey,
                             "keywordNamesAsString", JVQuillaThumbPathKey})
    EXPECT_TRUE(prop(bare, absent).isNil()) << absent;
  // A null column stays null in the source properties, yet reads as false through
  // attributeForKey().
  for (const char* null : {JVQuillaFlaggedKey, JVQuillaHiddenKey, JVQuillaRatingKey}) {
    EXPECT_TRUE(prop(bare, null).isNull()) << null;
    EXPECT_FALSE(bare->attributeForKey(null).boolValue()) << null;
  }
}

// The uuids are given with the later picture first, so a result sorted by date would fail the
// order checks.
TEST_F(MediaObjectsTest, LookupsByIdAndUuidKeepTheGivenOrderAndStampTheEventDate) {
  int64_t m = master("IMGT", "2010/a.jpg");
  touch("Masters/2010/a.jpg");
  int64_t early = version(m, {{"imageDate", Date(1000.0)}});
  int64_t late = version(m, {{"imageDate", Date(5000.0)}});
  int64_t unshown = version(m, {{"showInLibrary", false}, {"imageDate", Date(10.0)}});
  int64_t nullShown = version(m, {{"showInLibrary", Value::null()}});
  int64_t noMaster = version(0);
  open();
  plugin_->masterImageList();

  // The array's order is kept and the unknown id 999 is dropped. A version without a master still
  // has its uuid here, although it has no media object.
  EXPECT_EQ(plugin_->versionUuidsForVersionIds(Value::array({Value(late), Value(999), Value(early), Value(noMaster)})),
            (std::vector<std::string>{uuidOf(late), uuidOf(early), uuidOf(noMaster)}));
  // An id list has no order of its own: the same two versions asked for as {late, early} come back
  // in ascending id order.
  EXPECT_EQ(plugin_->versionUuidsForVersionIds(*ridListOf({late, early})),
            (std::vector<std::string>{uuidOf(early), uuidOf(late)}));
  const auto& byId = plugin_->masterImageListByVersionIdAsInt();
  EXPECT_EQ(byId.at(late), objectOf(late));
  // This map holds only versions that have an object, so it is narrower than the id-to-uuid lookup
  // above.
  EXPECT_EQ(byId.count(noMaster), 0u);

  std::vector<std::string> uuids{uuidOf(late), uuidOf(unshown), "nothing", uuidOf(nullShown), uuidOf(early)};
  auto ids = [](const JVQuillanPlugin::Objects& objects) {
    std::vector<std::string> out;
    for (const auto& o : objects) out.push_back(*o->ID());
    return out;
  };
  // Without an album, versions whose showInLibrary is false or null are left out, and so is the
  // uuid that names no version.
  EXPECT_EQ(ids(plugin_->mediaObjectsForVersionUuidsSortForAlbum(uuids, nullptr)),
            (std::vector<std::string>{uuidOf(late), uuidOf(early)}));
  auto published = makeRef<QZN::WZAlbum>();
  // For an album of cached type 7 the showInLibrary test is lifted: both unshown versions return,
  // in their given places, while the unknown uuid still drops out.
  published->cacheAlbumType(7);
  EXPECT_EQ(ids(plugin_->mediaObjectsForVersionUuidsSortForAlbum(uuids, published.get())),
            (std::vector<std::string>{uuidOf(late), uuidOf(unshown), uuidOf(nullShown), uuidOf(early)}));

  // The event date: the earliest picture date of the objects kept, on a copy of each one's
  // properties.
  Value before = objectOf(late)->sourceProperties();
  // The unshown version has the earliest date, 1000 being later than its 10, but it is dropped
  // before the minimum is taken. The date is therefore 1000 and the unshown object gets none.
  plugin_->mediaObjectsForVersionUuidsSortForAlbumAddProjectDate(uuids, nullptr, true);
  EXPECT_EQ(prop(objectOf(late), "projectDate"), Value(Date(1000.0)));
  EXPECT_EQ(prop(objectOf(early), "projectDate"), Value(Date(1000.0)));
  EXPECT_TRUE(prop(objectOf(unshown), "projectDate").isNil());
  // The properties read before the stamp must not show the new key, since a caller may still hold
  // them.
  EXPECT_TRUE(before[Value("projectDate")].isNil());
  // A later event holding the same version wins.
  plugin_->mediaObjectsForVersionUuidsSortForAlbumAddProjectDate({uuidOf(late)}, nullptr, true);
  EXPECT_EQ(prop(objectOf(late), "projectDate"), Value(Date(5000.0)));
}

// The list is built with the same statements whatever the number of versions.
TEST(MediaObjectsStatements, AFixedNumberOfStatementsWhateverTheLibrarySize) {
  HostFolder host;
  // Builds a library with three versions for each copy, opens it, and returns the statements run
  // while the list is built.
  auto statementsFor = [&](int copies) {
    libraryfixture::LibraryBuilder builder({.minorVersion = 93});
    for (int i = 0; i < copies; ++i) {
      // Every copy has its own event and keyword, and every version its own master and comment, so
      // a query made once per row of one of these would raise the count for the larger library.
      int64_t event = builder.addRow("WZFolder", {{"name", "E"}, {"folderType", 2}});
      int64_t keyword = builder.addRow("WZKeyword", {{"name", "k" + std::to_string(i)}});
      for (const char* type : {"IMGT", "VIDT", "AUDT"}) {
        std::string path = "2010/" + std::to_string(i) + type;
        int64_t m = builder.addRow("WZMaster", {{"type", type}, {"imagePath", path}});
        builder.addFile("Masters/" + path, platform::Bytes{'x'});
        int64_t v = builder.addRow("WZVersion", {{"masterId", m},
                                                 {"masterUuid", builder.value("WZMaster", m, "uuid")},
                                                 {"showInLibrary", true},
                                                 {"projectUuid", builder.value("WZFolder", event, "uuid")}});
        builder.addRow("WZKeywordForVersion", {{"versionId", v}, {"keywordId", keyword}});
        builder.addRow("WZIptcProperty", {{"versionId", v},
                                          {"propertyKey", "Caption/Abstract"},
                                          {"stringId", builder.internString("c" + std::to_string(v))}});
        // About half of the versions get a preview, so the cases with and without one both occur
        // in the small and the large library.
        if (v % 2)
          builder.addRow("WZImageProxyState",
                         {{"versionId", v}, {"fullSizePreviewUpToDate", true}, {"fullSizePreviewPath", path}});
      }
    }
    librarytest::LibraryFolder library;
    EXPECT_TRUE(library.write(builder));
    ScopedRatingIndex rating(builder.ids("WZVersion"));
    auto db = makeRef<QZN::WZDatabase>(library.path());
    EXPECT_TRUE(db->openDatabaseWithOptions(JVQuillanPlugin::kLibraryOpenOptions));
    // No bundle is given, as the list can be built without one.
    auto plugin = makeRef<JVQuillanPlugin>(nullptr, "test.plugin");
    plugin->setDatabase(db);
    std::vector<std::string> statements;
    {
      // The traces start after the database has been opened and handed over, so only the work of
      // building the list is counted. All three databases are traced, because a query per version
      // could hide in the property or proxy one. The inner block ends the traces before the
      // database is closed.
      storetest::StatementTrace library(db->databaseManager().get());
      storetest::StatementTrace properties(db->propertyDatabaseManager().get());
      storetest::StatementTrace proxies(db->imageProxyDatabaseManager().get());
      // This call does the traced work. The size check shows that the versions were loaded: 12 for
      // 4 copies and 120 for 40.
      EXPECT_EQ(plugin->masterImageList().size(), static_cast<size_t>(3 * copies));
      for (auto* trace : {&library, &properties, &proxies})
        for (std::string& s : trace->statements()) statements.push_back(std::move(s));
    }
    plugin->setDatabase(nullptr);
    db->closeDatabase();
    return statements;
  };
  std::vector<std::string> small = statementsFor(4), large = statementsFor(40);
  // Two empty traces would also be equal in size, so this makes sure that something was recorded.
  EXPECT_FALSE(small.empty());
  // Only the number of statements is compared, since their text may differ between the two
  // libraries.
  EXPECT_EQ(small.size(), large.size());
}

}  // namespace
