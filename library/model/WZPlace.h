#pragma once
// WZPlace: one row of the place table of the properties file: a named area (a country, a
// province, a city, a point of interest and others) or a place the user defined, with its
// type code, bounding box in degrees, centroid and boundary shapes.
//
// Fields follow the records' rule (WZModel.h); "isLowest" and "userDefined" are bits 12
// and 13 of VxModel's flag word. The four bounds are stored together under the lock.
//
// Places are found by name (LIKE over their names, texts bound and escaped), by record
// locator, by point (the R-tree of the boxes, then the boundary shapes of WZPlaceShapes.h)
// and by containment of boxes. The R-tree keeps 32-bit bounds rounded outwards, so the
// containment searches check their candidates against the places' own bounds.
//
// Threading: fields as every record's; the display name is cached under the spin lock; the
// preferred language code is worked out once per process. Any thread.
//
//   Ref<WZPlace> place = WZPlace::mostSpecificPlaceFromPlaces(*places);
//   if (place->type() == 16) ...   // a city

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/model/WZModel.h"
#include "platform/Geometry.h"
#include "store/VxModelCollections.h"

namespace JVMB_QUILLA {
class VxRidList;
}

namespace QZN {

class WZPlaceShape;

class WZPlace : public WZModel {
  QUILLAN_CLASS
 public:
  static constexpr uint32_t kIsLowestFlag = 1u << 12;
  static constexpr uint32_t kUserDefinedFlag = 1u << 13;

  // The bounding box in degrees.
  struct Bounds {
    double minLongitude = 0;
    double maxLongitude = 0;
    double minLatitude = 0;
    double maxLatitude = 0;
  };

  WZPlace();
  ~WZPlace() override;

  // ===== Column setters (the row loader's) ================================================

  void cacheDefaultName(Value v) { wzLockedStore(_spinlock, m_defaultName, std::move(v)); }
  void cacheCentroid(Value v) { wzLockedStore(_spinlock, m_centroid, std::move(v)); }
  void cacheRecordLocator(Value v) { wzLockedStore(_spinlock, m_recordLocator, std::move(v)); }
  void cacheType(int32_t type) { wzLockedStore(_spinlock, m_type, type); }
  void cacheIsLowest(bool yes) { setModelFlagToForFlag(yes, kIsLowestFlag); }
  void cacheUserDefined(bool yes) { setModelFlagToForFlag(yes, kUserDefinedFlag); }
  void cacheGeoVersion(double version) { wzLockedStore(_spinlock, m_geoVersion, version); }
  // The four bounds in one locked stretch.
  void cacheMinLongitudeMaxLongitudeMinLatitudeMaxLatitude(double minLongitude, double maxLongitude, double minLatitude,
                                                           double maxLatitude) {
    wzLockedStore(_spinlock, m_bounds, Bounds{minLongitude, maxLongitude, minLatitude, maxLatitude});
  }
  // Seconds since 2001-01-01 GMT; a creation time of 0 means none.
  void cacheCreateDateAsInterval(double s) { wzLockedStore(_spinlock, m_createDate, s); }
  void cacheModDateAsInterval(double s) { wzLockedStore(_spinlock, m_modDate, s); }

  // ===== Readers ==========================================================================

  Value defaultName() const { return wzLockedCopy(_spinlock, m_defaultName); }
  Value recordLocator() const { return wzLockedCopy(_spinlock, m_recordLocator); }
  int32_t type() const { return wzLockedCopy(_spinlock, m_type); }
  bool isLowest() const { return modelFlagForFlag(kIsLowestFlag); }
  bool userDefined() const { return modelFlagForFlag(kUserDefinedFlag); }
  double geoVersion() const { return wzLockedCopy(_spinlock, m_geoVersion); }
  Bounds bounds() const { return wzLockedCopy(_spinlock, m_bounds); }
  double minLongitude() const { return bounds().minLongitude; }
  double maxLongitude() const { return bounds().maxLongitude; }
  double minLatitude() const { return bounds().minLatitude; }
  double maxLatitude() const { return bounds().maxLatitude; }
  // A point text "{x, y}": x the longitude, y the latitude.
  Value centroid() const { return wzLockedCopy(_spinlock, m_centroid); }
  double createDateAsInterval() const { return wzLockedCopy(_spinlock, m_createDate); }
  double modDateAsInterval() const { return wzLockedCopy(_spinlock, m_modDate); }
  // Nil for a creation time of 0.
  std::optional<platform::Date> createDate() const override;
  std::optional<platform::Date> modDate() const override { return platform::Date(modDateAsInterval()); }
  void cacheMinLongitude(double v) {
    updateBounds([v](Bounds& b) { b.minLongitude = v; });
  }
  void cacheMaxLongitude(double v) {
    updateBounds([v](Bounds& b) { b.maxLongitude = v; });
  }
  void cacheMinLatitude(double v) {
    updateBounds([v](Bounds& b) { b.minLatitude = v; });
  }
  void cacheMaxLatitude(double v) {
    updateBounds([v](Bounds& b) { b.maxLatitude = v; });
  }
  // A date's seconds since 2001; nil counts as 0.
  void cacheCreateDate(const std::optional<platform::Date>& d) {
    cacheCreateDateAsInterval(d ? d->timeIntervalSinceReferenceDate() : 0);
  }
  void cacheModDate(std::optional<platform::Date> d) override {
    cacheModDateAsInterval(d ? d->timeIntervalSinceReferenceDate() : 0);
  }
  // The boundary blob; nil is kept as the null marker (read, and empty).
  void cacheBoundaryData(Value v) { wzLockedStore(_spinlock, m_boundaryData, v.isNil() ? g_null : std::move(v)); }
  // Caches `name` as the display name when none is cached and the name is not nil.
  void cacheLocalizedPlaceNameIfEmpty(const Value& name);

  // ===== Behaviour =========================================================================

  // A new place with a fresh uuid in `database`.
  static Ref<WZPlace> createInDatabase(WZDatabase* database);

  bool editable() const { return userDefined(); }
  bool hasCachedLocalizedPlaceName() const { return !wzLockedCopy(_spinlock, m_localizedPlaceName).isNil(); }
  // The centroid's y and x; 0 when it does not read as a point.
  double latitude() const;
  double longitude() const;

  // The boundary blob, read on first use and kept; nil when there is none.
  Value boundaryData();
  // The shapes of the boundary archive, decoded at each call; nil when there is no blob or
  // it does not read (logged once per call).
  std::optional<std::vector<Ref<WZPlaceShape>>> boundaries();
  // The box as a rectangle (see the source for the limit on the maximum coordinates).
  platform::Rect boundingBox() const;
  double boundingBoxArea() const;
  bool boundingBoxContainsRect(const platform::Rect& rect) const;
  // Inside the box (edges included) and inside a boundary shape; x a longitude, y a latitude.
  bool placeContainsPoint(platform::Point point);
  // YES when a boundary shape contains the point; NO without shapes.
  bool boundariesContainsPoint(platform::Point point);

  // The display name: a user-defined place's default name; else the name in the preferred
  // language (the default name without one), cached on first use.
  Value localizedPlaceName();
  Value name() { return localizedPlaceName(); }
  Value alternateName() { return localizedPlaceName(); }
  // The text of the place's name row in `language`; the default name without one.
  Value placeNameForLanguage(const std::string& language) const;
  // Every name row of the place.
  std::optional<JVMB_QUILLA::VxModelSet> placeNames() const;
  // Compares the display names, ignoring case (-1, 0, 1).
  int caseInsensitiveCompareName(WZPlace& other);
  // "Country", "State", "County", "ZipCode", "City", "Neighborhood", "Aoi", "Poi"; nil for
  // the other types.
  std::optional<std::string> placeTypeKey() const;
  // NO for type 44; else YES when the receiver's type is 44 or a smaller (unsigned) code.
  bool moreSpecificPlaceType(int32_t type) const;
  // The places whose box strictly encloses this one's, without the receiver.
  std::optional<JVMB_QUILLA::VxModelSet> placesContainingPlace() const;
  // The places whose box lies within this one's (edges included), without the receiver.
  std::optional<JVMB_QUILLA::VxModelSet> placesContainedWithinPlace() const;
  // The receiver when of `type`; else the first containing place of that type, or nil.
  Ref<WZPlace> parentPlaceOfType(int32_t type) const;
  Ref<WZPlace> parentCity() const { return parentPlaceOfType(16); }
  Ref<WZPlace> parentState() const { return parentPlaceOfType(2); }
  Ref<WZPlace> parentCountry() const { return parentPlaceOfType(1); }
  std::string description() const override;

  // ===== Class side (a nil database is the default one where said) ========================

  static std::optional<JVMB_QUILLA::VxModelSet> allPlacesWithTypeForDatabase(int32_t type, WZDatabase* database);
  // The ids of places with a name matching `text` (escaped, placed into `likeFormat`, whose
  // one "%@" stands for it; nil: "%%%@%%", the text anywhere) in any language.
  static Ref<JVMB_QUILLA::VxRidList> placeIdsMatchingWithLikeFormatForDatabase(
      const std::string& text, const std::optional<std::string>& likeFormat, WZDatabase* database);
  // The same narrowed to places of `type`.
  static Ref<JVMB_QUILLA::VxRidList> placeIdsMatchingWithLikeFormatWithTypeForDatabase(
      const std::string& text, const std::optional<std::string>& likeFormat, int32_t type, WZDatabase* database);
  static std::optional<JVMB_QUILLA::VxModelSet> placesMatchingForDatabase(const std::string& text,
                                                                          WZDatabase* database);
  static std::optional<JVMB_QUILLA::VxModelSet> placesMatchingWithTypeForDatabase(const std::string& text, int32_t type,
                                                                                  WZDatabase* database);
  // User-defined places whose default name contains `text`.
  static std::optional<JVMB_QUILLA::VxModelSet> userDefinedPlacesMatchingForDatabase(const std::string& text,
                                                                                     WZDatabase* database);
  // Nil for a nil locator.
  static Ref<WZPlace> placeForRecordLocatorForDatabase(const Value& recordLocator, WZDatabase* database);
  // The places containing the point (box, then shapes); nil when none (nil database: the
  // default one).
  static std::optional<JVMB_QUILLA::VxModelSet> placesForLatitudeLongitudeForDatabase(double latitude, double longitude,
                                                                                      WZDatabase* database);
  static std::optional<JVMB_QUILLA::VxModelSet> userDefinedPlacesForLatitudeLongitudeForDatabase(double latitude,
                                                                                                 double longitude,
                                                                                                 WZDatabase* database);
  // The ids of places whose R-tree box lies within the box.
  static Ref<JVMB_QUILLA::VxRidList> placeIdListForDatabaseWithinMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(
      WZDatabase* database, double minLatitude, double maxLatitude, double minLongitude, double maxLongitude);
  // The first place of `type` in enumeration order; nil when none.
  static Ref<WZPlace> placeOfTypeFromPlaces(int32_t type, const JVMB_QUILLA::VxModelCollection& places);
  // Nil when none is of the type, or none contains the point.
  static std::optional<JVMB_QUILLA::VxModelSet> filterPlacesByPlaceType(const JVMB_QUILLA::VxModelCollection& places,
                                                                        int32_t type);
  static std::optional<JVMB_QUILLA::VxModelSet> filterPlacesWhereContainsPoint(
      const JVMB_QUILLA::VxModelCollection& places, platform::Point point);
  // A user-defined place first (the smallest box among them); else the most specific type,
  // the smallest box within one type; the first met on equal areas. Nil for none.
  static Ref<WZPlace> mostSpecificPlaceFromPlaces(const JVMB_QUILLA::VxModelCollection& places);
  // The most specific type, the smallest box within one type, user-defined or not.
  static Ref<WZPlace> smallestPlaceFromPlaces(const JVMB_QUILLA::VxModelCollection& places);
  // Points of interest first, then the other types from the most to the least specific;
  // nil for none.
  static std::optional<JVMB_QUILLA::VxModelArray> orderedPlacesByType(const JVMB_QUILLA::VxModelCollection& places);
  // The great-circle distance in miles; never NaN for finite arguments.
  static double distanceFromLng1Lat2Lng2(double lat1, double lng1, double lat2, double lng2);
  // The language of place names: the host application's preferred localization mapped to
  // one of the supported codes ("en" otherwise), worked out once per process.
  static std::string preferredLanguageCode();
  // The mapping of one localization (nullopt: none) to a supported code.
  static std::string languageCodeForLocalization(const std::optional<std::string>& localization);
  // Forgets the worked-out code, so that the next call works it out again.
  static void resetPreferredLanguageCodeForTesting();
  // With "placeNames" among the relations: the display names of the places that have none
  // cached, from one query in the preferred language.
  static void prefetchRelationshipsForObjects(const Value& relationships, const JVMB_QUILLA::VxModelCollection& places);

 private:
  template <class F>
  void updateBounds(F&& change) {
    std::lock_guard<platform::SpinLock> hold(_spinlock);
    change(m_bounds);
  }

  Value m_defaultName;  // the name without a localized one; a user-defined place's name
  Value m_recordLocator;
  int32_t m_type = 0;
  double m_geoVersion = 0;  // read by nothing
  Bounds m_bounds;
  Value m_centroid;
  double m_createDate = 0;
  double m_modDate = 0;
  Value m_boundaryData;        // the lazily read blob; g_null once read and found empty
  Value m_localizedPlaceName;  // no column: the cached display name
};

}  // namespace QZN
