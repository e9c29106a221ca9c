// The places of versions: one version through the relationship cache (read once, served as a
// copy), the lookups over many versions, and the place versions share.
#include <gtest/gtest.h>

#include <set>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/model/WZPlace.h"
#include "library/model/WZPlaceForVersion.h"
#include "library/model/WZVersion.h"
#include "store/StoreTestSupport.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

using libraryfixture::LibraryBuilder;
using librarytest::idSet;
using platform::Ref;
using platform::Value;
using QZN::WZDatabase;
using QZN::WZPlace;
using QZN::WZPlaceForVersion;

// Versions 1 and 2 in the country and the city, at two points of interest; version 3 in no
// place; version 4 in a place id no place row has.
struct Library : librarytest::OpenedFixtureLibrary {
  int64_t v1 = 0, v2 = 0, v3 = 0, v4 = 0, country = 0, city = 0, poiA = 0, poiB = 0;
  static constexpr int64_t kGonePlace = 999;

  // The place and version rows come first because the relation rows below use the ids that addRow
  // returns. open(b) comes last, once the builder holds all the rows.
  Library() {
    LibraryBuilder b;
    auto add = [&b](const char* name, int type, double minLon, double maxLon, double minLat, double maxLat) {
      return b.addRow("WZPlace", {{"defaultName", name},
                                  {"type", type},
                                  {"minLongitude", minLon},
                                  {"maxLongitude", maxLon},
                                  {"minLatitude", minLat},
                                  {"maxLatitude", maxLat}});
    };
    country = add("Country", 1, 0, 10, 40, 50);
    city = add("City", 16, 2, 3, 48, 49);
    poiA = add("Tower", 47, 2.25, 2.5, 48.5, 48.75);
    poiB = add("Garden", 47, 2.5, 2.75, 48.25, 48.5);
    v1 = b.addRow("WZVersion", {{"name", "one"}});
    v2 = b.addRow("WZVersion", {{"name", "two"}});
    v3 = b.addRow("WZVersion", {{"name", "three"}});
    v4 = b.addRow("WZVersion", {{"name", "four"}});
    for (int64_t p : {country, city, poiA}) b.addRow("WZPlaceForVersion", {{"versionId", v1}, {"placeId", p}});
    for (int64_t p : {country, city, poiB}) b.addRow("WZPlaceForVersion", {{"versionId", v2}, {"placeId", p}});
    b.addRow("WZPlaceForVersion", {{"versionId", v4}, {"placeId", kGonePlace}});
    open(b);
  }
};

// Version 3 has no relation rows, so the first lookup costs one statement and finds nothing. That
// empty set is itself remembered: the second lookup and the count run no statement.
TEST(WZPlaceForVersion, AVersionWithoutPlacesIsReadOnceThenServedFromTheCache) {
  Library lib;
  // Started after the fixture has opened its library, so the single statement counted below
  // belongs to the lookup.
  storetest::StatementTrace trace(lib.library());
  EXPECT_EQ(WZPlaceForVersion::placeIdsForVersionIdFromDatabase(Value(lib.v3), lib.db.get()), idSet({}));
  EXPECT_EQ(trace.statements().size(), 1u);
  trace.clear();
  EXPECT_EQ(WZPlaceForVersion::placeIdsForVersionIdFromDatabase(Value(lib.v3), lib.db.get()), idSet({}));
  EXPECT_EQ(WZPlaceForVersion::countOfPlacesForVersionIdFromDatabase(Value(lib.v3), lib.db.get()), 0u);
  EXPECT_TRUE(trace.statements().empty());
  // A nil version id gives nil, which callers can tell apart from the empty set of a version
  // without places.
  EXPECT_TRUE(WZPlaceForVersion::placeIdsForVersionIdFromDatabase(Value(), lib.db.get()).isNil());
}

// Changes the cached set behind the method's back to show who owns what. The value handed out
// earlier must keep its three ids, while the count, which reads the cached set itself, must see
// the change.
TEST(WZPlaceForVersion, TheCachedAnswerIsTheCallersCopy) {
  Library lib;
  Value first = WZPlaceForVersion::placeIdsForVersionIdFromDatabase(Value(lib.v1), lib.db.get());
  EXPECT_EQ(first, idSet({lib.country, lib.city, lib.poiA}));
  // The call above has filled the cache for version 1, so this value comes from the cached path
  // and not from a first read.
  Value copy = WZPlaceForVersion::placeIdsForVersionIdFromDatabase(Value(lib.v1), lib.db.get());
  auto cached = lib.db->placeIdsForVersionId()->foreignKeysForKey(Value(lib.v1));
  // Asserted rather than expected, because the next line dereferences it.
  ASSERT_TRUE(cached);
  cached->removeObject(Value(lib.city));
  EXPECT_EQ(copy, idSet({lib.country, lib.city, lib.poiA}));
  // Three ids less the removed city leave 2. A count read afresh from the table would still give
  // 3.
  EXPECT_EQ(WZPlaceForVersion::countOfPlacesForVersionIdFromDatabase(Value(lib.v1), lib.db.get()), 2u);
}

TEST(WZPlaceForVersion, ManyVersions) {
  Library lib;
  // The result is dropped on purpose. The call leaves version 1 cached, so the next lookup has to
  // join a cached set with one still to be read: {country, city, poiA} and {country, city, poiB}
  // make four distinct ids.
  WZPlaceForVersion::placeIdsForVersionIdFromDatabase(Value(lib.v1), lib.db.get());  // v1 cached, v2 not
  EXPECT_EQ(WZPlaceForVersion::placeIdsForVersionIdsFromDatabase(idSet({lib.v1, lib.v2}), lib.db.get()),
            idSet({lib.country, lib.city, lib.poiA, lib.poiB}));
  // Both a null database and an empty set of versions give nil, not an empty set.
  EXPECT_TRUE(WZPlaceForVersion::placeIdsForVersionIdsFromDatabase(idSet({lib.v1}), nullptr).isNil());
  EXPECT_TRUE(WZPlaceForVersion::placeIdsForVersionIdsFromDatabase(idSet({}), lib.db.get()).isNil());

  Value lookup = WZPlaceForVersion::placeIdLookupForVersionIdsFromDatabase(idSet({lib.v2, lib.v3}), lib.db.get());
  ASSERT_TRUE(lookup.isDictionary());
  EXPECT_EQ(lookup.dictionaryValue().size(), 1u);  // v3 has none
  EXPECT_EQ(lookup.dictionaryValue().at(Value(lib.v2)), idSet({lib.country, lib.city, lib.poiB}));

  // The lookup turned round: keyed by place id, with the ids of those given versions that have the
  // place. The shared city maps to both versions, the tower to version 1 alone.
  Value byPlace =
      WZPlaceForVersion::versionIdsForPlaceIdsForVersionIdsFromDatabase(idSet({lib.v1, lib.v2}), lib.db.get());
  ASSERT_TRUE(byPlace.isDictionary());
  EXPECT_EQ(byPlace.dictionaryValue().at(Value(lib.city)), idSet({lib.v1, lib.v2}));
  EXPECT_EQ(byPlace.dictionaryValue().at(Value(lib.poiA)), idSet({lib.v1}));

  // v4's place id names no place: left out.
  Value places = WZPlaceForVersion::placesForVersionIdsFromDatabase(idSet({lib.v1, lib.v4}), lib.db.get());
  ASSERT_TRUE(places.isDictionary());
  EXPECT_EQ(places.dictionaryValue().size(), 1u);
  EXPECT_EQ(places.dictionaryValue().at(Value(lib.v1)).setValue().size(), 3u);
  // When no version yields a place the whole result is nil, not an empty dictionary, so callers
  // must test for nil before reading it.
  EXPECT_TRUE(WZPlaceForVersion::placesForVersionIdsFromDatabase(idSet({lib.v3}), lib.db.get()).isNil());

  // The opposite direction starts from a place and needs no version ids: the city has two relation
  // rows, the garden one.
  EXPECT_EQ(WZPlaceForVersion::versionIdsForPlaceIdFromDatabase(Value(lib.city), lib.db.get()),
            idSet({lib.v1, lib.v2}));
  EXPECT_EQ(WZPlaceForVersion::countOfVersionsForPlaceIdFromDatabase(Value(lib.poiB), lib.db.get()), 1u);
}

// Versions 1 and 2 share both the country and the city, and the city, the more specific of the
// two, is the answer. Version 3 has no places, so nothing is common with it and the result is
// null.
TEST(WZPlaceForVersion, CommonPlaceAndVersionsOfAPlace) {
  Library lib;
  // Dereferences the result without a check, so it may be given only ids of versions the fixture
  // has added.
  auto versions = [&](std::initializer_list<int64_t> list) {
    return *JVMB_QUILLA::VxModel::modelsForIdsFromDatabase(QZN::WZVersion::staticClass(), idSet(list), lib.db.get());
  };
  Ref<WZPlace> common = WZPlaceForVersion::commonPlaceForVersions(versions({lib.v1, lib.v2}));
  ASSERT_TRUE(common);
  EXPECT_EQ(common->modelId(), static_cast<uint64_t>(lib.city));
  EXPECT_FALSE(WZPlaceForVersion::commonPlaceForVersions(versions({lib.v1, lib.v3})));

  auto city = platform::refCast<WZPlace>(
      JVMB_QUILLA::VxModel::modelForIdFromDatabase(WZPlace::staticClass(), Value(lib.city), lib.db.get()));
  std::optional<JVMB_QUILLA::VxModelSet> inCity = WZPlaceForVersion::versionsForPlace(city.get());
  ASSERT_TRUE(inCity);
  EXPECT_EQ(inCity->size(), 2u);
  // A null place is accepted and gives no value, unlike the set of two models above.
  EXPECT_FALSE(WZPlaceForVersion::versionsForPlace(nullptr));
  EXPECT_FALSE(WZPlaceForVersion::create());
}

}  // namespace
