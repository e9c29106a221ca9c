// The record side of every record class: each column setter reaches the registry getter of
// its column (read through a value selector, as filters and row-id indexes read it), each
// flag sits at its bit, and one field can be written and read on two threads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "library/database/WZVolume.h"
#include "library/model/QZImageProxyState.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZAlbumVersion.h"
#include "library/model/WZCustomSortEntry.h"
#include "library/model/WZFaceName.h"
#include "library/model/WZFolder.h"
#include "library/model/WZImageProxyState.h"
#include "library/model/WZImportGroup.h"
#include "library/model/WZKeyword.h"
#include "library/model/WZKeywordForVersion.h"
#include "library/model/WZMaster.h"
#include "library/model/WZNote.h"
#include "library/model/WZPlace.h"
#include "library/model/WZPlaceForVersion.h"
#include "library/model/WZPlaceName.h"
#include "library/model/WZStackEntry.h"
#include "library/model/WZStackState.h"
#include "library/model/WZVersion.h"
#include "library/model/WZVersionFaceContent.h"
#include "sql/VxValueSelector.h"

namespace {

using namespace QZN;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxValueSelector;
using platform::Date;
using platform::Ref;
using platform::Value;

// One column of a record: a setter applied to a fresh record, and what the column's
// registry getter answers afterwards.
template <class T>
struct Column {
  const char* name;
  // A std::function rather than a plain function pointer, since the imageTimeZoneName row of the
  // version test captures a time zone object and a capturing lambda has no pointer form.
  std::function<void(T&)> set;
  // Held as a Value so that one table can mix text, numbers, flags, dates and bytes. A default
  // Value() is nil and marks a column that must answer nothing.
  Value expected;
};

// The record comes from the class object's factory, not from a direct construction, so T must be a
// class that has one. The join classes checked in RecordClasses have none and cannot be used here.
template <class T>
Ref<T> fresh() {
  Ref<T> record = platform::refCast<T>(T::staticClass()->create());
  EXPECT_TRUE(record);
  return record;
}

// Runs a table row by row: make a record, apply one setter, bind a selector to the column's getter
// and compare what it reads. The fatal check inside returns from this helper alone, so the
// remaining rows of that table are skipped while the calling test goes on with its next table.
template <class T>
void expectColumns(const std::vector<Column<T>>& columns) {
  for (const Column<T>& c : columns) {
    SCOPED_TRACE(c.name);
    // A new record per row keeps the rows independent: a setter that wrote to the wrong field
    // cannot be covered by a value that an earlier row left in the right one.
    Ref<T> record = fresh<T>();
    c.set(*record);
    auto selector = platform::makeRef<VxValueSelector>(c.name);
    // The selector has to be bound to the record before it is asked for a value. A column without
    // a usable getter stops here instead of showing up as a puzzling mismatch below.
    ASSERT_TRUE(selector->setupForTarget(record.get())) << "no getter a value selector reads";
    EXPECT_EQ(selector->valueFromTarget(record), c.expected);
  }
}

// A field that kept whole seconds would lose the half, and one half is exact in binary, so plain
// equality works. It is not zero because an interval of 0 can mean no date.
const Date kDate(3600.5);

// A fresh album's flag word is zero, as the flag tests require, so expecting true shows that the
// setter had an effect. The colour label row passes 5 + 2^32 = 4294967301 and expects 5: the part
// of the number above 32 bits is dropped.
TEST(RecordColumns, Album) {
  expectColumns<WZAlbum>({
      {"uuid", [](WZAlbum& a) { a.cacheUuid("u"); }, "u"},
      {"albumType", [](WZAlbum& a) { a.cacheAlbumType(7); }, 7},
      {"albumSubclass", [](WZAlbum& a) { a.cacheAlbumSubclass(2); }, 2},
      {"serviceName", [](WZAlbum& a) { a.cacheServiceName("s"); }, "s"},
      {"serviceAccountName", [](WZAlbum& a) { a.cacheServiceAccountName("acct"); }, "acct"},
      {"serviceFullName", [](WZAlbum& a) { a.cacheServiceFullName("full"); }, "full"},
      {"name", [](WZAlbum& a) { a.cacheName("n"); }, "n"},
      {"folderUuid", [](WZAlbum& a) { a.cacheFolderUuid("f"); }, "f"},
      {"queryFolderUuid", [](WZAlbum& a) { a.cacheQueryFolderUuid("q"); }, "q"},
      {"posterVersionUuid", [](WZAlbum& a) { a.cachePosterVersionUuid("p"); }, "p"},
      {"selectedTrackPathUuid", [](WZAlbum& a) { a.cacheSelectedTrackPathUuid("t"); }, "t"},
      {"sortKeyPath", [](WZAlbum& a) { a.cacheSortKeyPath("custom.default"); }, "custom.default"},
      {"sortAscending", [](WZAlbum& a) { a.cacheSortAscending(true); }, true},
      {"customSortAvailable", [](WZAlbum& a) { a.cacheCustomSortAvailable(true); }, true},
      {"versionCount", [](WZAlbum& a) { a.cacheVersionCount(12); }, 12},
      {"createDate", [](WZAlbum& a) { a.cacheCreateDate(kDate); }, kDate},
      {"isFavorite", [](WZAlbum& a) { a.cacheIsFavorite(true); }, true},
      {"isInTrash", [](WZAlbum& a) { a.cacheIsInTrash(true); }, true},
      {"isHidden", [](WZAlbum& a) { a.cacheIsHidden(true); }, true},
      {"isMagic", [](WZAlbum& a) { a.cacheIsMagic(true); }, true},
      {"publishSyncNeeded", [](WZAlbum& a) { a.cachePublishSyncNeeded(true); }, true},
      {"colorLabelIndex", [](WZAlbum& a) { a.cacheColorLabelIndex(Value(int64_t{5} + (int64_t{1} << 32))); }, 5},
  });
}

TEST(RecordColumns, Folder) {
  expectColumns<WZFolder>({
      {"folderType", [](WZFolder& f) { f.cacheFolderType(2); }, 2},
      {"name", [](WZFolder& f) { f.cacheName("n"); }, "n"},
      {"parentFolderUuid", [](WZFolder& f) { f.cacheParentFolderUuid("p"); }, "p"},
      {"implicitAlbumUuid", [](WZFolder& f) { f.cacheImplicitAlbumUuid("i"); }, "i"},
      {"posterVersionUuid", [](WZFolder& f) { f.cachePosterVersionUuid("v"); }, "v"},
      {"automaticallyGenerateFullSizePreviews", [](WZFolder& f) { f.cacheAutomaticallyGenerateFullSizePreviews(true); },
       true},
      {"versionCount", [](WZFolder& f) { f.cacheVersionCountAsNumber(Value(uint64_t{9})); }, 9},
      {"folderPath", [](WZFolder& f) { f.cacheFolderPath("1/4/"); }, "1/4/"},
      {"createDate", [](WZFolder& f) { f.cacheCreateDate(kDate); }, kDate},
      {"isExpanded", [](WZFolder& f) { f.cacheIsExpanded(true); }, true},
      {"isHidden", [](WZFolder& f) { f.cacheIsHidden(true); }, true},
      {"isFavorite", [](WZFolder& f) { f.cacheIsFavorite(true); }, true},
      {"isInTrash", [](WZFolder& f) { f.cacheIsInTrash(true); }, true},
      {"isMagic", [](WZFolder& f) { f.cacheIsMagic(true); }, true},
      {"colorLabelIndex", [](WZFolder& f) { f.cacheColorLabelIndex(Value(3)); }, 3},
      {"sortAscending", [](WZFolder& f) { f.cacheSortAscending(true); }, true},
      {"sortKeyPath", [](WZFolder& f) { f.cacheSortKeyPath("custom.events"); }, "custom.events"},
  });
}

// Several rows use numbers that expose a narrow field: 2^40 for versionNumber and 2^33 for
// masterId would both read as 0 if cut to 32 bits. mainRating must be narrow instead: 0x10000 - 1
// is 65535, whose low 16 bits are all ones, and as a signed 16-bit number that is -1. Some dates
// are set from an interval and some from a Date, but each must read back as a Date.
TEST(RecordColumns, Version) {
  auto paris = platform::TimeZone::named("Europe/Paris");
  // A null zone is a legal argument for the setter and leaves the name nil, so without this check
  // a failed lookup would surface as a misleading mismatch in the imageTimeZoneName row.
  ASSERT_TRUE(paris);
  expectColumns<WZVersion>({
      {"name", [](WZVersion& v) { v.cacheName("n"); }, "n"},
      {"fileName", [](WZVersion& v) { v.cacheFileName("a.jpg"); }, "a.jpg"},
      {"versionNumber", [](WZVersion& v) { v.cacheVersionNumber(int64_t{1} << 40); }, int64_t{1} << 40},
      {"stackUuid", [](WZVersion& v) { v.cacheStackUuid("s"); }, "s"},
      {"masterUuid", [](WZVersion& v) { v.cacheMasterUuid("m"); }, "m"},
      {"masterId", [](WZVersion& v) { v.cacheMasterId(Value(uint64_t{1} << 33)); }, uint64_t{1} << 33},
      {"rawMasterUuid", [](WZVersion& v) { v.cacheRawMasterUuid("r"); }, "r"},
      {"nonRawMasterUuid", [](WZVersion& v) { v.cacheNonRawMasterUuid("j"); }, "j"},
      {"projectUuid", [](WZVersion& v) { v.cacheProjectUuid("p"); }, "p"},
      {"imageTimeZoneName", [paris](WZVersion& v) { v.cacheImageTimeZone(paris); }, "Europe/Paris"},
      {"imageDate", [](WZVersion& v) { v.cacheImageDate(kDate); }, kDate},
      {"mainRating", [](WZVersion& v) { v.cacheMainRating(0x10000 - 1); }, -1},  // the low 16 bits
      {"isHidden", [](WZVersion& v) { v.cacheIsHidden(true); }, true},
      {"isFlagged", [](WZVersion& v) { v.cacheIsFlagged(true); }, true},
      {"isOriginal", [](WZVersion& v) { v.cacheIsOriginal(true); }, true},
      {"isEditable", [](WZVersion& v) { v.cacheIsEditable(true); }, true},
      {"colorLabelIndex", [](WZVersion& v) { v.cacheColorLabelIndex(Value(4)); }, 4},
      {"masterHeight", [](WZVersion& v) { v.cacheMasterHeight(Value(3000)); }, 3000},
      {"masterWidth", [](WZVersion& v) { v.cacheMasterWidth(Value(4000)); }, 4000},
      {"processedHeight", [](WZVersion& v) { v.cacheProcessedHeight(Value(300)); }, 300},
      {"processedWidth", [](WZVersion& v) { v.cacheProcessedWidth(Value(400)); }, 400},
      {"rotation", [](WZVersion& v) { v.cacheRotation(Value(90)); }, 90},
      {"hasAdjustments", [](WZVersion& v) { v.cacheHasAdjustments(true); }, true},
      {"hasEnabledAdjustments", [](WZVersion& v) { v.cacheHasEnabledAdjustments(true); }, true},
      {"createDate", [](WZVersion& v) { v.cacheCreateDateAsInterval(10); }, Date(10)},
      {"exportImageChangeDate", [](WZVersion& v) { v.cacheExportImageChangeDateAsInterval(20); }, Date(20)},
      {"exportMetadataChangeDate", [](WZVersion& v) { v.cacheExportMetadataChangeDate(Date(30)); }, Date(30)},
      {"isInTrash", [](WZVersion& v) { v.cacheIsInTrash(true); }, true},
      {"thumbnailGroup", [](WZVersion& v) { v.cacheThumbnailGroup("g"); }, "g"},
      {"overridePlaceId", [](WZVersion& v) { v.cacheOverridePlaceId(Value(77)); }, 77},
      {"exifLatitude", [](WZVersion& v) { v.cacheExifLatitude(Value(48.85)); }, 48.85},
      {"exifLongitude", [](WZVersion& v) { v.cacheExifLongitude(Value(2.35)); }, 2.35},
      {"supportedStatus", [](WZVersion& v) { v.cacheSupportedStatus(-2); }, -2},
      {"videoInPoint", [](WZVersion& v) { v.cacheVideoInPoint("1/30"); }, "1/30"},
      {"videoOutPoint", [](WZVersion& v) { v.cacheVideoOutPoint("9/30"); }, "9/30"},
      {"videoPosterFramePoint", [](WZVersion& v) { v.cacheVideoPosterFramePoint("3/30"); }, "3/30"},
  });
}

TEST(RecordColumns, Master) {
  expectColumns<WZMaster>({
      {"name", [](WZMaster& m) { m.cacheName("n"); }, "n"},
      {"projectUuid", [](WZMaster& m) { m.cacheProjectUuid("p"); }, "p"},
      {"importGroupUuid", [](WZMaster& m) { m.cacheImportGroupUuid("i"); }, "i"},
      {"fileVolumeUuid", [](WZMaster& m) { m.cacheFileVolumeUuid("v"); }, "v"},
      {"fileName", [](WZMaster& m) { m.cacheFileName("a.jpg"); }, "a.jpg"},
      {"type", [](WZMaster& m) { m.cacheType("VIDT"); }, "VIDT"},
      {"subtype", [](WZMaster& m) { m.cacheSubtype("MOV"); }, "MOV"},
      {"fileIsReference", [](WZMaster& m) { m.cacheFileIsReference(true); }, true},
      {"isExternallyEditable", [](WZMaster& m) { m.cacheIsExternallyEditable(true); }, true},
      {"isTrulyRaw", [](WZMaster& m) { m.cacheIsTrulyRaw(true); }, true},
      {"isMissing", [](WZMaster& m) { m.cacheIsMissing(true); }, true},
      {"hasAttachments", [](WZMaster& m) { m.cacheHasAttachments(true); }, true},
      {"hasNotes", [](WZMaster& m) { m.cacheHasNotes(true); }, true},
      {"imagePath", [](WZMaster& m) { m.cacheImagePath("2009/a.jpg"); }, "2009/a.jpg"},
      {"fileSize", [](WZMaster& m) { m.cacheFileSize(Value(int64_t{1} << 35)); }, int64_t{1} << 35},
      {"duration", [](WZMaster& m) { m.cacheDurationAsNumber(Value(12.5)); }, 12.5},
      {"isInTrash", [](WZMaster& m) { m.cacheIsInTrash(true); }, true},
      {"faceDetectionState", [](WZMaster& m) { m.cacheFaceDetectionState(3); }, 3},
  });
}

TEST(RecordColumns, VolumeImportGroupKeywordAndPlace) {
  expectColumns<WZVolume>({
      {"name", [](WZVolume& v) { v.cacheName("Disk"); }, "Disk"},
      {"diskUuid", [](WZVolume& v) { v.cacheDiskUuid("d"); }, "d"},
      {"label", [](WZVolume& v) { v.cacheLabel("l"); }, "l"},
      {"isOffline", [](WZVolume& v) { v.cacheIsOffline(true); }, true},
      {"createDate", [](WZVolume& v) { v.cacheCreateDate(kDate); }, kDate},
      {"modDate", [](WZVolume& v) { v.cacheModDate(Date(7)); }, Date(7)},
  });
  // The parts of the import date are text and their leading zeros must survive: a numeric field
  // would turn "01" into 1 and fail the row.
  expectColumns<WZImportGroup>({
      {"importYear", [](WZImportGroup& g) { g.cacheImportYear("2009"); }, "2009"},
      {"importMonth", [](WZImportGroup& g) { g.cacheImportMonth("01"); }, "01"},
      {"importDay", [](WZImportGroup& g) { g.cacheImportDay("02"); }, "02"},
      {"importTime", [](WZImportGroup& g) { g.cacheImportTime("120000"); }, "120000"},
      {"name", [](WZImportGroup& g) { g.cacheName("Jan 2, 2009"); }, "Jan 2, 2009"},
  });
  expectColumns<WZKeyword>({
      {"name", [](WZKeyword& k) { k.cacheName("k"); }, "k"},
      {"parentId", [](WZKeyword& k) { k.cacheParentId(Value(3)); }, 3},
      {"hasChildren", [](WZKeyword& k) { k.cacheHasChildren(true); }, true},
      {"shortcut", [](WZKeyword& k) { k.cacheShortcut("x"); }, "x"},
  });
  // One setter fills the four bounds, in the order minimum longitude, maximum longitude, minimum
  // latitude, maximum latitude. Passing 1, 2, 3, 4 gives each bound its own number, so a mix-up
  // shows: with the middle two exchanged, maxLongitude would read 3 instead of 2. createDate set
  // from interval 0 reads nil while modDate set from 8 reads Date(8).
  expectColumns<WZPlace>({
      {"defaultName", [](WZPlace& p) { p.cacheDefaultName("Paris"); }, "Paris"},
      {"recordLocator", [](WZPlace& p) { p.cacheRecordLocator(Value(99)); }, 99},
      {"type", [](WZPlace& p) { p.cacheType(16); }, 16},
      {"isLowest", [](WZPlace& p) { p.cacheIsLowest(true); }, true},
      {"userDefined", [](WZPlace& p) { p.cacheUserDefined(true); }, true},
      {"geoVersion", [](WZPlace& p) { p.cacheGeoVersion(2.5); }, 2.5},
      {"minLongitude", [](WZPlace& p) { p.cacheMinLongitudeMaxLongitudeMinLatitudeMaxLatitude(1, 2, 3, 4); }, 1},
      {"maxLongitude", [](WZPlace& p) { p.cacheMinLongitudeMaxLongitudeMinLatitudeMaxLatitude(1, 2, 3, 4); }, 2},
      {"minLatitude", [](WZPlace& p) { p.cacheMinLongitudeMaxLongitudeMinLatitudeMaxLatitude(1, 2, 3, 4); }, 3},
      {"maxLatitude", [](WZPlace& p) { p.cacheMinLongitudeMaxLongitudeMinLatitudeMaxLatitude(1, 2, 3, 4); }, 4},
      {"centroid", [](WZPlace& p) { p.cacheCentroid("{2.35, 48.85}"); }, "{2.35, 48.85}"},
      {"createDate", [](WZPlace& p) { p.cacheCreateDateAsInterval(0); }, Value()},  // 0: none
      {"modDate", [](WZPlace& p) { p.cacheModDateAsInterval(8); }, Date(8)},
  });
}

TEST(RecordColumns, PlaceNameFaceNameStacksAndSortEntries) {
  expectColumns<WZPlaceName>({
      {"placeId", [](WZPlaceName& n) { n.cachePlaceId(Value(5)); }, 5},
      {"language", [](WZPlaceName& n) { n.cacheLanguage("zh-tw"); }, "zh-tw"},
      {"description", [](WZPlaceName& n) { n.cacheDescription("Paris"); }, "Paris"},
  });
  expectColumns<WZFaceName>({
      {"faceKey", [](WZFaceName& f) { f.cacheFaceKey(Value(12)); }, 12},
      {"keyVersionUuid", [](WZFaceName& f) { f.cacheKeyVersionUuid("v"); }, "v"},
      {"name", [](WZFaceName& f) { f.cacheName("Ro"); }, "Ro"},
      {"fullName", [](WZFaceName& f) { f.cacheFullName("Rover Tern"); }, "Rover Tern"},
      {"email", [](WZFaceName& f) { f.cacheEmail("r@example.org"); }, "r@example.org"},
      {"similarFacesCached", [](WZFaceName& f) { f.cacheSimilarFacesCached(true); }, true},
      {"similarFacesOpen", [](WZFaceName& f) { f.cacheSimilarFacesOpen(true); }, true},
      {"manualOrder", [](WZFaceName& f) { f.cacheManualOrder(Value(999999)); }, 999999},
  });
  // 2^63 is 9223372036854775808, one more than the largest signed 64-bit number, so orderNumber
  // has to stay unsigned all the way from setter to getter.
  expectColumns<WZStackEntry>({
      {"stackUuid", [](WZStackEntry& e) { e.cacheStackUuid("s"); }, "s"},
      {"versionUuid", [](WZStackEntry& e) { e.cacheVersionUuid("v"); }, "v"},
      {"orderNumber", [](WZStackEntry& e) { e.cacheOrderNumber(uint64_t{1} << 63); }, uint64_t{1} << 63},
  });
  expectColumns<WZStackState>({
      {"stackUuid", [](WZStackState& s) { s.cacheStackUuid("s"); }, "s"},
      {"albumUuid", [](WZStackState& s) { s.cacheAlbumUuid("a"); }, "a"},
      {"albumPick", [](WZStackState& s) { s.cacheAlbumPick("v"); }, "v"},
      {"isExpanded", [](WZStackState& s) { s.cacheIsExpanded(true); }, true},
  });
  expectColumns<WZCustomSortEntry>({
      {"containerUuid", [](WZCustomSortEntry& e) { e.cacheContainerUuid("c"); }, "c"},
      {"purpose", [](WZCustomSortEntry& e) { e.cachePurpose("default"); }, "default"},
      {"objectUuid", [](WZCustomSortEntry& e) { e.cacheObjectUuid("o"); }, "o"},
      {"orderNumber", [](WZCustomSortEntry& e) { e.cacheOrderNumber(4); }, 4},
  });
}

TEST(RecordColumns, ImageProxyStatesAndNotes) {
  // The height row sets both dimensions from one size, 4000 wide and 3000 high, and expects 3000,
  // which an exchanged pair would fail. The width row goes through its separate setter.
  // thumbnailCacheIndex is 2^40, which a 32-bit field would read as 0.
  expectColumns<WZImageProxyState>({
      {"versionUuid", [](WZImageProxyState& s) { s.cacheVersionUuid("v"); }, "v"},
      {"versionId", [](WZImageProxyState& s) { s.cacheVersionId(Value(8)); }, 8},
      {"thumbnailsCurrent", [](WZImageProxyState& s) { s.cacheThumbnailsCurrent(true); }, true},
      {"fullSizePreviewUpToDate", [](WZImageProxyState& s) { s.cacheFullSizePreviewUpToDate(true); }, true},
      {"thumbnailCacheIndex", [](WZImageProxyState& s) { s.cacheThumbnailCacheIndex(int64_t{1} << 40); },
       int64_t{1} << 40},
      {"thumbnailRendered", [](WZImageProxyState& s) { s.cacheThumbnailRendered(50); }, 50},
      {"previewRendered", [](WZImageProxyState& s) { s.cachePreviewRendered(100); }, 100},
      {"previewJpegHeight", [](WZImageProxyState& s) { s.cachePreviewJpegSize(ZXMakeSize(4000, 3000)); }, 3000},
      {"previewJpegWidth", [](WZImageProxyState& s) { s.cachePreviewJpegWidth(Value(640)); }, 640},
      {"previewJpegRotation", [](WZImageProxyState& s) { s.cachePreviewJpegRotation(270); }, 270},
      {"fullSizePreviewPath", [](WZImageProxyState& s) { s.cacheFullSizePreviewPath("2009/a/b.jpg"); }, "2009/a/b.jpg"},
      {"fullSizePreviewChangeDate", [](WZImageProxyState& s) { s.cacheFullSizePreviewChangeDate(kDate); }, kDate},
  });
  // The width is set through the two-number size setter with 160.9 and must read 160: the fraction
  // is cut off, not rounded. The rotation of -90 needs a field that keeps its sign.
  expectColumns<QZImageProxyState>({
      {"versionUuid", [](QZImageProxyState& s) { s.cacheVersionUuid("v"); }, "v"},
      {"versionId", [](QZImageProxyState& s) { s.cacheVersionId(Value(8)); }, 8},
      {"thumbnailsCurrent", [](QZImageProxyState& s) { s.cacheThumbnailsCurrent(true); }, true},
      {"thumbnailCacheIndex", [](QZImageProxyState& s) { s.cacheThumbnailCacheIndex(6); }, 6},
      {"thumbnailRendered", [](QZImageProxyState& s) { s.cacheThumbnailRendered(1); }, 1},
      {"thumbnailPath", [](QZImageProxyState& s) { s.cacheThumbnailPath("t.jpg"); }, "t.jpg"},
      {"thumbnailRotation", [](QZImageProxyState& s) { s.cacheThumbnailRotation(-90); }, -90},
      {"thumbnailHeight", [](QZImageProxyState& s) { s.cacheThumbnailHeight(Value(120)); }, 120},
      {"thumbnailWidth", [](QZImageProxyState& s) { s.cacheThumbnailSize(160.9, 120); }, 160},
      {"thumbnailFilesize", [](QZImageProxyState& s) { s.cacheThumbnailFilesize(Value(4096)); }, 4096},
  });
  // The length is passed explicitly, so the data is the two bytes a and b without the terminating
  // zero. Setter and expectation build separate values, so the row passes only if data compares by
  // content.
  expectColumns<WZNote>({
      {"uuid", [](WZNote& n) { n.cacheUuid("u"); }, "u"},
      {"attachedToClassType", [](WZNote& n) { n.cacheAttachedToClassType(2); }, 2},
      {"attachedToUuid", [](WZNote& n) { n.cacheAttachedToUuid("v"); }, "v"},
      {"propertyKey", [](WZNote& n) { n.cachePropertyKey("Caption"); }, "Caption"},
      {"note", [](WZNote& n) { n.cacheNote("text"); }, "text"},
      {"createDate", [](WZNote& n) { n.cacheCreateDate(kDate); }, kDate},
      {"data", [](WZNote& n) { n.cacheData(Value::data("ab", 2)); }, Value::data("ab", 2)},
  });
}

// A stored thumbnail size that is no count of pixels reads as 0, one beyond 64 bits as the
// largest count; converting such a double to an integer directly would be undefined.
TEST(RecordColumns, ThumbnailSizesOutsideTheCountsAreClamped) {
  struct Case {
    double stored;
    Value expected;
  };
  // 160.9 loses its fraction and reads 160. NaN has its own row because it compares false with any
  // bound, so a simple range test can let it through to the conversion. 1e30 lies far above 2^64,
  // about 1.8e19, and reads as UINT64_MAX, as positive infinity does, while negative infinity
  // joins -4 at 0.
  for (const Case& c : {Case{160.9, 160}, Case{0, 0}, Case{-4, 0}, Case{std::nan(""), 0},
                        Case{-std::numeric_limits<double>::infinity(), 0}, Case{1e30, UINT64_MAX},
                        Case{std::numeric_limits<double>::infinity(), UINT64_MAX}}) {
    SCOPED_TRACE(c.stored);
    auto state = fresh<QZImageProxyState>();
    state->cacheThumbnailSize(c.stored, c.stored);
    EXPECT_EQ(state->thumbnailWidth(), c.expected);
    EXPECT_EQ(state->thumbnailHeight(), c.expected);
  }
}

// ----- flags ---------------------------------------------------------------------------------

// The bits of VxModel's flag word, read one by one.
uint32_t modelFlagBits(const VxModel& m) {
  uint32_t bits = 0;
  for (int i = 0; i < 32; ++i)
    if (m.modelFlagForFlag(1u << i)) bits |= 1u << i;
  return bits;
}

template <class T>
struct Flag {
  const char* name;
  std::function<void(T&, bool)> set;
  // The mask itself, not a bit index: 16 means bit 4, as for isInTrash in the version table.
  uint32_t bit;
};

// Records with a word of their own: each flag sets its bit there and nothing in VxModel's.
template <class T>
void expectOwnWordFlags(uint32_t (T::*word)() const, const std::vector<Flag<T>>& flags) {
  for (const Flag<T>& f : flags) {
    SCOPED_TRACE(f.name);
    Ref<T> record = fresh<T>();
    // Taken before the setter runs, because the model word of a fresh record need not be zero;
    // what matters is that it ends unchanged.
    const uint32_t modelBits = modelFlagBits(*record);
    f.set(*record, true);
    // The comparison is with the bare mask, so the record's own word must start at zero and the
    // setter must touch no other bit. After isMagic on an album the word is exactly 0x8.
    EXPECT_EQ(((*record).*word)(), f.bit);
    EXPECT_EQ(platform::valueForGetter(*record, f.name), Value(true));
    f.set(*record, false);
    EXPECT_EQ(((*record).*word)(), 0u);
    EXPECT_EQ(modelFlagBits(*record), modelBits);
  }
}

// Records whose flags are bits of VxModel's word: each sets exactly its bit.
template <class T>
void expectModelWordFlags(const std::vector<Flag<T>>& flags) {
  for (const Flag<T>& f : flags) {
    SCOPED_TRACE(f.name);
    Ref<T> record = fresh<T>();
    // This word is shared with the base model and may already hold bits, so the checks compare
    // with what is found here. If it started as 0x1, setting bit 12 must give 0x1001 and clearing
    // it 0x1 again.
    const uint32_t before = modelFlagBits(*record);
    // If the bit were already set, setting it would change nothing and the next comparison would
    // pass without proving anything.
    ASSERT_EQ(before & f.bit, 0u);
    f.set(*record, true);
    EXPECT_EQ(modelFlagBits(*record), before | f.bit);
    EXPECT_EQ(platform::valueForGetter(*record, f.name), Value(true));
    f.set(*record, false);
    EXPECT_EQ(modelFlagBits(*record), before);
  }
}

// Bit positions are fixed class by class, and one flag name can sit at different bits: isHidden is
// 2 in a version but 4 in an album or folder, and isInTrash is 16 against 2. A version's word
// cannot be read with an album's masks.
TEST(RecordFlags, VersionAlbumAndFolderKeepTheirOwnWords) {
  expectOwnWordFlags<WZVersion>(&WZVersion::versionFlags,
                                {
                                    {"isEditable", &WZVersion::cacheIsEditable, 1},
                                    {"isHidden", &WZVersion::cacheIsHidden, 2},
                                    {"isFlagged", &WZVersion::cacheIsFlagged, 4},
                                    {"isOriginal", &WZVersion::cacheIsOriginal, 8},
                                    {"isInTrash", &WZVersion::cacheIsInTrash, 16},
                                    {"hasAdjustments", &WZVersion::cacheHasAdjustments, 32},
                                    {"hasEnabledAdjustments", &WZVersion::cacheHasEnabledAdjustments, 64},
                                });
  // Album and folder agree on the masks 0x1 to 0x10 and then part: 0x20 is customSortAvailable
  // here and isExpanded in a folder, and 0x40 differs as well.
  expectOwnWordFlags<WZAlbum>(&WZAlbum::albumFlags,
                              {
                                  {"isFavorite", &WZAlbum::cacheIsFavorite, 0x1},
                                  {"isInTrash", &WZAlbum::cacheIsInTrash, 0x2},
                                  {"isHidden", &WZAlbum::cacheIsHidden, 0x4},
                                  {"isMagic", &WZAlbum::cacheIsMagic, 0x8},
                                  {"sortAscending", &WZAlbum::cacheSortAscending, 0x10},
                                  {"customSortAvailable", &WZAlbum::cacheCustomSortAvailable, 0x20},
                                  {"publishSyncNeeded", &WZAlbum::cachePublishSyncNeeded, 0x40},
                              });
  expectOwnWordFlags<WZFolder>(
      &WZFolder::folderFlags,
      {
          {"isFavorite", &WZFolder::cacheIsFavorite, 0x1},
          {"isInTrash", &WZFolder::cacheIsInTrash, 0x2},
          {"isHidden", &WZFolder::cacheIsHidden, 0x4},
          {"isMagic", &WZFolder::cacheIsMagic, 0x8},
          {"sortAscending", &WZFolder::cacheSortAscending, 0x10},
          {"isExpanded", &WZFolder::cacheIsExpanded, 0x20},
          {"automaticallyGenerateFullSizePreviews", &WZFolder::cacheAutomaticallyGenerateFullSizePreviews, 0x40},
      });
  auto version = fresh<WZVersion>();
  // This flag lives in the version's own word at bit 16, above the seven flags of the table, which
  // end at 64. Equality with 0x10000 also shows that it sets none of those.
  version->setNeedsToUpdateMetadataChangeDate(true);
  EXPECT_EQ(version->versionFlags(), 0x10000u);
  // isNotEditable is the reverse of the isEditable bit, so it holds on a record where nothing has
  // set that bit, and the flag set above does not affect it.
  EXPECT_TRUE(version->isNotEditable());
  version->cacheIsEditable(true);
  EXPECT_FALSE(version->isNotEditable());
}

TEST(RecordFlags, OtherRecordsUseTheModelWordFromBitTwelve) {
  expectModelWordFlags<WZMaster>({
      {"isTrulyRaw", &WZMaster::cacheIsTrulyRaw, 1u << 12},
      {"fileIsReference", &WZMaster::cacheFileIsReference, 1u << 13},
      {"isExternallyEditable", &WZMaster::cacheIsExternallyEditable, 1u << 14},
      {"isMissing", &WZMaster::cacheIsMissing, 1u << 16},
      {"isInTrash", &WZMaster::cacheIsInTrash, 1u << 17},
      {"hasAttachments", &WZMaster::cacheHasAttachments, 1u << 18},
      {"hasNotes", &WZMaster::cacheHasNotes, 1u << 19},
  });
  auto master = fresh<WZMaster>();
  master->setRewroteMasterMetadata(true);
  EXPECT_TRUE(master->modelFlagForFlag(1u << 20));
  // Bit 12 is reused from class to class: it is isTrulyRaw in a master, thumbnailsCurrent in both
  // proxy states, isLowest in a place, hasChildren in a keyword and isExpanded in a stack state. A
  // mask for this word means something only together with the record's class.
  expectModelWordFlags<WZImageProxyState>({
      {"thumbnailsCurrent", &WZImageProxyState::cacheThumbnailsCurrent, 1u << 12},
      {"fullSizePreviewUpToDate", &WZImageProxyState::cacheFullSizePreviewUpToDate, 1u << 13},
  });
  expectModelWordFlags<QZImageProxyState>(
      {{"thumbnailsCurrent", &QZImageProxyState::cacheThumbnailsCurrent, 1u << 12}});
  expectModelWordFlags<WZPlace>({
      {"isLowest", &WZPlace::cacheIsLowest, 1u << 12},
      {"userDefined", &WZPlace::cacheUserDefined, 1u << 13},
  });
  expectModelWordFlags<WZKeyword>({{"hasChildren", &WZKeyword::cacheHasChildren, 1u << 12}});
  expectModelWordFlags<WZStackState>({{"isExpanded", &WZStackState::cacheIsExpanded, 1u << 12}});
}

// ----- derived readers -------------------------------------------------------------------------

TEST(RecordReaders, VersionDatesFallBackAsStored) {
  // The doubles go to the interval setters, with 0 for a date that is not stored. The Values are
  // what the four readers must then give, nil standing for no date.
  struct Case {
    double created, image, metadata;
    Value createDate, imageChange, metadataChange, lastModified;
  };
  // The rows pin two rules: a change date whose interval is 0 falls back to the creation date, and
  // the last modification is the later of the two change dates. So 5, 0, 0 gives 5 throughout, and
  // 5, 9, 7 gives change dates 9 and 7 and a last modification of 9. With nothing stored there is
  // nothing to fall back to, and the readers answer nil.
  for (const Case& c : {
           Case{0, 0, 0, Value(), Value(), Value(), Value()},
           Case{5, 0, 0, Date(5), Date(5), Date(5), Date(5)},
           Case{5, 7, 7, Date(5), Date(7), Date(7), Date(7)},  // equal: the image change date
           Case{5, 7, 9, Date(5), Date(7), Date(9), Date(9)},
           Case{5, 9, 7, Date(5), Date(9), Date(7), Date(9)},
       }) {
    auto v = fresh<WZVersion>();
    v->cacheCreateDateAsInterval(c.created);
    v->cacheExportImageChangeDateAsInterval(c.image);
    v->cacheExportMetadataChangeDateAsInterval(c.metadata);
    auto asValue = [](std::optional<Date> d) { return d ? Value(*d) : Value(); };
    EXPECT_EQ(asValue(v->createDate()), c.createDate);
    EXPECT_EQ(asValue(v->exportImageChangeDate()), c.imageChange);
    EXPECT_EQ(asValue(v->exportMetadataChangeDate()), c.metadataChange);
    EXPECT_EQ(asValue(v->lastModifiedDate()), c.lastModified);
  }
}

TEST(RecordReaders, VersionKeepsNoFieldForItsUnkeptColumnsAndNilZone) {
  auto v = fresh<WZVersion>();
  // A value selector needs a getter, so these three names cannot be read from a version record the
  // way the columns in the tables above can. Registering a getter for one fails here.
  for (const char* column : {"showInLibrary", "renderVersion", "adjSeqNum"})
    EXPECT_FALSE(v->getClass()->getter(column)) << column;
  // A null zone is accepted, and both readers must agree on it: no zone object, and a nil name.
  v->cacheImageTimeZone(nullptr);
  EXPECT_FALSE(v->imageTimeZone());
  EXPECT_TRUE(v->imageTimeZoneName().isNil());
  // The first call stores a point so that the second has something to remove; passing nil to a
  // fresh record would succeed even if the setter ignored it.
  v->cacheVideoInPoint("1/30");
  v->cacheVideoInPoint(Value());  // nil removes the key
  EXPECT_TRUE(v->videoInPoint().isNil());
  EXPECT_TRUE(v->videoOutPoint().isNil());
}

TEST(RecordReaders, PlaceNameDescribesItselfByItsName) {
  auto name = fresh<WZPlaceName>();
  EXPECT_EQ(name->description(), "");
  name->cacheDescription("Lyon");
  EXPECT_EQ(name->description(), "Lyon");
}

TEST(RecordClasses, JoinClassesHaveNoInstancesAndEveryRecordIsAModel) {
  // These classes have no factory, so no record can be created from the class object, yet they
  // stay within the WZModel hierarchy like most record classes below.
  for (const platform::Class* cls : {WZAlbumVersion::staticClass(), WZKeywordForVersion::staticClass(),
                                     WZPlaceForVersion::staticClass(), WZVersionFaceContent::staticClass()}) {
    SCOPED_TRACE(cls->name());
    EXPECT_FALSE(cls->hasFactory());
    EXPECT_TRUE(cls->isSubclassOf(WZModel::staticClass()));
  }
  for (const platform::Class* cls :
       {WZAlbum::staticClass(), WZFolder::staticClass(), WZVersion::staticClass(), WZMaster::staticClass(),
        WZVolume::staticClass(), WZImportGroup::staticClass(), WZKeyword::staticClass(), WZPlace::staticClass(),
        WZFaceName::staticClass(), WZImageProxyState::staticClass(), QZImageProxyState::staticClass(),
        WZStackEntry::staticClass(), WZStackState::staticClass(), WZCustomSortEntry::staticClass(),
        WZNote::staticClass()}) {
    SCOPED_TRACE(cls->name());
    EXPECT_TRUE(cls->hasFactory());
    EXPECT_TRUE(cls->isSubclassOf(WZModel::staticClass()));
    EXPECT_EQ(platform::Class::named(cls->name()), cls);
  }
  // The place name record derives from VxModel without WZModel in between, which is why it is
  // missing from the list above.
  EXPECT_FALSE(WZPlaceName::staticClass()->isSubclassOf(WZModel::staticClass()));
  EXPECT_TRUE(WZPlaceName::staticClass()->isSubclassOf(VxModel::staticClass()));
}

// ----- threads ---------------------------------------------------------------------------------

// One thread replaces a text field while another reads it: every read is one of the values
// written, whole (run once under ThreadSanitizer too).
TEST(RecordThreads, AWriterAndAReaderOfOneField) {
  auto album = fresh<WZAlbum>();
  // Forty characters exceed the in-place buffer of the usual std::string implementations, so such
  // a text lives on the heap, where a badly guarded replacement can do visible harm. The two
  // values differ in each character, so a mixture equals neither.
  const Value a(std::string(40, 'a')), b(std::string(40, 'b'));
  // Stored before the writer exists, so the reader's first read cannot find an unset name and
  // count it as bad.
  album->cacheName(a);
  // Each thread waits until the other has arrived, so the loops overlap; otherwise the writer
  // could be done before the first read.
  std::latch start(2);
  std::thread writer([&] {
    start.arrive_and_wait();
    for (int i = 0; i < 20000; ++i) album->cacheName(i % 2 ? a : b);
  });
  start.arrive_and_wait();
  int bad = 0;
  for (int i = 0; i < 20000; ++i) {
    // One read is kept and compared twice. Calling name() in each comparison could return b for
    // the first and a for the second, and a correct field would be counted as bad.
    Value read = album->name();
    if (read != a && read != b) ++bad;
  }
  // The writer holds the locals by reference, so it must end before they go away, and destroying a
  // std::thread that is still joinable terminates the program.
  writer.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
