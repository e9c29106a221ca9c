#pragma once
// WZVersion: one row of the version table: a photo, movie or sound as the user sees it, a
// rendition of one imported file (its master), with its name, rating, flags, dates, sizes,
// stack, project, places and image-proxy states.
//
// Fields follow the records' rule (WZModel.h): read and replaced under the model's spin
// lock; the BOOL columns are bits of the version's own flag word (VxModel's word is not
// touched). The fields made lazily (the image-proxy states, the video-column storage) are
// made outside the lock and installed under it only while still empty, so the first one
// stays.
//
//   if (!version->isOriginal() && !version->isInTrash()) show(version->name());

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library/model/WZModel.h"
#include "library/model/ZXSize.h"
#include "platform/SortDescriptor.h"
#include "platform/TimeZone.h"
#include "sql/VxLockedDictionary.h"
#include "store/VxTriValueFlags.h"

namespace QZN {

// The whole lengths of an aspect ratio ("4:3"); either pointer may be null.
void AspectRatioToWholeLengths(double ratio, uint64_t* first, uint64_t* second);
// The EXIF light source of each white-balance index 0 to 21.
inline constexpr uint64_t kWZWhiteBalanceLightSources[22] = {
    0, 1, 10, 3, 2, 4, 1006, 1007, 11, 1009, 1010, 1011, 1012, 13, 12, 1015, 1016, 1017, 1018, 1019, 1020, 1021};

class QZImageProxyState;
class WZAlbum;
class WZFolder;
class WZImageProxyState;
class WZMaster;
class WZPlace;
class WZThumbnailGroup;

class WZVersion : public WZModel {
  QUILLAN_CLASS
 public:
  // Bits of the version's flag word.
  static constexpr uint32_t kEditableFlag = 1;
  static constexpr uint32_t kHiddenFlag = 2;
  static constexpr uint32_t kFlaggedFlag = 4;
  static constexpr uint32_t kOriginalFlag = 8;  // left out by the version queries and the rating index
  static constexpr uint32_t kInTrashFlag = 16;
  static constexpr uint32_t kHasAdjustmentsFlag = 32;
  static constexpr uint32_t kHasEnabledAdjustmentsFlag = 64;
  static constexpr uint32_t kNeedsToUpdateMetadataChangeDateFlag = 0x10000;

  // A searchable-property cache: interned key texts to values.
  using PropertyCache = JVMB_QUILLA::VxLockedDictionary<Value, Value>;

  // init; runs initialize() once. Both initializers (by id and by uuid) go through it, so
  // every version has its tri-value flags.
  WZVersion();
  // A version that was never persisted first forgets its keyword and place ids in the
  // database's relationship caches.
  ~WZVersion() override;

  // +initialize: the property tables (initializeProperties), then the user default
  // "defaultRenderVersionForExistingVersions" = 2. Runs once; later calls do nothing.
  static void initialize();
  // +initializeProperties: the tables of the version's property keys.
  static void initializeProperties();

  // ===== Life cycle ======================================================================

  // Replaces the uuid under the spin lock while the version is not persisted; nothing for a
  // persisted version.
  void setUuid(const Value& uuid);
  // NO for a deleted or not persisted version; else drops the searchable-property caches
  // and, when nobody but the cache and the flush pass holds it, uncaches it and answers YES.
  bool flushModel() override;
  // The base description, with the stack uuid when the version is in a stack.
  std::string description() const override;
  // The version itself; versionNotInTrash nil when it is in the trash.
  Ref<WZVersion> version() { return Ref<WZVersion>(this); }
  Ref<WZVersion> versionNotInTrash() { return isInTrash() ? nullptr : Ref<WZVersion>(this); }

  // ===== Column setters (the row loader's) ================================================

  void cacheName(Value v) { wzLockedStore(_spinlock, m_name, std::move(v)); }
  void cacheFileName(Value v) { wzLockedStore(_spinlock, m_fileName, std::move(v)); }
  void cacheStackUuid(Value v) { wzLockedStore(_spinlock, m_stackUuid, std::move(v)); }
  void cacheMasterUuid(Value v) { wzLockedStore(_spinlock, m_masterUuid, std::move(v)); }
  void cacheMasterId(Value v) { wzLockedStore(_spinlock, m_masterId, std::move(v)); }
  void cacheRawMasterUuid(Value v) { wzLockedStore(_spinlock, m_rawMasterUuid, std::move(v)); }
  void cacheNonRawMasterUuid(Value v) { wzLockedStore(_spinlock, m_nonRawMasterUuid, std::move(v)); }
  void cacheProjectUuid(Value v) { wzLockedStore(_spinlock, m_projectUuid, std::move(v)); }
  void cacheThumbnailGroup(Value v) { wzLockedStore(_spinlock, m_thumbnailGroup, std::move(v)); }
  void cacheVersionNumber(int64_t n) { wzLockedStore(_spinlock, m_versionNumber, n); }
  // Keeps the low 16 bits.
  void cacheMainRating(int64_t rating) { wzLockedStore(_spinlock, m_mainRating, static_cast<int16_t>(rating)); }
  void cacheSupportedStatus(int32_t status) { wzLockedStore(_spinlock, m_supportedStatus, status); }
  // Keeps the label's 32-bit value.
  void cacheColorLabelIndex(const Value& v) { wzLockedStore(_spinlock, m_colorLabelIndex, v.intValue()); }
  void cacheMasterHeight(Value v) { wzLockedStore(_spinlock, m_masterHeight, std::move(v)); }
  void cacheMasterWidth(Value v) { wzLockedStore(_spinlock, m_masterWidth, std::move(v)); }
  void cacheProcessedHeight(Value v) { wzLockedStore(_spinlock, m_processedHeight, std::move(v)); }
  void cacheProcessedWidth(Value v) { wzLockedStore(_spinlock, m_processedWidth, std::move(v)); }
  void cacheRotation(Value v) { wzLockedStore(_spinlock, m_rotation, std::move(v)); }
  void cacheOverridePlaceId(Value v) { wzLockedStore(_spinlock, m_overridePlaceId, std::move(v)); }
  void cacheExifLatitude(Value v) { wzLockedStore(_spinlock, m_exifLatitude, std::move(v)); }
  void cacheExifLongitude(Value v) { wzLockedStore(_spinlock, m_exifLongitude, std::move(v)); }
  void cacheIsEditable(bool yes) { m_versionFlags.set(_spinlock, yes, kEditableFlag); }
  void cacheIsHidden(bool yes) { m_versionFlags.set(_spinlock, yes, kHiddenFlag); }
  void cacheIsFlagged(bool yes) { m_versionFlags.set(_spinlock, yes, kFlaggedFlag); }
  void cacheIsOriginal(bool yes) { m_versionFlags.set(_spinlock, yes, kOriginalFlag); }
  void cacheIsInTrash(bool yes) { m_versionFlags.set(_spinlock, yes, kInTrashFlag); }
  void cacheHasAdjustments(bool yes) { m_versionFlags.set(_spinlock, yes, kHasAdjustmentsFlag); }
  void cacheHasEnabledAdjustments(bool yes) { m_versionFlags.set(_spinlock, yes, kHasEnabledAdjustmentsFlag); }
  void setNeedsToUpdateMetadataChangeDate(bool yes) {
    m_versionFlags.set(_spinlock, yes, kNeedsToUpdateMetadataChangeDateFlag);
  }
  // Dates as seconds since 2001-01-01 GMT; 0 means none.
  void cacheCreateDateAsInterval(double s) { wzLockedStore(_spinlock, m_createDate, s); }
  void cacheExportImageChangeDateAsInterval(double s) { wzLockedStore(_spinlock, m_exportImageChangeDate, s); }
  void cacheExportMetadataChangeDateAsInterval(double s) { wzLockedStore(_spinlock, m_exportMetadataChangeDate, s); }
  // The same from a date (0 for nil).
  void cacheCreateDate(std::optional<platform::Date> d) { cacheCreateDateAsInterval(secondsOf(d)); }
  void cacheExportImageChangeDate(std::optional<platform::Date> d) {
    cacheExportImageChangeDateAsInterval(secondsOf(d));
  }
  void cacheExportMetadataChangeDate(std::optional<platform::Date> d) {
    cacheExportMetadataChangeDateAsInterval(secondsOf(d));
  }
  // The image date, as the loader makes it in the version's time zone.
  void cacheImageDate(std::optional<platform::Date> d) { wzLockedStore(_spinlock, m_imageDate, d); }
  // The zone of the image date; nil is kept as the null marker.
  void cacheImageTimeZone(Ref<platform::TimeZone> zone) {
    wzLockedStore(_spinlock, m_imageTimeZone, zone ? Value(zone) : g_null);
  }
  // Nil removes the key; else the storage is made when missing and the key set.
  void cacheVideoInPoint(Value v) { cacheVideoColumn("videoInPoint", std::move(v)); }
  void cacheVideoOutPoint(Value v) { cacheVideoColumn("videoOutPoint", std::move(v)); }
  void cacheVideoPosterFramePoint(Value v) { cacheVideoColumn("videoPosterFramePoint", std::move(v)); }
  // Columns the record keeps no field for (the zone is kept in place of its name).
  void cacheImageTimeZoneName(const Value&) {}
  void cacheRenderVersion(int64_t) {}
  void cacheAdjSequenceNumber(int64_t) {}
  void cacheAdjSeqNum(int64_t n) { cacheAdjSequenceNumber(n); }

  // ===== Readers ==========================================================================

  Value name() const { return wzLockedCopy(_spinlock, m_name); }
  Value fileName() const { return wzLockedCopy(_spinlock, m_fileName); }
  int64_t versionNumber() const { return wzLockedCopy(_spinlock, m_versionNumber); }
  Value masterUuid() const { return wzLockedCopy(_spinlock, m_masterUuid); }
  Value masterId() const { return wzLockedCopy(_spinlock, m_masterId); }  // nil below minor 90
  Value rawMasterUuid() const { return wzLockedCopy(_spinlock, m_rawMasterUuid); }
  Value nonRawMasterUuid() const { return wzLockedCopy(_spinlock, m_nonRawMasterUuid); }
  Value projectUuid() const { return wzLockedCopy(_spinlock, m_projectUuid); }
  Value stackUuid() const { return wzLockedCopy(_spinlock, m_stackUuid); }  // nil: in no stack
  Value thumbnailGroup() const { return wzLockedCopy(_spinlock, m_thumbnailGroup); }
  Value overridePlaceId() const { return wzLockedCopy(_spinlock, m_overridePlaceId); }
  Value exifLatitude() const { return wzLockedCopy(_spinlock, m_exifLatitude); }
  Value exifLongitude() const { return wzLockedCopy(_spinlock, m_exifLongitude); }
  int64_t mainRating() const { return wzLockedCopy(_spinlock, m_mainRating); }
  Value mainRatingAsNumber() const { return Value(mainRating()); }
  int64_t previousMainRating() const { return m_previousMainRating; }  // nothing writes it: 0
  Value colorLabelIndex() const { return Value(wzLockedCopy(_spinlock, m_colorLabelIndex)); }
  Value masterHeight() const { return wzLockedCopy(_spinlock, m_masterHeight); }
  Value masterWidth() const { return wzLockedCopy(_spinlock, m_masterWidth); }
  Value processedHeight() const { return wzLockedCopy(_spinlock, m_processedHeight); }
  Value processedWidth() const { return wzLockedCopy(_spinlock, m_processedWidth); }
  Value rotation() const { return wzLockedCopy(_spinlock, m_rotation); }
  int32_t supportedStatus() const { return wzLockedCopy(_spinlock, m_supportedStatus); }
  bool isEditable() const { return m_versionFlags.test(kEditableFlag); }
  bool isNotEditable() const { return !isEditable(); }
  bool isHidden() const { return m_versionFlags.test(kHiddenFlag); }
  bool isFlagged() const { return m_versionFlags.test(kFlaggedFlag); }
  bool isOriginal() const { return m_versionFlags.test(kOriginalFlag); }
  bool isInTrash() const { return m_versionFlags.test(kInTrashFlag); }
  bool hasAdjustments() const { return m_versionFlags.test(kHasAdjustmentsFlag); }
  bool hasEnabledAdjustments() const { return m_versionFlags.test(kHasEnabledAdjustmentsFlag); }
  bool needsToUpdateMetadataChangeDate() const { return m_versionFlags.test(kNeedsToUpdateMetadataChangeDateFlag); }
  uint32_t versionFlags() const { return m_versionFlags.word(); }
  const Ref<JVMB_QUILLA::VxTriValueFlags>& triValueFlagsForTesting() const { return m_triValueFlags; }
  std::optional<platform::Date> imageDate() const { return wzLockedCopy(_spinlock, m_imageDate); }
  // Nil when none was found for the row's name.
  Ref<platform::TimeZone> imageTimeZone() const {
    return wzLockedCopy(_spinlock, m_imageTimeZone).objectAs<platform::TimeZone>();
  }
  // The zone's name, nil without a zone.
  Value imageTimeZoneName() const;
  Value videoInPoint() const { return videoColumn("videoInPoint"); }
  Value videoOutPoint() const { return videoColumn("videoOutPoint"); }
  Value videoPosterFramePoint() const { return videoColumn("videoPosterFramePoint"); }

  // Dates: the seconds as stored, and as dates.
  double createDateAsInterval() const { return wzLockedCopy(_spinlock, m_createDate); }
  double exportImageChangeDateAsInterval() const { return wzLockedCopy(_spinlock, m_exportImageChangeDate); }
  double exportMetadataChangeDateAsInterval() const { return wzLockedCopy(_spinlock, m_exportMetadataChangeDate); }
  // Nil when the stored seconds are 0.
  std::optional<platform::Date> createDate() const override { return dateOf(createDateAsInterval()); }
  std::optional<platform::Date> raw_exportImageChangeDate() const { return dateOf(exportImageChangeDateAsInterval()); }
  std::optional<platform::Date> raw_exportMetadataChangeDate() const {
    return dateOf(exportMetadataChangeDateAsInterval());
  }
  // createDate when the stored seconds are 0.
  std::optional<platform::Date> exportImageChangeDate() const;
  std::optional<platform::Date> exportMetadataChangeDate() const;
  // The metadata change date when it is later than the image change date, else the image
  // change date.
  std::optional<platform::Date> lastModifiedDate() const override;

  // ===== Sizes and rotation ===============================================================

  // The master's width and height (0 for a nil number).
  ZXSize masterSize() const;
  // The processed width and height (0 for a nil number).
  ZXSize masterSizeWithGeometry() const;
  // The rotation's integer value, 0 when nil.
  int64_t rotationAsInteger() const { return rotation().longLongValue(); }
  // masterSize, width and height exchanged for a rotation of 90 or 270.
  ZXSize masterSizeWithRotation() const;
  // Zero, whatever the master.
  ZXSize masterSizeForMaster(const WZMaster*) const { return ZXZeroSize; }
  // The quarter turns of `degrees`, 0 to 3 (truncated toward zero, then modulo 4).
  static int64_t rotationIndexFromValue(int64_t degrees);

  // ===== Relations ========================================================================

  // The master: from minor version 90 by masterId, falling back to masterUuid; below it by
  // masterUuid. Nil when none is found.
  Ref<WZMaster> master() const;
  Ref<WZMaster> rawMaster() const;
  Ref<WZMaster> nonRawMaster() const;
  // The master of a RAW+JPEG pair that is not the primary one; nil for no pair.
  Ref<WZMaster> alternateMaster() const;
  Value alternateMasterUuid() const;
  // Both RAW and non-RAW uuids set; RAW primary; JPEG primary (by text equality).
  bool isRawPlusJpeg() const { return !rawMasterUuid().isNil() && !nonRawMasterUuid().isNil(); }
  bool isRawPrimary() const { return isRawPlusJpeg() && masterUuid() == rawMasterUuid(); }
  bool isJpegPrimary() const { return isRawPlusJpeg() && masterUuid() == nonRawMasterUuid(); }
  // The project folder of projectUuid, else the master's project.
  Ref<WZFolder> project() const;
  // The manual albums that hold the version (nil when none).
  std::optional<JVMB_QUILLA::VxModelSet> manualAlbums() const;
  // The database's thumbnail-group object of thumbnailGroup; nil without a group.
  Ref<WZThumbnailGroup> thumbnailGroupObject() const;
  // YES in no stack; else whether the version is its stack's first.
  bool isPick() const;
  // One more than the largest version number among the versions of the master (both masters
  // of a RAW+JPEG pair).
  Value versionCounter() const;
  Ref<WZPlace> overridePlace() const;
  Ref<WZPlace> mostSpecificPlace() const;
  Ref<WZPlace> smallestPlace() const;
  // The override place, else the most specific place.
  Ref<WZPlace> checkedPlace() const;
  bool hasBlankMaster() const;

  // ===== Forwarders (nil, NO or 0 without the record between) =============================

  Value folderName() const;
  Value projectDisplayName() const;
  Value projectName() const;
  Value masterLocation() const;
  // The first date of the project's date range.
  std::optional<platform::Date> projectDate() const;
  Value originalFileName() const;
  Value originalFilePath() const;
  Value fileSize() const;
  Value importGroupName() const;
  bool isExternallyEditable() const;
  bool isMissing() const;
  bool isFileOffline() const;
  bool isFileLikelyAvailable() const;
  bool isFileReference() const;
  // The primary master's real availability.
  bool isFileAvailable() const;
  bool isImageContent() const { return isImage(); }

  // ===== Kind of media ====================================================================

  // From the master table's "type" row-id index when the master id is in one of its lists,
  // else from the master record; NO without a master.
  bool isAudio() const;
  bool isMovie() const;
  bool isImage() const;

  // ===== Smart-album filters ==============================================================

  // YES for a nil or disabled query or one without select; else whether its select matches
  // the version.
  bool evaluateFilter(const Ref<platform::Object>& query) const;
  // The versions the query's select matches; with no select, the collection as a set (a set
  // given is answered itself). Empty for an empty result.
  static JVMB_QUILLA::VxModelSet versionsPassingFilter(const JVMB_QUILLA::VxModelCollection& versions,
                                                       const Ref<platform::Object>& query);

  // ===== Writers that change nothing here ================================================

  bool _copyPreviewToVersion(WZVersion*) { return false; }
  Ref<WZVersion> newVersionWithNotifications(bool) { return nullptr; }
  Ref<WZVersion> copyVersionToMasterUuidMapper(WZMaster*, const Value&) { return nullptr; }
  bool useOriginalImageForFullSizePreview() const { return false; }
  Value versionPBoardData() const { return Value(); }
  void setName(const Value&) {}
  void setValueForKeyType(const Value&, const std::string&, int64_t) {}
  void setValueForKeyPath(const Value&, const std::string&) {}
  void setValueForUndefinedKey(const Value&, const std::string&) {}
  void removePropertyForKeyPath(const std::string&) {}
  void updateModDate() {}
  void updateExportImageChangeDate() {}
  void verifyOverridePlace() {}
  void kvoNotifyOnKey(const std::string&) {}
  void resetMasterLocation() {}
  void imageAdjustmentsChanged() {}
  void updateHasAdjustmentsHasEnabledAdjustmentsPreserveThumbs(bool, bool, bool) {}
  static void undoRedoSetRotationExportImageDateVersionAddress(const Value&, const Value&, const Value&) {}
  // Stores the size under "FileSize" in the basic properties (nothing for nil).
  void receiveFileSize(const Value& size);

  // ===== Searchable-property caches =======================================================
  // A nil cache is not loaded; an existing one, even empty, is loaded and never reloaded
  // until dropped. Each load makes its empty cache first, so a failed load still counts.

  // The cache of type 3, 4, 7, 8 or 9 as it is (nil when not loaded); nil for other types.
  Ref<PropertyCache> propertyValueCacheForPropertyType(int32_t type) const;
  bool hasLoadedExifPropertyCache() const { return wzLockedCopy(_spinlock, m_exifProperties) != nullptr; }
  bool hasLoadedIptcPropertyCache() const { return wzLockedCopy(_spinlock, m_iptcProperties) != nullptr; }
  bool hasLoadedOtherPropertyCache() const { return wzLockedCopy(_spinlock, m_customProperties) != nullptr; }
  bool hasLoadedStatisticCache() const { return wzLockedCopy(_spinlock, m_statistics) != nullptr; }
  // Make the empty cache when missing (the custom-info and adjustment caches together).
  void createExifPropertyCache();
  void createIptcPropertyCache();
  void createOtherPropertyCache();
  void createStatisticCache();
  // All of them; no statistics for an original.
  void createSearchablePropertyCache();
  // Drops the five metadata caches (the basic properties stay); nothing when none is loaded.
  void clearSearchablePropertyCache();
  // Load one cache of this version (the custom/adjustment pair for the other properties).
  void fetchExifProperties();
  void fetchIptcProperties();
  void fetchOtherProperties();
  void fetchStatisticProperties();
  // 3 EXIF, 4 IPTC, 9 statistics, 5 nothing, any other the custom/adjustment pair.
  void fetchSearchablePropertiesWithType(int32_t type);
  // Batch loads: one statement per table for the versions whose cache is not loaded.
  static void prefetchExifPropertiesForVersions(const JVMB_QUILLA::VxModelCollection& versions);
  static void prefetchIptcPropertiesForVersions(const JVMB_QUILLA::VxModelCollection& versions);
  static void prefetchOtherPropertiesForVersions(const JVMB_QUILLA::VxModelCollection& versions);
  static void prefetchStatisticPropertiesForVersions(const JVMB_QUILLA::VxModelCollection& versions);
  // IPTC, then other.
  static void prefetchSearchablePropertiesForVersions(const JVMB_QUILLA::VxModelCollection& versions);
  // EXIF, IPTC, other, statistics.
  static void prefetchAllSearchablePropertiesForVersions(const JVMB_QUILLA::VxModelCollection& versions);

  // ===== Property dictionaries ============================================================
  // The caches themselves (live), loaded on first use.

  Ref<PropertyCache> exifProperties();
  // Loads, then sets "Keywords" from the version's keywords.
  Ref<PropertyCache> iptcProperties();
  Ref<PropertyCache> customProperties();
  Ref<PropertyCache> customInfo() { return customProperties(); }
  Ref<PropertyCache> adjustmentProperties();
  // Nil for an original.
  Ref<PropertyCache> statistics();
  // The basic properties, built on first use.
  Ref<PropertyCache> basicProperties();
  // A new dictionary of the basic texts that searches store.
  platform::Value storedBasicProperties();
  // Place-type key to the place's name; nil without places.
  platform::Value placesProperties();
  // "kPlaceType" to the checked place and each place under its type's key; empty without
  // a checked place.
  platform::Value placeHierarchyByType();

  // ===== Derived values ===================================================================

  // "WhiteBalance" when 0, else "LightSource", else the light source of "WhiteBalanceIndex".
  Value whiteBalance();
  // Bit 0 of "exifProperties.Flash".
  bool flashFired();
  bool hasLocation() const { return !exifLatitude().isNil() && !exifLongitude().isNil(); }
  Value cameraModelFromExif();
  // The localized "pixelSizeFormat" of width and height.
  static std::string searchFormattedPixelSize(ZXSize size);

  // ===== Places ===========================================================================

  // The set of the version's place ids.
  Value placeIds() const;
  bool hasPlaces() const { return placeIds().count() != 0; }
  // The version's places; nil when it has none.
  std::optional<JVMB_QUILLA::VxModelSet> places() const;
  Value placeNameForType(int32_t type) const;
  Value localizedPlaceName() const;
  Value localizedCountryName() const { return placeNameForType(1); }
  Value localizedProvinceName() const { return placeNameForType(2); }
  Value localizedCountyName() const { return placeNameForType(4); }
  Value localizedCityName() const { return placeNameForType(16); }
  Value localizedNeighborhoodName() const { return placeNameForType(43); }
  Value localizedAoiName() const { return placeNameForType(45); }
  Value localizedPoiName() const { return placeNameForType(47); }
  // Forget the version's entry in the database's place-id relationship cache.
  void clearPlaceIdsCache() const;
  void addPlaces(const Value&) {}

  // ===== Keywords =========================================================================

  // The version's keywords; nil when none.
  std::optional<JVMB_QUILLA::VxModelSet> keywords() const;
  // Sorted by the keywords' order; nil when none.
  std::optional<JVMB_QUILLA::VxModelArray> sortedKeywords() const;
  // The distinct names in numeric order; nil without keywords.
  Value keywordNames() const { return keywordNamesWithTruncationIncludeParents(false, false); }
  // Names cut to 64 UTF-16 units (never inside a character) with truncation; the parents'
  // names too with includeParents.
  Value keywordNamesWithTruncationIncludeParents(bool truncation, bool includeParents) const;
  // The names joined with ", "; nil without keywords.
  Value keywordNamesAsString() const;
  // Sets the IPTC cache's "Keywords" from the keyword names (removed without keywords).
  void loadIptcKeywords();
  // Records the keywords' ids for the version in the database's relationship cache.
  void cacheKeywords(const JVMB_QUILLA::VxModelCollection& keywords) const;
  // Forget the version's entry in the database's keyword-id relationship cache.
  void clearKeywordCache() const;
  // Flag 1 of the tri-value flags, settled from the keyword ids when unknown.
  bool hasKeywords() const;
  void setHasKeywords(bool yes) const;
  void setHasKeywordsToUnknown() const;

  // ===== Property writers and maintenance =================================================

  void setSearchablePropertyForKeyWithTypeWithPropertyValue(const Value&, int32_t, const Value&) {}
  void removeSearchablePropertyForKeyWithType(const Value&, int32_t) {}
  // Marks the metadata change date to update, except for types 8, 9, 10 and originals.
  void updateMetadataChangeDateForPropertyType(int32_t type);
  // Refreshes the cached basic properties for a changed key path.
  void updatePropertiesForKeyPath(const std::string& keyPath);
  // Deletes the property rows of the versions (a nil database: the default one), in chunks
  // of deleteChunkSize() ids when the list is longer.
  static void deleteSearchablePropertiesForVersionIdsFromDatabase(JVMB_QUILLA::VxRidList* ids, WZDatabase* database);
  // The arguments of the delete rounds: the whole list, or arrays of at most
  // deleteChunkSize() ids when the list has that many or more.
  static std::vector<Value> propertyDeleteChunks(JVMB_QUILLA::VxRidList* ids);
  static uint64_t deleteChunkSize();
  static void setDeleteChunkSizeForTesting(uint64_t size);  // 0: the standard 4,500,000

  // ===== Value access by key path =========================================================

  // A group path ("exifProperties.Make") through valueForKeyType; any other path by the
  // platform's key-value lookup.
  Value valueForKeyPath(const std::string& keyPath);
  // The value of the bare key in the group of that property type.
  Value valueForKeyType(const std::string& key, int32_t type);
  // The image-proxy state's value for the key; nil without a state.
  Value valueForUndefinedKey(const std::string& key);

  // ===== Sorting and display texts ========================================================

  // The descriptors of a version sort key path (nil: "exifProperties.ImageDate").
  static std::vector<Ref<platform::SortDescriptor>> sortDescriptorsForKeyPathAscending(const Value& keyPath,
                                                                                       bool ascending);
  // Nil for an empty array; else the versions sorted by those descriptors.
  static std::optional<std::vector<Ref<WZVersion>>> sortVersionsByKeyPathAscending(
      const std::vector<Ref<WZVersion>>& versions, const Value& keyPath, bool ascending);
  // The localized "pixelSizeFormatWithMegapixels" of width, height and megapixels, with the
  // locale's decimal separator.
  static std::string formattedPixelSize(ZXSize size);
  // Replaces the locale's decimal separator (nullopt: the locale's again).
  static void setDecimalSeparatorForTesting(std::optional<std::string> separator);
  static std::string orientationStringForSize(ZXSize size);
  static double aspectRatioForSize(ZXSize size) { return ZXSizeAspectRatio(size); }
  static std::string formattedAspectRatioForSize(ZXSize size);
  // The name of the colour label; nil for a negative index or a label without a name.
  Value colorLabelName() const;

  // ===== Class operations =================================================================

  // The versions of the library (the default database) not original and not in the trash.
  static std::optional<JVMB_QUILLA::VxModelSet> versionsForLibrary();
  static std::optional<JVMB_QUILLA::VxModelSet> versionsForMasters(const JVMB_QUILLA::VxModelCollection& masters);
  // These answer nil for an empty collection of uuids.
  static std::optional<JVMB_QUILLA::VxModelSet> versionsForMasterUuidsFromDatabase(const Value& uuids,
                                                                                   JVMB_QUILLA::VxDatabase* database);
  static std::optional<JVMB_QUILLA::VxModelSet> versionsForProject(const WZFolder* project);
  static std::optional<JVMB_QUILLA::VxModelSet> versionsForProjectUuidsFromDatabase(const Value& uuids,
                                                                                    JVMB_QUILLA::VxDatabase* database);
  static std::optional<JVMB_QUILLA::VxModelSet> versionsForProjectUuidFromDatabase(const Value& uuid,
                                                                                   JVMB_QUILLA::VxDatabase* database);
  static std::optional<JVMB_QUILLA::VxModelSet> versionsForStackUuidsFromDatabase(const Value& uuids,
                                                                                  JVMB_QUILLA::VxDatabase* database);
  static std::optional<JVMB_QUILLA::VxModelSet> versionsForStackUuidFromDatabase(const Value& uuid,
                                                                                 JVMB_QUILLA::VxDatabase* database);
  // The largest version number among the versions of the masters; the number 0 for none.
  static Value maxVersionNumberForMasterUuidsFromDatabase(const Value& uuids, JVMB_QUILLA::VxDatabase* database);
  // The versions shown in the project's manual albums whose project is another; nil for none.
  static std::optional<JVMB_QUILLA::VxModelSet> versionsExternalToProject(const WZFolder* project);
  // The version at the address; nil when its database is not registered.
  static Ref<WZVersion> versionForAddress(JVMB_QUILLA::VxAddress* address);
  // Whether every non-nil project uuid after the first equals it (a nil differs); YES for none.
  static bool allInSameProject(const JVMB_QUILLA::VxModelCollection& versions);
  // The earliest and latest image dates, in the versions' order (equal dates keep the first
  // holder); nullopt when no version has a date.
  static std::optional<std::pair<platform::Date, platform::Date>> dateRangeOfVersions(
      const JVMB_QUILLA::VxModelCollection& versions);
  // Loads the named relations ("master", "alternateMaster", "keywords", "places") of the
  // versions with one query each.
  static void prefetchRelationshipsForObjects(const Value& relationships,
                                              const JVMB_QUILLA::VxModelCollection& versions);

  // The zone of that name, shared by all versions (one zone object per name); nil for a name
  // that is nil, no text or unknown, which is remembered as unknown.
  static Ref<platform::TimeZone> timeZoneForName(const Value& name);

  // ===== Image-proxy states ===============================================================

  // Attach a state loaded elsewhere; a version keeps the first one attached. The thumbnail
  // state is then told the version's id.
  void setImageProxyState(Ref<WZImageProxyState> state);
  void setQZImageProxyState(Ref<QZImageProxyState> state);
  // The attached state; when none is, the state of the version's uuid fetched from the
  // version's database (outside the lock) and kept unless another was attached meanwhile.
  Ref<WZImageProxyState> imageProxyState();
  Ref<QZImageProxyState> ipImageProxyState();

 private:
  // The names of an array of texts joined with ", "; nil for nil.
  static Value joinedWithCommaSpace(const Value& names);
  static double secondsOf(const std::optional<platform::Date>& d) {
    return d ? d->timeIntervalSinceReferenceDate() : 0;
  }
  static std::optional<platform::Date> dateOf(double seconds) {
    return seconds == 0 ? std::nullopt : std::optional<platform::Date>(platform::Date(seconds));
  }
  // The attached state of `field`, else the fetched one, kept unless one came meanwhile.
  template <class State>
  Ref<State> attachedOrFetchedState(Ref<State>& field);
  void cacheVideoColumn(const char* key, Value value);
  Value videoColumn(const char* key) const;
  // Makes the video-column storage outside the lock and installs it while still missing.
  Ref<JVMB_QUILLA::VxLockedDictionary<std::string, Value>> createVideoStorageIfMissing();

  Value m_name;
  int64_t m_versionNumber = 0;
  Value m_masterUuid;  // the primary master
  Value m_masterId;
  Value m_rawMasterUuid;     // the RAW master of a RAW+JPEG pair
  Value m_nonRawMasterUuid;  // the JPEG master of a RAW+JPEG pair
  Value m_fileName;
  Value m_projectUuid;  // the project (event)
  Value m_stackUuid;
  std::optional<platform::Date> m_imageDate;
  Value m_imageTimeZone;  // a TimeZone, or g_null when none was found
  int32_t m_colorLabelIndex = 0;
  int16_t m_mainRating = 0;
  int16_t m_previousMainRating = 0;
  WZFlagWord m_versionFlags;
  Ref<JVMB_QUILLA::VxTriValueFlags> m_triValueFlags;  // flag 1: whether the version has keywords
  Value m_masterHeight;
  Value m_masterWidth;
  Value m_processedHeight;
  Value m_processedWidth;
  Value m_rotation;  // degrees
  Ref<WZImageProxyState> m_imageProxyState;
  Ref<QZImageProxyState> m_ipImageProxyState;
  double m_createDate = 0;
  double m_exportImageChangeDate = 0;
  double m_exportMetadataChangeDate = 0;
  Value m_thumbnailGroup;
  Value m_overridePlaceId;
  Value m_exifLatitude;
  Value m_exifLongitude;
  // The computed basic properties and the five searchable-property caches (EXIF, IPTC,
  // custom, adjustment, statistics); nil while not loaded.
  Ref<PropertyCache> m_basicProperties;
  Ref<PropertyCache> m_exifProperties;
  Ref<PropertyCache> m_iptcProperties;
  Ref<PropertyCache> m_customProperties;
  Ref<PropertyCache> m_adjustmentProperties;
  Ref<PropertyCache> m_statistics;
  Ref<JVMB_QUILLA::VxLockedDictionary<std::string, Value>> m_videoColumnsStorage;  // made on first need
  int32_t m_supportedStatus = 0;
};

}  // namespace QZN
