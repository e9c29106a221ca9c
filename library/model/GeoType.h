#pragma once
// GeoType: the text keys of the place type codes, and one place as a place-data dictionary
// delivers it: identifiers, type and category, its name in a default language and in
// others, its centroid, its boundary rings as open paths and their bounding box.
//
//   GeoType::keyForPlaceType(kGeoTypeCity);     // "kGQUSCityType"
//   Ref<GeoType> place = makeRef<GeoType>(dictionary);
//   place->labelForLanguage("de");                // the German label, else the default
//
// Coordinates are [x, y] pairs of numbers, x the longitude and y the latitude in degrees.
// The dictionary is outside data: a value of the wrong kind reads as absent (0, nil, NO),
// a translation without a text code and label is passed over, and a ring that is not a
// list of [x, y] pairs of finite numbers is passed over whole (no path, no part of the
// box), as is a polygon or ring list of another kind. A nil dictionary (or none at all)
// gives every field zero or nil; a dictionary without boundaries leaves the box inverted
// (north -90, south 90, east -180, west 180).
//
// Thread safety: an instance is complete when made; only the parent id and the database
// key change afterwards (by their setters), so one thread builds and sets it and any may
// then read it. keyForPlaceType may be called from any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/model/WZPropertyKeys.h"
#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace QZN {

// Place type codes by the kind of place (the zip-code type 8 has no name here).
inline constexpr int64_t kGeoTypeCountry = 1;
inline constexpr int64_t kGeoTypeProvince = 2;
inline constexpr int64_t kGeoTypeCounty = 4;
inline constexpr int64_t kGeoTypeCity = 16;
inline constexpr int64_t kGeoTypeNeighborhood = 43;
inline constexpr int64_t kGeoTypeOcean = 44;
inline constexpr int64_t kGeoTypeAOI = 45;
inline constexpr int64_t kGeoTypeInlandwater = 46;
inline constexpr int64_t kGeoTypePOI = 47;
inline constexpr int64_t kGeoTypeIsland = 48;

// The keys of the place types (keyForPlaceType).
inline constexpr const char* kGQCountryTypeKey = "kGQCountryType";
inline constexpr const char* kGQStateTypeKey = "kGQStateType";
inline constexpr const char* kGQUSCountyTypeKey = "kGQUSCountyType";
inline constexpr const char* kGQUSZipCodeTypeKey = "kGQUSZipCodeType";
inline constexpr const char* kGQUSCityTypeKey = "kGQUSCityType";
inline constexpr const char* kGQUSNeighborhoodTypeKey = "kGQUSNeighborhoodType";
inline constexpr const char* kGQUSAOITypeKey = "kGQUSAOIType";
inline constexpr const char* kGQUSPOITypeKey = "kGQUSPOIType";
inline constexpr const char* kGQUSIslandTypeKey = "kGQUSIslandType";

// Keys of a place-data dictionary.
inline constexpr const char* kGQUniqueIdKey = "id";
inline constexpr const char* kGQCategoryKey = "catid";
inline constexpr const char* kGQTypeKey = "typeid";
inline constexpr const char* kGQLangCodeKey = "code";
inline constexpr const char* kGQLabelKey = "label";
inline constexpr const char* kGQGeoVersionKey = "ver";
inline constexpr const char* kGQIsLowestKey = "cache";
inline constexpr const char* kGQTranslationsKey = "lang";
inline constexpr const char* kGQCentroidKey = "centroid";
inline constexpr const char* kGQVerticesKey = "vertices";
inline constexpr const char* kGQCoordinatesKey = "coordinates";
// Keys a place-data dictionary may hold that are not read.
inline constexpr const char* kGQBoundsKey = "bounds";
inline constexpr const char* kGQAreaKey = "area";
inline constexpr const char* kGQPopKey = "pop";
inline constexpr const char* kGQStateKey = "state";
inline constexpr const char* kGQCountryKey = "country";
inline constexpr const char* kGQPcubeKey = "pcube";
inline constexpr const char* kGQConKey = "con";

class GeoType : public platform::Object {
  QUILLAN_CLASS
 public:
  // A place from a place-data dictionary: "id", "catid", "typeid" (its low 32 bits),
  // "code" and "label" of the default language, "ver" (as a 32-bit float), "cache" (the
  // lowest-level flag), "lang" (translations: "code" and "label", a later code replacing an
  // earlier one), "centroid" and "vertices" (each with "coordinates": a point; a list of
  // polygons, each a list of rings, each a list of points).
  explicit GeoType(const platform::Value& baseDictionary = platform::Value());
  ~GeoType() override;

  // (east - west) x (north - south) in square degrees.
  double boundingBoxArea() const;
  // Origin (west, south), width east - west, height north - south.
  platform::Rect boundingBox() const;
  bool isLowest() const { return _isLowest; }
  double geoVersion() const { return _geoVersion; }
  double west() const { return _west; }
  double east() const { return _east; }
  double south() const { return _south; }
  double north() const { return _north; }
  // One open path per boundary ring, in the order of the dictionary.
  const std::vector<platform::Polyline>& boundaries() const { return _boundaries; }
  platform::Point centroid() const { return _centroid; }
  // Language code -> label.
  const std::map<std::string, std::string>& otherTranslations() const { return _otherTranslations; }
  // The default label for the default code, else the translation of `code`, else the
  // default label.
  std::optional<std::string> labelForLanguage(std::string_view code) const;
  const std::optional<std::string>& defaultLanguageLabel() const { return _defaultLanguageLabel; }
  const std::optional<std::string>& defaultLanguageCode() const { return _defaultLanguageCode; }
  // The category's low 32 bits.
  int32_t category() const { return static_cast<int32_t>(static_cast<uint32_t>(_category)); }
  int32_t type() const { return _type; }
  int64_t uniqueId() const { return _uniqueId; }
  int64_t dbKey() const { return _dbKey; }
  void setDBKey(int64_t dbKey) { _dbKey = dbKey; }
  int64_t parentId() const { return _parentId; }
  void setParentId(int64_t parentId) { _parentId = parentId; }

  // The fields, one group per line.
  std::string description() const override;

  // The key of a place type code; nil for 0 and 44, and for any other code without a key
  // after a console warning.
  static const char* keyForPlaceType(int32_t placeType);

 private:
  int64_t _parentId = 0;
  int64_t _dbKey = 0;
  int64_t _uniqueId = 0;
  int32_t _type = 0;
  int64_t _category = 0;
  std::optional<std::string> _defaultLanguageCode;
  std::optional<std::string> _defaultLanguageLabel;
  std::map<std::string, std::string> _otherTranslations;
  platform::Point _centroid;
  std::vector<platform::Polyline> _boundaries;
  double _north = 0;
  double _south = 0;
  double _east = 0;
  double _west = 0;
  double _geoVersion = 0;
  bool _isLowest = false;
};

}  // namespace QZN
