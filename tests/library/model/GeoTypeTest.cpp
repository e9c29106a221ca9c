/*
 * Builds places from nested dictionaries and checks what GeoType reads from them: the key of a
 * place type, the boundaries with their box, labels and translations, and the description. The
 * helpers at the top assemble coordinates from points into rings and from rings into a place, so
 * each test states only the part it is about. The later tests feed missing or damaged data and
 * expect defaults, with damage in one ring leaving the others readable. The first test also
 * replaces the console log sink and has to put it back before its log goes away.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "library/model/GeoType.h"
#include "platform/Log.h"

using platform::Point;
using platform::Rect;
using platform::Value;
using QZN::GeoType;

namespace {

// Longitude comes first and latitude second, as everywhere in these coordinates.
Value point(double x, double y) { return Value::array({x, y}); }

// Keeps the points as given and does not close the ring by repeating the first one.
Value ring(std::initializer_list<Point> points) {
  platform::ValueArray out;
  for (Point p : points) out.push_back(point(p.x, p.y));
  return Value::array(std::move(out));
}

// A place whose "vertices" coordinates are `polygons`.
Value placeWithPolygons(Value polygons) {
  // The coordinates are nested as polygons, then rings, then points, so a single ring has to be
  // wrapped in two arrays.
  return Value::dictionary({{"vertices", Value::dictionary({{"coordinates", std::move(polygons)}})}});
}

// Two rings: longitudes 10 to 12 and latitudes 40 to 41, longitudes 11 to 13 and latitudes 39 to 40.
const Value kFirstRing = ring({{10, 40}, {12, 40}, {12, 41}, {10, 41}});
const Value kSecondRing = ring({{11, 39}, {13, 39}, {13, 40}});

TEST(GeoType, KeysOfPlaceTypesWarnOnlyForUnknownCodes) {
  std::vector<std::string> log;
  // The sink refers to the local log, so the old one must be restored before this test ends.
  platform::LogSink old = platform::setConsoleLogSink([&](std::string_view line) { log.emplace_back(line); });
  struct Case {
    int32_t code;
    const char* key;
  };
  // Three outcomes: a key, nil without a word for 0 and 44, and nil with a warning for 46, 3 and
  // -1.
  const Case cases[] = {
      {1, "kGQCountryType"},
      {2, "kGQStateType"},
      {4, "kGQUSCountyType"},
      {8, "kGQUSZipCodeType"},
      {16, "kGQUSCityType"},
      {43, "kGQUSNeighborhoodType"},
      {45, "kGQUSAOIType"},
      {47, "kGQUSPOIType"},
      {48, "kGQUSIslandType"},
      {0, nullptr},
      {44, nullptr},
      {46, nullptr},
      {3, nullptr},
      {-1, nullptr},
  };
  for (const Case& c : cases) {
    const char* key = GeoType::keyForPlaceType(c.code);
    // Both sides become strings, so keys compare by content instead of by pointer, and a null key
    // can be compared and printed as "nil".
    EXPECT_EQ(key ? std::string(key) : "nil", c.key ? std::string(c.key) : "nil") << c.code;
  }
  platform::setConsoleLogSink(old);
  // The exact list also shows that the known codes, 0 and 44 logged nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"Warning, no key for PlaceType 46", "Warning, no key for PlaceType 3",
                                           "Warning, no key for PlaceType -1"}));
  EXPECT_STREQ(GeoType::keyForPlaceType(QZN::kGeoTypeCity), QZN::kGQUSCityTypeKey);
}

TEST(GeoType, BoundariesAndTheirBox) {
  // The same two rings, once in one polygon and once in two. Polygons are flattened, so both forms
  // give two boundaries in the same order and one common box.
  for (const Value& polygons : {Value::array({Value::array({kFirstRing, kSecondRing})}),  // one polygon, two rings
                                Value::array({Value::array({kFirstRing}), Value::array({kSecondRing})})}) {
    GeoType place(placeWithPolygons(polygons));
    ASSERT_EQ(place.boundaries().size(), 2u);
    EXPECT_EQ(place.boundaries()[0].points().size(), 4u);  // open: the first point is not repeated
    EXPECT_EQ(place.boundaries()[1].points().back(), (Point{13, 40}));
    EXPECT_EQ(place.west(), 10);
    EXPECT_EQ(place.east(), 13);
    EXPECT_EQ(place.south(), 39);
    EXPECT_EQ(place.north(), 41);
    // The box spans both rings: 13 - 10 = 3 wide and 41 - 39 = 2 high, area 6. Its origin is the
    // south-west corner, 10 and 39.
    EXPECT_EQ(place.boundingBoxArea(), 6);
    EXPECT_EQ(place.boundingBox(), (Rect{{10, 39}, {3, 2}}));
  }

  GeoType none(Value::dictionary({{"id", 1}}));  // no vertices: the inverted box
  EXPECT_TRUE(none.boundaries().empty());
  EXPECT_EQ(none.north(), -90);
  EXPECT_EQ(none.south(), 90);
  EXPECT_EQ(none.east(), -180);
  EXPECT_EQ(none.west(), 180);
  // Width is -180 - 180 = -360 and height -90 - 90 = -180, and the two minus signs cancel: 64800.
  // A positive area therefore does not show that a place has boundaries.
  EXPECT_EQ(none.boundingBoxArea(), 64800);
  EXPECT_EQ(none.boundingBox(), (Rect{{180, 90}, {-360, -180}}));
  EXPECT_EQ(none.centroid(), (Point{0, 0}));
}

TEST(GeoType, FieldsLabelsAndDescription) {
  // Of the seven entries in lang only those with both a text code and a text label count. The ones
  // lacking a label or a code, the one with a numeric code and the one that is no dictionary are
  // passed over without harm to the rest.
  GeoType place(Value::dictionary({
      {"id", 42},
      {"catid", int64_t{0x100000007}},
      {"typeid", int64_t{0x100000010}},  // beyond 32 bits: the low ones
      {"code", "en"},
      {"label", "Germany"},
      {"ver", 1.1},
      {"cache", true},
      {"lang", Value::array({Value::dictionary({{"code", "de"}, {"label", "Deutschland"}}),
                             Value::dictionary({{"code", "fr"}, {"label", "Allemagne"}}),
                             Value::dictionary({{"code", "de"}, {"label", "BRD"}}),  // the later one holds
                             Value::dictionary({{"code", "it"}}), Value::dictionary({{"label", "x"}}),
                             Value::dictionary({{"code", 5}, {"label", "five"}}), Value("not a translation")})},
      {"centroid", Value::dictionary({{"coordinates", point(10.5, 51)}})},
      {"vertices", Value::dictionary({{"coordinates", Value::array({Value::array({kFirstRing})})}})},
  }));
  EXPECT_EQ(place.uniqueId(), 42);
  EXPECT_EQ(place.category(), 7);
  EXPECT_EQ(place.type(), 16);
  // The version passes through a float, so 1.1 comes back as the nearest float and differs from
  // the double 1.1. A value such as 2, which a float holds exactly, is unchanged.
  EXPECT_EQ(place.geoVersion(), static_cast<double>(1.1f));
  EXPECT_NE(place.geoVersion(), 1.1);
  EXPECT_TRUE(place.isLowest());
  EXPECT_EQ(place.centroid(), (Point{10.5, 51}));
  EXPECT_EQ(place.otherTranslations(), (std::map<std::string, std::string>{{"de", "BRD"}, {"fr", "Allemagne"}}));
  struct Label {
    const char* code;
    const char* label;
  };
  // "en" is the default language and "fr" has a translation. "it" had no label, so it falls back
  // to the default label, as does an empty code.
  for (const Label& l :
       {Label{"en", "Germany"}, Label{"fr", "Allemagne"}, Label{"it", "Germany"}, Label{"", "Germany"}})
    EXPECT_EQ(place.labelForLanguage(l.code), l.label) << l.code;

  place.setParentId(7);
  place.setDBKey(9);
  EXPECT_EQ(place.parentId(), 7);
  EXPECT_EQ(place.dbKey(), 9);
  // Translations appear in the order of their codes, since they are kept in a map, and the bounds
  // are those of the first ring alone.
  EXPECT_EQ(
      place.description(),
      "uniqueId = 42; parentId = 7\ncategory = 7; type = 16\n"
      "defaultLanguageLabel = Germany; defaultLanguageCode = en; otherTranslations = {de = BRD; fr = Allemagne; }\n"
      "centroid = {10.5, 51}; boundaries count = 1\n"
      "bounds = N=41.000000 S=40.000000 E=12.000000 W=10.000000\n"
      "geoVersion = 1.100000; isLowest = yes\n");
  EXPECT_EQ(GeoType(Value::dictionary({{"ver", 2}})).geoVersion(), 2.0);
}

TEST(GeoType, NoDictionaryGivesZeros) {
  // An array is not searched for a dictionary inside it: the id 1 in the third value is not found.
  for (const Value& v : {Value(), Value::null(), Value::array({Value::dictionary({{"id", 1}})}), Value("id")}) {
    GeoType place(v);
    EXPECT_EQ(place.uniqueId(), 0);
    EXPECT_EQ(place.type(), 0);
    EXPECT_EQ(place.category(), 0);
    EXPECT_EQ(place.defaultLanguageCode(), std::nullopt);
    EXPECT_EQ(place.labelForLanguage("en"), std::nullopt);
    EXPECT_TRUE(place.otherTranslations().empty());
    EXPECT_TRUE(place.boundaries().empty());
    // Here the box is all zeros, unlike the inverted box of a dictionary that merely has no
    // vertices.
    EXPECT_EQ(place.boundingBox(), Rect{});
    EXPECT_EQ(place.boundingBoxArea(), 0);
    EXPECT_EQ(place.geoVersion(), 0);
    EXPECT_FALSE(place.isLowest());
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the text.
    EXPECT_EQ(place.description().rfind("uniqueId = 0; parentId = 0\n", 0), 0u);
  }
}

TEST(GeoType, DamagedPlaceDataReadsAsAbsent) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // paths is the number of boundaries that survive, and west shows which ring they came from: 10
  // for the first, 11 for the second.
  struct Case {
    const char* what;
    Value place;
    size_t paths;
    double west;  // 180 when no ring counted
  };
  // One bad point discards its whole ring, not just itself: in "a point with one number" the good
  // point at 0, 0 would otherwise pull west to 0, yet it stays 11. Surplus numbers do no harm: 5,
  // 6, 7 is read as 5, 6.
  const Case cases[] = {
      {"vertices of another kind", Value::dictionary({{"vertices", "ring"}}), 0, 180},
      {"coordinates of another kind", placeWithPolygons(Value(3)), 0, 180},
      {"a polygon of another kind", placeWithPolygons(Value::array({Value("p"), Value::array({kSecondRing})})), 1, 11},
      {"a ring of another kind", placeWithPolygons(Value::array({Value::array({Value(1), kFirstRing})})), 1, 10},
      {"an empty ring", placeWithPolygons(Value::array({Value::array({Value::array(), kSecondRing})})), 1, 11},
      {"a point with one number",
       placeWithPolygons(Value::array({Value::array({Value::array({point(0, 0), Value::array({1.0})}), kSecondRing})})),
       1, 11},
      {"a point of texts",
       placeWithPolygons(Value::array({Value::array({Value::array({Value::array({"1", "2"})}), kSecondRing})})), 1, 11},
      {"a point of another kind",
       placeWithPolygons(Value::array({Value::array({Value::array({Value::dictionary({{"x", 1}})}), kSecondRing})})), 1,
       11},
      {"a point not a number", placeWithPolygons(Value::array({Value::array({ring({{nan, 0}, {1, 1}}), kSecondRing})})),
       1, 11},
      {"an infinite point",
       placeWithPolygons(Value::array({Value::array({ring({{-inf, 0}}), ring({{0, inf}}), kSecondRing})})), 1, 11},
      {"a point with more numbers",
       placeWithPolygons(Value::array({Value::array({Value::array({Value::array({5.0, 6.0, 7.0})})})})), 1, 5},
  };
  for (const Case& c : cases) {
    GeoType place(c.place);
    EXPECT_EQ(place.boundaries().size(), c.paths) << c.what;
    EXPECT_EQ(place.west(), c.west) << c.what;
    // NaN and infinite points must not reach the box, where they would spoil its area.
    EXPECT_TRUE(std::isfinite(place.boundingBoxArea())) << c.what;
  }

  // Each field has a value of the wrong kind or shape and falls back on its own. A single
  // translation outside an array is not read, and a centroid with one number gives 0, 0.
  GeoType odd(Value::dictionary({
      {"id", Value::array({1})},
      {"code", 7},
      {"label", Value::dictionary({{"en", "x"}})},
      {"lang", Value::dictionary({{"code", "de"}, {"label", "D"}})},
      {"ver", 1e300},
      {"centroid", Value::dictionary({{"coordinates", Value::array({4.0})}})},
  }));
  EXPECT_EQ(odd.uniqueId(), 0);
  EXPECT_EQ(odd.defaultLanguageCode(), std::nullopt);
  EXPECT_EQ(odd.defaultLanguageLabel(), std::nullopt);
  EXPECT_TRUE(odd.otherTranslations().empty());
  // 1e300 is beyond the range of a float, so the version becomes infinity instead of a default.
  EXPECT_EQ(odd.geoVersion(), inf);
  EXPECT_EQ(odd.centroid(), (Point{0, 0}));
}

}  // namespace
