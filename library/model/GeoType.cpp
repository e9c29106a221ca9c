/*
 * Turns a loosely typed place dictionary into a typed place, doing all the parsing once in the
 * constructor. Small helpers check each value and return nullopt when its shape is wrong, so one
 * bad ring or translation is dropped while the rest is kept. The bounding box is built up from the
 * rings that were accepted, not read from the dictionary, so the boxes and areas reported later
 * agree with the stored boundaries. The other methods work from the finished fields, except the
 * place type lookup, which uses no instance at all.
 */
#include "library/model/GeoType.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/Class.h"
#include "platform/Log.h"

namespace QZN {

using platform::Point;
using platform::Polyline;
using platform::Value;

// The factory passes no dictionary, so an instance made through the class has its fields at their
// initial values.
QUILLAN_DEFINE_CLASS(
    GeoType, platform::Object, [] { return platform::Ref<platform::Object>(platform::makeRef<GeoType>()); }, nullptr)

namespace {

std::optional<std::string> textFor(const Value& dictionary, const char* key) {
  const std::string* text = dictionary[key].textIf();
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The number as a 32-bit float, widened again: the data version is stored in that
// precision. A value beyond the float's range becomes an infinity of its sign.
double asFloat(double d) {
  if (std::isnan(d)) return d;
  // The range is tested before the cast because converting a double beyond the float range is
  // undefined in C++. For example, -1e39 lies below about -3.4e38 and becomes minus infinity.
  if (std::abs(d) > std::numeric_limits<float>::max()) return std::copysign(HUGE_VAL, d);
  return static_cast<double>(static_cast<float>(d));
}

// A point from an [x, y] array (further elements ignored); nullopt unless the first two
// are finite numbers.
std::optional<Point> pointFrom(const Value& pair) {
  const Value x = pair.at(0), y = pair.at(1);
  if (!x.isNumber() || !y.isNumber()) return std::nullopt;
  Point p{x.doubleValue(), y.doubleValue()};
  // A NaN or an infinity let through here would spread into the path's bounds and from there into
  // the box of the whole place.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
  return p;
}

// The open path through a ring's points; nullopt for no points or a malformed one.
std::optional<Polyline> pathFrom(const Value& ring) {
  const platform::ValueArray* points = ring.arrayIf();
  if (!points || points->empty()) return std::nullopt;
  Polyline path;
  for (const Value& pair : *points) {
    std::optional<Point> p = pointFrom(pair);
    // Skipping just the bad point would join its two neighbours with a straight line that the data
    // never had, so the whole ring is given up.
    if (!p) return std::nullopt;
    path.lineTo(*p);
  }
  return path;
}

// Prints six decimals. A very large coordinate can need more than the buffer holds; snprintf then
// cuts the text at 63 characters and still terminates it.
std::string fixed(double d) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", d);
  return text;
}

}  // namespace

GeoType::GeoType(const Value& dictionary) {
  // Returning here keeps the box at its initial zeros, unlike a dictionary without boundaries,
  // which gets the inverted box set further down.
  if (!dictionary.isDictionary()) return;
  _uniqueId = dictionary[kGQUniqueIdKey].longLongValue();
  _category = dictionary[kGQCategoryKey].longLongValue();
  // The detour through unsigned keeps the low 32 bits by modular conversion: 4294967297 gives 1,
  // and -1 stays -1.
  _type = static_cast<int32_t>(static_cast<uint32_t>(dictionary[kGQTypeKey].longLongValue()));
  _defaultLanguageCode = textFor(dictionary, kGQLangCodeKey);
  _defaultLanguageLabel = textFor(dictionary, kGQLabelKey);
  _geoVersion = asFloat(dictionary[kGQGeoVersionKey].doubleValue());
  _isLowest = dictionary[kGQIsLowestKey].boolValue();

  if (const platform::ValueArray* translations = dictionary[kGQTranslationsKey].arrayIf()) {
    for (const Value& entry : *translations) {
      std::optional<std::string> code = textFor(entry, kGQLangCodeKey), label = textFor(entry, kGQLabelKey);
      // Assigning through the subscript is what lets a later entry for the same code win; emplace
      // would keep the first.
      if (code && label) _otherTranslations[*code] = std::move(*label);
    }
  }

  if (std::optional<Point> centroid = pointFrom(dictionary[kGQCentroidKey][kGQCoordinatesKey])) _centroid = *centroid;

  // The box starts inverted so that the first ring sets all four sides. A ring spanning x 5 to 10
  // and y 40 to 50 gives west min(180, 5) = 5, east max(-180, 10) = 10, south 40 and north 50.
  // Starting from zeros would stretch the box to the origin.
  _north = -90;
  _south = 90;
  _east = -180;
  _west = 180;
  const platform::ValueArray* polygons = dictionary[kGQVerticesKey][kGQCoordinatesKey].arrayIf();
  if (!polygons) return;
  _boundaries.reserve(polygons->size());
  for (const Value& polygon : *polygons) {
    const platform::ValueArray* rings = polygon.arrayIf();
    if (!rings) continue;
    for (const Value& ring : *rings) {
      std::optional<Polyline> path = pathFrom(ring);
      if (!path) continue;
      // The bounds are taken while the path is still whole; the push_back below moves its contents
      // away.
      const platform::Rect bounds = path->bounds();
      _west = std::min(_west, bounds.minX());
      _east = std::max(_east, bounds.maxX());
      _south = std::min(_south, bounds.minY());
      _north = std::max(_north, bounds.maxY());
      _boundaries.push_back(std::move(*path));
    }
  }
}

GeoType::~GeoType() = default;

// For an inverted box both factors are negative, -360 and -180, and the product is 64800, the same
// as for the whole globe. A positive area therefore does not show that the place has boundaries.
double GeoType::boundingBoxArea() const { return (east() - west()) * (north() - south()); }

platform::Rect GeoType::boundingBox() const {
  return platform::Rect{{west(), south()}, {east() - west(), north() - south()}};
}

std::optional<std::string> GeoType::labelForLanguage(std::string_view code) const {
  // The default code is tested first, so a translation listed under that same code does not
  // override the default label. The result is still nullopt when the fallback is used and no
  // default label was given.
  if (_defaultLanguageCode && *_defaultLanguageCode == code) return _defaultLanguageLabel;
  auto found = _otherTranslations.find(std::string(code));
  return found != _otherTranslations.end() ? std::optional<std::string>(found->second) : _defaultLanguageLabel;
}

std::string GeoType::description() const {
  std::string translations = "{";
  // The map iterates in code order, so equal translations print alike whatever their order in the
  // dictionary.
  for (const auto& [code, label] : _otherTranslations) translations += code + " = " + label + "; ";
  translations += "}";
  return "uniqueId = " + std::to_string(_uniqueId) + "; parentId = " + std::to_string(_parentId) +
         "\ncategory = " + std::to_string(category()) + "; type = " + std::to_string(_type) +
         "\ndefaultLanguageLabel = " + _defaultLanguageLabel.value_or("(null)") +
         "; defaultLanguageCode = " + _defaultLanguageCode.value_or("(null)") +
         "; otherTranslations = " + translations + "\ncentroid = " + platform::pointText(_centroid) +
         "; boundaries count = " + std::to_string(_boundaries.size()) + "\nbounds = N=" + fixed(_north) +
         " S=" + fixed(_south) + " E=" + fixed(_east) + " W=" + fixed(_west) + "\ngeoVersion = " + fixed(_geoVersion) +
         "; isLowest = " + (_isLowest ? "yes" : "no") + "\n";
}

const char* GeoType::keyForPlaceType(int32_t placeType) {
  // Compared as unsigned: a negative code is one without a key.
  switch (static_cast<uint32_t>(placeType)) {
    case 1:
      return kGQCountryTypeKey;
    case 2:
      return kGQStateTypeKey;
    case 4:
      return kGQUSCountyTypeKey;
    case 8:
      return kGQUSZipCodeTypeKey;
    case 16:
      return kGQUSCityTypeKey;
    case 43:
      return kGQUSNeighborhoodTypeKey;
    case 45:
      return kGQUSAOITypeKey;
    case 47:
      return kGQUSPOITypeKey;
    case 48:
      return kGQUSIslandTypeKey;
    // These two codes return quietly, while 46, which also has a named constant, takes the default
    // branch and is logged.
    case 0:
    case 44:
      return nullptr;
    default:
      platform::consoleLog("Warning, no key for PlaceType " + std::to_string(placeType));
      return nullptr;
  }
}

}  // namespace QZN
