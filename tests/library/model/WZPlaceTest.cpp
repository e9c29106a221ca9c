// Places: the most specific and smallest place, type order, point and containment searches
// through the R-tree and the boundary shapes, display names, name searches with their memo,
// the preferred language, the box and the distance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/model/WZPlace.h"
#include "library/model/WZPlaceName.h"
#include "library/model/WZPlaceShapes.h"
#include "platform/KeyedArchiver.h"
#include "platform/Log.h"
#include "platform/StringsTable.h"
#include "store/StoreTestSupport.h"
#include "store/VxRidList.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

using JVMB_QUILLA::VxModelArray;
using JVMB_QUILLA::VxModelSet;
using libraryfixture::LibraryBuilder;
using platform::makeRef;
using platform::Point;
using platform::Ref;
using platform::Value;
using QZN::WZDatabase;
using QZN::WZPlace;
using QZN::WZPlaceName;
using QZN::WZPlacePolygonShape;

// ----- In-memory places ----------------------------------------------------------------------

Ref<WZPlace> place(int32_t type, double minLon, double maxLon, double minLat, double maxLat, bool userDefined = false) {
  // Builds a place without any database by filling the cached fields directly. The bounds go
  // longitude first, minimum before maximum, then latitude; the type and the user-defined flag are
  // the other two inputs to the choices tested below.
  auto p = makeRef<WZPlace>();
  p->cacheType(type);
  p->cacheUserDefined(userDefined);
  p->cacheMinLongitudeMaxLongitudeMinLatitudeMaxLatitude(minLon, maxLon, minLat, maxLat);
  return p;
}

// The most specific place is chosen by the user-defined flag first, then by type, then by the
// smaller box. The smallest place ignores the flag and goes by box area, except that type 44 loses
// to another type here too: `vague` has the tiniest box and still yields to the country.
TEST(WZPlace, MostSpecificAndSmallestPlace) {
  auto country = place(1, 0, 10, 40, 50);
  auto city = place(16, 2, 3, 48, 49);
  auto bigCity = place(16, 1, 4, 47, 50);
  auto poi = place(47, 2.25, 2.5, 48.5, 48.75);
  auto home = place(1, 0, 20, 30, 60, true);
  auto smallHome = place(1, 0, 1, 30, 31, true);
  auto vague = place(44, 2.4, 2.41, 48.4, 48.41);
  auto vagueBig = place(44, 0, 5, 40, 45);
  auto twin = place(16, 5, 6, 40, 41);  // the area of `city`
  struct Case {
    const char* what;
    VxModelArray places;
    // Plain pointers, compared by identity. The references declared above keep the places alive
    // while the table is used.
    WZPlace* mostSpecific;
    WZPlace* smallest;
  };
  // Box areas behind the cases: the tower 0.25 x 0.25 = 0.0625, the city 1, the big city 9, the
  // country 100 and `home` 20 x 30 = 600. So `home` wins the first column over the tower through
  // its flag alone and loses the second.
  const Case cases[] = {
      {"point of interest over city over country", {country, city, poi}, poi.get(), poi.get()},
      {"two cities: the smaller box", {bigCity, city}, city.get(), city.get()},
      {"a user-defined place wins with a larger box", {poi, home, city}, home.get(), poi.get()},
      {"user-defined places by box", {home, smallHome}, smallHome.get(), smallHome.get()},
      {"type 44 loses", {vague, country}, country.get(), country.get()},
      {"two of type 44 by box", {vagueBig, vague}, vague.get(), vague.get()},
      {"equal areas: the first met", {city, twin}, city.get(), city.get()},
      {"equal areas: the first met, reversed", {twin, city}, twin.get(), twin.get()},
      {"empty", {}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WZPlace::mostSpecificPlaceFromPlaces(c.places).get(), c.mostSpecific);
    EXPECT_EQ(WZPlace::smallestPlaceFromPlaces(c.places).get(), c.smallest);
  }
}

// The question is whether the type passed in is more specific than the receiver's, not the other
// way round: a receiver of type 1 asked about 16 answers true, and 16 asked about 1 answers false.
TEST(WZPlace, MoreSpecificPlaceType) {
  struct Case {
    int32_t receiver, other;
    bool more;
  };
  // A higher number is more specific, with two exceptions shown here. Type 44 ranks below the
  // others, so 47 against 44 is false and 44 against 1 is true; and a receiver of -1 answers false
  // even for the higher type 1. Equal types are never more specific.
  const Case cases[] = {{1, 44, false}, {44, 44, false}, {47, 44, false}, {44, 1, true},  {44, 48, true},
                        {1, 16, true},  {16, 1, false},  {16, 16, false}, {47, 48, true}, {-1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.receiver) + " vs " + std::to_string(c.other));
    EXPECT_EQ(place(c.receiver, 0, 1, 0, 1)->moreSpecificPlaceType(c.other), c.more);
  }
}

// Types 44 and 48 have no key, so callers must allow for an absent one.
TEST(WZPlace, TypeKeysAndOrderByType) {
  EXPECT_EQ(place(1, 0, 1, 0, 1)->placeTypeKey(), "Country");
  EXPECT_EQ(place(47, 0, 1, 0, 1)->placeTypeKey(), "Poi");
  EXPECT_FALSE(place(44, 0, 1, 0, 1)->placeTypeKey());
  EXPECT_FALSE(place(48, 0, 1, 0, 1)->placeTypeKey());

  auto country = place(1, 0, 1, 0, 1), city = place(16, 0, 1, 0, 1), poi = place(47, 0, 1, 0, 1),
       vague = place(44, 0, 1, 0, 1);
  // Most specific first: 47, 16, 1, and then 44, which a plain descending sort would have put
  // second. An empty array gives no value instead of an empty list.
  std::optional<VxModelArray> ordered = WZPlace::orderedPlacesByType(VxModelArray{country, vague, poi, city});
  ASSERT_TRUE(ordered);
  EXPECT_EQ(*ordered, (VxModelArray{poi, city, country, vague}));
  EXPECT_FALSE(WZPlace::orderedPlacesByType(VxModelArray{}));
}

TEST(WZPlace, BoundingBoxAndDistance) {
  // The box takes the smaller longitude as its origin, so 3 and 1 give x = 1 and a width of 2; the
  // latitudes 40 and 42 give y = 40 and a height of 2.
  auto p = place(16, 3, 1, 40, 42);  // the longitudes given inverted
  EXPECT_EQ(p->boundingBox(), (platform::Rect{{1, 40}, {2, 2}}));
  // The maximum coordinate enters the smaller value at most as 1000 and the larger one at
  // least as -1000; the minimum coordinate as it is.
  EXPECT_EQ(place(16, -10, 2000, 0, 1)->boundingBox(), (platform::Rect{{-10, 0}, {2010, 1}}));
  // The minimum 5 lies above the maximum -2000, so the two change roles. The smaller value is
  // -2000, the larger is the greater of 5 and -1000, which is 5, and the width is 5 - (-2000) =
  // 2005.
  EXPECT_EQ(place(16, 5, -2000, 0, 1)->boundingBox(), (platform::Rect{{-2000, 0}, {2005, 1}}));
  EXPECT_DOUBLE_EQ(place(16, 1, 3, 40, 42)->boundingBoxArea(), 4);
  // The first rectangle spans longitudes 1.5 to 2.5, inside 1 to 3. The second reaches 1.5 + 2 =
  // 3.5 and sticks out on that side alone, which is enough to fail.
  EXPECT_TRUE(place(16, 1, 3, 40, 42)->boundingBoxContainsRect({{1.5, 40.5}, {1, 1}}));
  EXPECT_FALSE(place(16, 1, 3, 40, 42)->boundingBoxContainsRect({{1.5, 40.5}, {2, 1}}));

  // At the equator one degree of longitude and one degree of latitude are the same length, so both
  // calls expect the same number.
  EXPECT_NEAR(WZPlace::distanceFromLng1Lat2Lng2(0, 0, 0, 1), 69.09, 1e-9);
  EXPECT_NEAR(WZPlace::distanceFromLng1Lat2Lng2(0, 0, 1, 0), 69.09, 1e-9);
  for (double lat : {0.0, 12.345678, 48.8566, -89.9})
    for (double lng : {0.0, 2.3522, 179.99}) {
      // Two equal points are the delicate input for a great-circle formula: if a cosine rounds to
      // just above 1, its arc cosine is NaN. The separate NaN check names the coordinates that
      // caused it.
      double d = WZPlace::distanceFromLng1Lat2Lng2(lat, lng, lat, lng);
      EXPECT_FALSE(std::isnan(d)) << lat << ", " << lng;
      EXPECT_NEAR(d, 0, 1e-3);
    }

  auto centred = place(16, 0, 1, 0, 1);
  // The centroid is kept as text with the longitude first. Caching a new text replaces the
  // coordinates read from the old one, and a text that is no point reads as 0.
  centred->cacheCentroid(Value("{2.5, 48.75}"));
  EXPECT_DOUBLE_EQ(centred->longitude(), 2.5);
  EXPECT_DOUBLE_EQ(centred->latitude(), 48.75);
  centred->cacheCentroid(Value("nowhere"));
  EXPECT_EQ(centred->latitude(), 0);
}

// ----- The preferred language --------------------------------------------------------------

TEST(WZPlace, LanguageCodeOfTheLocalization) {
  struct Case {
    std::optional<std::string> localization;
    const char* code;
  };
  // Region codes come back in lower case with a hyphen, language names map to their code, and
  // "pt_PT" folds into plain "pt" while "pt-br" keeps its region. An unknown localization and an
  // absent one both fall back to "en".
  const Case cases[] = {{"fr", "fr"},       {"zh_TW", "zh-tw"}, {"French", "fr"},    {"pt_PT", "pt"},
                        {"pt-br", "pt-br"}, {"xx", "en"},       {std::nullopt, "en"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.localization.value_or("(none)"));
    EXPECT_EQ(WZPlace::languageCodeForLocalization(c.localization), c.code);
  }
}

// Sets an environment variable for the scope.
class ScopedEnv {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // no longer hold it afterwards.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  // A variable that was not set before is removed again, not left behind as an empty one.
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  // Held as a bare pointer, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

// The user's languages are matched in order against the .lproj directories of the host. "de:en"
// skips German, which has no directory, and takes English; "ja" matches nothing and falls back to
// "en".
TEST(WZPlace, PreferredLanguageCodeIsTheHostLocalizationTheUserPicks) {
  storetest::TempDir host;
  for (const char* l : {"English", "French", "zh_TW"})
    std::filesystem::create_directories(host.path() + "/" + l + ".lproj");
  platform::StringsTable::setResourceRoots("", host.path());
  struct Case {
    const char* languages;
    const char* code;
  };
  const Case cases[] = {{"fr", "fr"}, {"zh_TW", "zh-tw"}, {"de:en", "en"}, {"ja", "en"}};
  // Pins the locale so that the settings of the machine running the test do not decide the
  // outcome. The previous value returns at the end of the test.
  ScopedEnv all("LC_ALL", "C");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.languages);
    ScopedEnv language("LANGUAGE", c.languages);
    // The code is remembered once worked out, so without this reset each later case would see the
    // answer of the first.
    WZPlace::resetPreferredLanguageCodeForTesting();
    EXPECT_EQ(WZPlace::preferredLanguageCode(), c.code);
  }
  // Takes the temporary directory out of use again before it is removed, and drops the remembered
  // code so that later tests do not inherit the last case's language.
  platform::StringsTable::setResourceRoots("", "");
  WZPlace::resetPreferredLanguageCodeForTesting();
  EXPECT_EQ(WZPlace::preferredLanguageCode(), "en");  // no localizations
}

// ----- A library with places ------------------------------------------------------------------

// The archive of polygons, each given by its corners.
platform::Bytes boundaryArchive(const std::vector<std::vector<Point>>& polygons) {
  // The shape class has to be known to the archiver before an array of its objects is written.
  WZPlacePolygonShape::registerArchiving();
  platform::ValueArray shapes;
  for (const auto& corners : polygons) shapes.push_back(Value(makeRef<WZPlacePolygonShape>(corners)));
  std::optional<platform::Bytes> bytes = platform::KeyedArchiver::archivedDataWithRootObject(Value::array(shapes));
  // A failed archive is recorded as a test failure, and the empty bytes returned next avoid
  // dereferencing an optional without a value.
  EXPECT_TRUE(bytes);
  return bytes.value_or(platform::Bytes{});
}

// Corners run round the box from its south-west one, longitude as x and latitude as y. The first
// corner is not repeated at the end.
std::vector<Point> boxCorners(double minLon, double maxLon, double minLat, double maxLat) {
  return {{minLon, minLat}, {maxLon, minLat}, {maxLon, maxLat}, {minLon, maxLat}};
}

// The same archive with every "WZPlacePolygon" renamed to a class nobody registered.
platform::Bytes foreign(platform::Bytes bytes) {
  // Both names are 14 characters long, so the replacement leaves the lengths and offsets inside
  // the archive intact. The archive stays readable and fails on the unknown class alone.
  const std::string from = "WZPlacePolygon", to = "XXForeignShape";
  std::string s(bytes.begin(), bytes.end());
  // The loop ends because the new name does not contain the old one, so a search resumed at the
  // same position moves on to the next occurrence.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at)) s.replace(at, from.size(), to);
  return platform::Bytes(s.begin(), s.end());
}

// The point (longitude 2.5, latitude 48.5) lies on a corner of the boxes of `poiA` and
// `poiB`; `country`'s shape holds it, `poiA`'s (its box) holds it on its edge, `poiB`'s
// triangle does not; `city` has no boundary data; `county`'s shapes are of a foreign class
// and `damaged`'s blob is no archive. `twin` has the same box as `odd`, whose bounds are
// not exact as 32-bit floats.
struct Places : librarytest::OpenedFixtureLibrary {
  int64_t country = 0, city = 0, poiA = 0, poiB = 0, county = 0, damaged = 0, home = 0, odd = 0, twin = 0, inner = 0;

  Places() {
    LibraryBuilder b;
    // A row added without the last two arguments has nil boundary data and is not user-defined;
    // the city, `odd`, `twin` and `inner` rely on that.
    auto add = [&b](const char* name, int type, double minLon, double maxLon, double minLat, double maxLat,
                    Value boundary = Value(), bool userDefined = false) {
      return b.addRow("WZPlace", {{"defaultName", name},
                                  {"type", type},
                                  {"userDefined", userDefined},
                                  {"minLongitude", minLon},
                                  {"maxLongitude", maxLon},
                                  {"minLatitude", minLat},
                                  {"maxLatitude", maxLat},
                                  {"boundaryData", boundary}});
    };
    country = add("Country", 1, 0, 10, 40, 50, Value::data(boundaryArchive({boxCorners(0, 10, 40, 50)})));
    city = add("City", 16, 2, 3, 48, 49);
    poiA = add("Tower", 47, 2.25, 2.5, 48.5, 48.75, Value::data(boundaryArchive({boxCorners(2.25, 2.5, 48.5, 48.75)})));
    poiB = add("Garden", 47, 2.5, 2.75, 48.25, 48.5,
               Value::data(boundaryArchive({{{2.6, 48.3}, {2.7, 48.3}, {2.7, 48.4}}})));
    county = add("County", 4, 1, 4, 47, 50, Value::data(foreign(boundaryArchive({boxCorners(1, 4, 47, 50)}))));
    // Six bytes that begin like a binary property list and then stop, so reading fails at the
    // archive itself, earlier than for the county.
    damaged = add("Damaged", 2, 1, 5, 46, 50, Value::data(platform::Bytes{'b', 'p', 'l', 'i', 's', 't'}));
    home = add("Home", 16, 2.25, 2.75, 48.25, 48.75,
               Value::data(boundaryArchive({boxCorners(2.25, 2.75, 48.25, 48.75)})), true);
    odd = add("Odd", 16, 5.1, 6.1, 41.1, 42.1);
    twin = add("Twin", 2, 5.1, 6.1, 41.1, 42.1);
    inner = add("Inner", 47, 5.3, 5.7, 41.3, 41.7);
    // The name rows cover the cases of the name tests: two languages for the city, only French for
    // the country, a row for the user-defined home that its display name must ignore, one with a
    // null language, and one in German.
    b.addRow("WZPlaceName", {{"placeId", city}, {"language", "en"}, {"description", "Paris"}});
    b.addRow("WZPlaceName", {{"placeId", city}, {"language", "fr"}, {"description", "Paris (fr)"}});
    b.addRow("WZPlaceName", {{"placeId", country}, {"language", "fr"}, {"description", "Pays"}});
    b.addRow("WZPlaceName", {{"placeId", home}, {"language", "en"}, {"description", "Not home"}});
    b.addRow("WZPlaceName", {{"placeId", poiA}, {"language", nullptr}, {"description", "Tour 50%_off"}});
    b.addRow("WZPlaceName", {{"placeId", poiB}, {"language", "de"}, {"description", "Parkgarten"}});
    open(b);
    // The preferred language is shared by the whole process, so a code remembered by an earlier
    // test is dropped here. The name tests then expect "en".
    WZPlace::resetPreferredLanguageCodeForTesting();
  }
  // The tests count on a second call for a place still held giving the same object: the prefetch
  // test checks cached names through a new call, not through its own array.
  Ref<WZPlace> get(int64_t id) {
    return platform::refCast<WZPlace>(
        JVMB_QUILLA::VxModel::modelForIdFromDatabase(WZPlace::staticClass(), Value(id), db.get()));
  }
  // Name and boundary reads are traced on this database. The pointer is borrowed from the library
  // and is valid only while the fixture lives.
  JVMB_QUILLA::VxKDatabaseManager* properties() { return db->propertyDatabaseManager().get(); }
};

// No value and an empty set both come out as an empty set of ids, so tests that care about the
// difference check the optional itself.
std::set<int64_t> idsOf(const std::optional<VxModelSet>& places) {
  std::set<int64_t> ids;
  if (places)
    for (const auto& p : *places) ids.insert(static_cast<int64_t>(p->modelId()));
  return ids;
}

std::set<int64_t> idsOf(const Value& set) {
  std::set<int64_t> ids;
  if (set.isSet())
    for (const Value& v : set.setValue()) ids.insert(v.longLongValue());
  return ids;
}

// Captures the console for the scope.
struct LogCapture {
  std::vector<std::string> lines;
  platform::LogSink previous;
  LogCapture() {
    // The sink keeps a pointer to this object, so the destructor must put the previous sink back
    // before the lines go away.
    previous = platform::setConsoleLogSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  ~LogCapture() { platform::setConsoleLogSink(previous); }
};

// The index gives the places whose box holds the point, edges included, and the shapes then
// decide. Seven boxes hold this point, but four of those places drop out at the second step.
TEST(WZPlace, PointSearchTakesBoxEdgesThenTheShapes) {
  Places lib;
  LogCapture log;
  // The search takes latitude before longitude, while the Point values further down hold longitude
  // first; both mean the same spot.
  std::optional<VxModelSet> found = WZPlace::placesForLatitudeLongitudeForDatabase(48.5, 2.5, lib.db.get());
  // On the edge of both points of interest' boxes; B's shape and the shapeless city fail,
  // the foreign and the damaged archive do not read.
  EXPECT_EQ(idsOf(found), (std::set<int64_t>{lib.country, lib.poiA, lib.home}));
  EXPECT_EQ(idsOf(WZPlace::userDefinedPlacesForLatitudeLongitudeForDatabase(48.5, 2.5, lib.db.get())),
            (std::set<int64_t>{lib.home}));
  // No box holds this point, and the result is then no value, not an empty set.
  EXPECT_FALSE(WZPlace::placesForLatitudeLongitudeForDatabase(0, -100, lib.db.get()));

  // The search above has already tried the unreadable archives, so its lines are cleared before
  // counting. Each failed read is expected to log exactly one line and to give no boundaries.
  log.lines.clear();
  EXPECT_FALSE(lib.get(lib.county)->boundaries());
  EXPECT_EQ(log.lines.size(), 1u);
  log.lines.clear();
  EXPECT_FALSE(lib.get(lib.damaged)->boundaries());
  EXPECT_EQ(log.lines.size(), 1u);
  // The garden's shape does read, so its absence from the results comes from the triangle and not
  // from a failed archive.
  ASSERT_TRUE(lib.get(lib.poiB)->boundaries());
  EXPECT_TRUE(lib.get(lib.poiA)->placeContainsPoint({2.5, 48.5}));
  EXPECT_FALSE(lib.get(lib.poiA)->placeContainsPoint({2.51, 48.5}));  // outside the box
  EXPECT_FALSE(lib.get(lib.city)->placeContainsPoint({2.5, 48.5}));   // no boundary data
}

// The city has no boundary data, and that nil is remembered too: the data and the shapes together
// cost one statement, and asking again costs none.
TEST(WZPlace, ABoundaryBlobIsReadOnce) {
  Places lib;
  // Loaded before the trace starts, so the statement counted is the one for the blob.
  Ref<WZPlace> city = lib.get(lib.city);
  storetest::StatementTrace trace(lib.properties());
  EXPECT_TRUE(city->boundaryData().isNil());
  EXPECT_FALSE(city->boundaries());
  EXPECT_EQ(trace.statements().size(), 1u);
  trace.clear();
  EXPECT_TRUE(city->boundaryData().isNil());
  EXPECT_TRUE(trace.statements().empty());
}

// SQLite's R-tree keeps bounds as 32-bit floats and rounds them outward, so 5.1 or 42.1 is stored
// slightly off. Equal boxes can then look as if one surrounded the other, and the index's answer
// has to be compared again with the place's own double bounds.
TEST(WZPlace, ContainmentIsCheckedAgainstTheOwnBounds) {
  Places lib;
  Ref<WZPlace> odd = lib.get(lib.odd);
  // The twin's box equals the odd one's: never strictly around it, but within it.
  EXPECT_EQ(idsOf(odd->placesContainingPlace()), (std::set<int64_t>{lib.country}));
  // Being within allows equal bounds, which brings in the twin, but the place does not list
  // itself.
  EXPECT_EQ(idsOf(odd->placesContainedWithinPlace()), (std::set<int64_t>{lib.twin, lib.inner}));
  EXPECT_EQ(idsOf(lib.get(lib.inner)->placesContainingPlace()), (std::set<int64_t>{lib.country, lib.odd, lib.twin}));
  // Both `odd` and `twin` surround the inner place with the same box; the type 16 picks `odd`, as
  // the twin has type 2.
  EXPECT_EQ(lib.get(lib.inner)->parentPlaceOfType(16)->modelId(), static_cast<uint64_t>(lib.odd));
  EXPECT_EQ(lib.get(lib.inner)->parentCountry()->modelId(), static_cast<uint64_t>(lib.country));
  // A place that is a city itself is its own parent city.
  EXPECT_EQ(lib.get(lib.odd)->parentCity().get(), odd.get());
  EXPECT_FALSE(lib.get(lib.inner)->parentPlaceOfType(8));
  // The bounds go latitude first here. A place must lie wholly inside them: the tower does, while
  // the country covers the area and is left out.
  Ref<JVMB_QUILLA::VxRidList> within =
      WZPlace::placeIdListForDatabaseWithinMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(lib.db.get(), 48, 49, 2, 3);
  ASSERT_TRUE(within);
  EXPECT_TRUE(within->isSet(lib.poiA));
  EXPECT_FALSE(within->isSet(lib.country));
}

TEST(WZPlace, DisplayNames) {
  Places lib;
  Ref<WZPlace> home = lib.get(lib.home);
  EXPECT_EQ(home->localizedPlaceName(), Value("Home"));  // user-defined, despite a name row
  // A user-defined name comes straight from the default name and is not put in the name cache.
  EXPECT_FALSE(home->hasCachedLocalizedPlaceName());
  EXPECT_EQ(lib.get(lib.city)->localizedPlaceName(), Value("Paris"));
  EXPECT_EQ(lib.get(lib.city)->placeNameForLanguage("fr"), Value("Paris (fr)"));
  EXPECT_EQ(lib.get(lib.city)->placeNames()->size(), 2u);

  // The country has a French name only, so the first request searches once and falls back to the
  // default name. The fallback is remembered as well, and the second request runs no statement.
  Ref<WZPlace> country = lib.get(lib.country);
  storetest::StatementTrace trace(lib.properties());
  EXPECT_EQ(country->localizedPlaceName(), Value("Country"));  // no "en" row: the default name
  EXPECT_EQ(trace.statements().size(), 1u);
  trace.clear();
  EXPECT_EQ(country->localizedPlaceName(), Value("Country"));
  EXPECT_TRUE(trace.statements().empty());

  Ref<WZPlace> poiB = lib.get(lib.poiB);
  EXPECT_EQ(poiB->caseInsensitiveCompareName(*lib.get(lib.poiA)), -1);  // "Garden" before "Tower"
  // 48.5 is the northern edge of the garden's box, which spans latitudes 48.25 to 48.5.
  EXPECT_NE(poiB->description().find("Garden - (N:48.5"), std::string::npos);
}

// One statement fetches the names for the whole array. A place without a name in the preferred
// language is not marked as cached, and a relationship key other than "placeNames" reads nothing.
TEST(WZPlace, PrefetchCachesNamesInOneQuery) {
  Places lib;
  VxModelArray places{lib.get(lib.city), lib.get(lib.country)};
  storetest::StatementTrace trace(lib.properties());
  WZPlace::prefetchRelationshipsForObjects(Value::array({Value("placeNames")}), places);
  EXPECT_EQ(trace.statements().size(), 1u);
  EXPECT_TRUE(lib.get(lib.city)->hasCachedLocalizedPlaceName());
  EXPECT_FALSE(lib.get(lib.country)->hasCachedLocalizedPlaceName());  // no name in the language
  trace.clear();
  WZPlace::prefetchRelationshipsForObjects(Value::array({Value("other")}), places);
  EXPECT_TRUE(trace.statements().empty());
}

// The search matches anywhere in a name, ignores case and is not bound to the preferred language:
// "par" finds the city by "Paris" and the garden by its German "Parkgarten".
TEST(WZPlace, NameSearchesBindTheEscapedText) {
  Places lib;
  EXPECT_EQ(idsOf(WZPlace::placesMatchingForDatabase("par", lib.db.get())), (std::set<int64_t>{lib.city, lib.poiB}));
  EXPECT_EQ(idsOf(WZPlace::placesMatchingWithTypeForDatabase("par", 47, lib.db.get())), (std::set<int64_t>{lib.poiB}));
  // "%" and "_" in the text are literal.
  EXPECT_EQ(idsOf(WZPlace::placesMatchingForDatabase("50%_", lib.db.get())), (std::set<int64_t>{lib.poiA}));
  // Were the signs wildcards, "5_%" would match the "50%" in the tower's name; the empty result
  // shows that they are escaped. The quote in the next search likewise stays part of the text and
  // does not end the SQL string.
  EXPECT_TRUE(idsOf(WZPlace::placesMatchingForDatabase("5_%", lib.db.get())).empty());
  EXPECT_TRUE(idsOf(WZPlace::placesMatchingForDatabase("' or 1=1 --", lib.db.get())).empty());

  // The format puts the text in place of "%@" and turns "%%" into one "%", so the pattern is
  // "Par%" and names must start with the text.
  Ref<JVMB_QUILLA::VxRidList> starting =
      WZPlace::placeIdsMatchingWithLikeFormatForDatabase("Par", std::string("%@%%"), lib.db.get());
  ASSERT_TRUE(starting);
  EXPECT_TRUE(starting->isSet(lib.city));
  EXPECT_TRUE(starting->isSet(lib.poiB));
  // Without a format the text may stand anywhere, so "ar" is found inside "Paris". The garden's
  // name contains it too, but its type is 47 and not 16.
  Ref<JVMB_QUILLA::VxRidList> cities =
      WZPlace::placeIdsMatchingWithLikeFormatWithTypeForDatabase("ar", std::nullopt, 16, lib.db.get());
  ASSERT_TRUE(cities);
  EXPECT_TRUE(cities->isSet(lib.city));
  EXPECT_FALSE(cities->isSet(lib.poiB));
  EXPECT_EQ(idsOf(WZPlace::userDefinedPlacesMatchingForDatabase("om", lib.db.get())), (std::set<int64_t>{lib.home}));
  EXPECT_FALSE(WZPlace::placeForRecordLocatorForDatabase(Value(), lib.db.get()));
  EXPECT_EQ(idsOf(WZPlace::allPlacesWithTypeForDatabase(47, lib.db.get())),
            (std::set<int64_t>{lib.poiA, lib.poiB, lib.inner}));
}

// Results are remembered per pattern and language. For "%r%" the German search finds the garden
// and the French one finds the city through "Paris (fr)"; "Pays" has no r. The tower's name, which
// has no language, turns up in both.
TEST(WZPlaceName, LikeSearchByLanguageWithItsMemo) {
  Places lib;
  // A name without language matches in every language.
  EXPECT_EQ(idsOf(WZPlaceName::placeIdsForLikePatternForLanguageFromDatabase("%r%", std::string("de"), lib.db.get())),
            (std::set<int64_t>{lib.poiA, lib.poiB}));
  // Started after the first search, so an empty trace shows that the repeated one was answered
  // from memory.
  storetest::StatementTrace trace(lib.properties());
  Value again = WZPlaceName::placeIdsForLikePatternForLanguageFromDatabase("%r%", std::string("de"), lib.db.get());
  EXPECT_TRUE(trace.statements().empty());
  EXPECT_EQ(idsOf(again), (std::set<int64_t>{lib.poiA, lib.poiB}));
  // Another language is another search.
  EXPECT_EQ(idsOf(WZPlaceName::placeIdsForLikePatternForLanguageFromDatabase("%r%", std::string("fr"), lib.db.get())),
            (std::set<int64_t>{lib.poiA, lib.city}));
  EXPECT_EQ(trace.statements().size(), 1u);
  // Nil: the preferred language.
  EXPECT_EQ(idsOf(WZPlaceName::placeIdsForLikePatternForLanguageFromDatabase("Par%", std::nullopt, lib.db.get())),
            (std::set<int64_t>{lib.city}));

  // The name row is found by its text, and its place id then leads back to the country.
  Ref<WZPlaceName> name = platform::refCast<WZPlaceName>(JVMB_QUILLA::VxModel::anyModelFromDatabaseWhere(
      WZPlaceName::staticClass(), lib.db.get(), "description=?", "Pays"));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->place()->modelId(), static_cast<uint64_t>(lib.country));
}

}  // namespace
