#pragma once
// WZPlace: one row of the place table of the properties file: a named area (a country, a
// province, a city, a point of interest and others) or a place the user defined, with its
// type code, bounding box in degrees, centroid and boundary shapes.
//
// Fields follow the records' rule (WZModel.h); "isLowest" and "userDefined" are bits 12
// and 13 of VxModel's flag word. The four bounds are stored together under the lock.
//
//   if (place->type() == 16) ...   // a city

#include <cstdint>
#include <optional>

#include "library/model/WZModel.h"

namespace QZN {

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

  // ===== Choosing among places ============================================================

  // The most specific of the places (the largest type code by the place order); nil for none.
  static Ref<WZPlace> mostSpecificPlaceFromPlaces(const JVMB_QUILLA::VxModelCollection&) {
    return nullptr;  // TODO(places): place choice
  }
  // The place of the smallest area; nil for none.
  static Ref<WZPlace> smallestPlaceFromPlaces(const JVMB_QUILLA::VxModelCollection&) {
    return nullptr;  // TODO(places): place choice
  }

 private:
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
