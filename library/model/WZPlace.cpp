// The place record's behaviour: its box, boundaries and display name, the name, point and
// box searches, the most specific and smallest place, distances and the preferred language.
#include "library/model/WZPlace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "library/database/WZDatabase.h"
#include "library/entities/WZPlaceEntity.h"
#include "library/entities/WZPlaceNameEntity.h"
#include "library/model/WZPlaceName.h"
#include "library/model/WZPlaceShapes.h"
#include "platform/Locks.h"
#include "platform/Log.h"
#include "platform/StringsTable.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"
#include "sql/VxKPreparedSql.h"
#include "sql/VxUuidCreator.h"
#include "store/VxModel.h"
#include "store/VxRTreeIndexEntity.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelArray;
using JVMB_QUILLA::VxModelCollection;
using JVMB_QUILLA::VxModelSet;
using JVMB_QUILLA::VxRidList;
using platform::Point;
using platform::Rect;
using platform::Ref;
using platform::Value;

namespace {

// Type 44 ranks below all other types in moreSpecificPlaceType, whatever its number; by plain
// order it would come between 43 and 45.
constexpr int32_t kLeastSpecificType = 44;
constexpr int32_t kPointOfInterestType = 47;

const platform::Class* placeClass() { return WZPlace::staticClass(); }
const platform::Class* nameClass() { return WZPlaceName::staticClass(); }

// "{x, y}" as a point; nullopt when it does not read as two numbers.
std::optional<Point> pointFromText(const Value& text) {
  if (!text.isText()) return std::nullopt;
  std::string s = text.text();
  // Braces become blanks, which strtod skips in front of a number and stops at behind one: "{12.5,
  // 48.1}" gives x 12.5 and y 48.1.
  for (char& c : s)
    if (c == '{' || c == '}') c = ' ';
  const size_t comma = s.find(',');
  if (comma == std::string::npos) return std::nullopt;
  const std::string xs = s.substr(0, comma), ys = s.substr(comma + 1);
  char* end = nullptr;
  const double x = std::strtod(xs.c_str(), &end);
  // An end pointer still at the start means that no digits were read, which tells unreadable text
  // from a real 0.
  if (end == xs.c_str()) return std::nullopt;
  const double y = std::strtod(ys.c_str(), &end);
  if (end == ys.c_str()) return std::nullopt;
  return Point{x, y};
}

// A LIKE pattern: `format` with "%@" replaced by the escaped text and "%%" by "%".
std::string likePattern(const std::string& text, const std::optional<std::string>& format) {
  // The text is escaped before it goes into the pattern, so its own wildcards match as plain
  // characters. The default format "%%%@%%" is read as "%%", "%@", "%%" and turns paris into
  // "%paris%", a match anywhere in the name.
  const std::string escaped = JVMB_QUILLA::VxKPreparedSql::escapeLikeSpecialChars(text);
  const std::string f = format.value_or("%%%@%%");
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == '@') {
      out += escaped;
      ++i;
    } else {
      // Other characters pass unchanged, a lone "%" among them, which then acts as a wildcard in
      // the query.
      out += f[i];
    }
  }
  return out;
}

// The escape clause belongs to likePattern: without it the backslashes put before special
// characters would be matched as text.
constexpr const char* kNameLikeWhere = "description like ? escape '\\'";

// The R-tree of the database's place table; nil without one.
Ref<JVMB_QUILLA::VxRTreeIndexEntity> rTreeOf(WZDatabase* database) {
  // Without a database, or with a place entity of another class, there is no tree; the searches
  // below then return nil instead of scanning the table.
  if (!database) return nullptr;
  auto places = platform::refCast<WZPlaceEntity>(database->placeEntity());
  return places ? places->rTreeIndexEntity() : nullptr;
}

// A value safely below (above) what the R-tree keeps for the bound x: it keeps 32-bit
// floats rounded outwards, by up to a few units of their last place.
double belowStoredBound(double x) { return x - std::fabs(x) * 0x1p-20 - 0x1p-126; }
double aboveStoredBound(double x) { return x + std::fabs(x) * 0x1p-20 + 0x1p-126; }

// The places of the ids (from the R-tree) that pass `keep`, without `self`.
template <class Keep>
std::optional<VxModelSet> placesOfIdsKeeping(VxRidList* ids, WZDatabase* database, const WZPlace* self, Keep keep) {
  // Nullopt means that the records could not be loaded, while an empty set means that none passed.
  // `self` must not be null, since its id is read below.
  std::optional<VxModelSet> loaded = VxModel::modelsForIdListFromDatabase(placeClass(), ids, database);
  if (!loaded) return loaded;
  VxModelSet kept;
  for (const auto& m : *loaded) {
    auto* place = dynamic_cast<WZPlace*>(m.get());
    // The place itself is left out by address and also by id, in case its row is held by a second
    // object. `keep` sees the record's own bounds, not the rounded ones of the tree.
    if (place && place != self && place->modelId() != self->modelId() && keep(place->bounds())) kept.insert(m);
  }
  return kept;
}

// Step of the most-specific rule over non-user-defined places: YES when `p` (of area `a`)
// replaces `best` (of area `bestArea`).
bool replacesBest(const WZPlace* best, double bestArea, const WZPlace& p, double a) {
  // Type decides first and area only between equal types: a candidate of type 43 replaces a best
  // of type 16 however large it is, while of two places of type 16 with areas 5 and 3 the one with
  // 3 wins. On equal areas the earlier place stays.
  if (!best) return true;
  if (best->moreSpecificPlaceType(p.type())) return true;
  return p.type() == best->type() && bestArea > a;
}

// The preferred language code, worked out once per process.
struct LanguageCode {
  platform::Mutex lock;
  std::optional<std::string> code GUARDED_BY(lock);
};

LanguageCode& languageCode() {
  // The object is never deleted, so calls made while the process exits still find a live lock.
  static LanguageCode* code = new LanguageCode;  // process lifetime
  return *code;
}

}  // namespace

// ===== Fields and instance side =============================================================

void WZPlace::cacheLocalizedPlaceNameIfEmpty(const Value& name) {
  // The test and the store happen under one hold of the lock, so a name that another thread has
  // cached meanwhile is not overwritten.
  if (name.isNil()) return;
  std::lock_guard<platform::SpinLock> hold(_spinlock);
  if (m_localizedPlaceName.isNil()) m_localizedPlaceName = name;
}

Ref<WZPlace> WZPlace::createInDatabase(WZDatabase* database) {
  return VxModel::createWithUuidInDatabase<WZPlace>(Value(JVMB_QUILLA::VxUuidCreator::universallyUniqueString()),
                                                    database);
}

// The centroid text holds the longitude first, so latitude is its y. An unreadable centroid gives
// 0, which can't be told from a place on the equator.
double WZPlace::latitude() const {
  std::optional<Point> p = pointFromText(centroid());
  return p ? p->y : 0;
}

double WZPlace::longitude() const {
  std::optional<Point> p = pointFromText(centroid());
  return p ? p->x : 0;
}

Value WZPlace::boundaryData() {
  // The blob is read from the database on first use only. The lock is not held during that read,
  // so two threads may both load it and store the same field. A nil result leaves the cache empty,
  // and the next call reads again.
  Value data = wzLockedCopy(_spinlock, m_boundaryData);
  if (data.isNil()) {
    data = dataValueForField(WZPlaceBoundaryData);
    cacheBoundaryData(data);
  }
  return data.isData() ? data : Value();
}

std::optional<std::vector<Ref<WZPlaceShape>>> WZPlace::boundaries() {
  Value data = boundaryData();
  if (!data.isData()) return std::nullopt;
  // The archive comes from the library file: only the registered shape classes decode, and
  // anything else in it makes it not read.
  std::string why;
  // The archive is decoded anew on each call and the shapes are not kept, so this costs far more
  // than a getter. A place without data returns nullopt silently; an archive that does not read is
  // logged first.
  std::optional<std::vector<Ref<WZPlaceShape>>> shapes = WZPlaceShapes::shapesFromArchive(data.bytes(), &why);
  if (!shapes) platform::consoleLog("boundaries threw exception " + why);
  return shapes;
}

// The maximum coordinate of each axis enters the comparison for the smaller value limited
// to at most 1000 and the one for the larger value limited to at least -1000; the minimum
// coordinate enters both as it is. Within the range of real coordinates this is the plain
// box of the two corners.
Rect WZPlace::boundingBox() const {
  // The corners are put in order here: longitudes stored as minimum 170 and maximum -170 give a
  // box from -170 to 170, 340 wide, not a negative width.
  const Bounds b = bounds();
  const double x0 = std::min(b.minLongitude, std::min(b.maxLongitude, 1000.0));
  const double x1 = std::max(b.minLongitude, std::max(b.maxLongitude, -1000.0));
  const double y0 = std::min(b.minLatitude, std::min(b.maxLatitude, 1000.0));
  const double y1 = std::max(b.minLatitude, std::max(b.maxLatitude, -1000.0));
  return Rect{{x0, y0}, {x1 - x0, y1 - y0}};
}

double WZPlace::boundingBoxArea() const {
  const Bounds b = bounds();
  // The result is in square degrees, taken straight from the stored bounds. It serves to rank
  // places against each other and is not a surface on the ground.
  return (b.maxLongitude - b.minLongitude) * (b.maxLatitude - b.minLatitude);
}

bool WZPlace::boundingBoxContainsRect(const Rect& rect) const {
  const Rect box = boundingBox();
  // The platform's containment: a rectangle without area is contained by nothing.
  if (rect.size.width <= 0 || rect.size.height <= 0) return false;
  // Shared edges count as inside, so a place's box contains an equal rectangle as long as that has
  // an area.
  return box.minX() <= rect.minX() && box.minY() <= rect.minY() && rect.maxX() <= box.maxX() &&
         rect.maxY() <= box.maxY();
}

bool WZPlace::placeContainsPoint(Point p) {
  const Bounds b = bounds();
  // The point carries longitude in x and latitude in y. The cheap box test comes first, so the
  // boundary archive is decoded only for points within the box, edges included.
  return b.minLongitude <= p.x && p.x <= b.maxLongitude && b.minLatitude <= p.y && p.y <= b.maxLatitude &&
         boundariesContainsPoint(p);
}

bool WZPlace::boundariesContainsPoint(Point p) {
  std::optional<std::vector<Ref<WZPlaceShape>>> shapes = boundaries();
  // A place without readable boundaries contains no point at all, even one in the middle of its
  // box.
  if (!shapes) return false;
  return std::any_of(shapes->begin(), shapes->end(), [p](const Ref<WZPlaceShape>& s) { return s->containsPoint(p); });
}

Value WZPlace::localizedPlaceName() {
  // A user-defined place shows the name it was given, so the language tables and the cache are
  // passed over.
  if (userDefined()) return defaultName();
  Value cached = wzLockedCopy(_spinlock, m_localizedPlaceName);
  if (!cached.isNil()) return cached;
  // The query runs without the spin lock held; two threads may both ask and store. The fallback to
  // the default name is cached as well, so a place without a name in this language is not queried
  // again unless its default name is nil.
  Value name = placeNameForLanguage(preferredLanguageCode());
  wzLockedStore(_spinlock, m_localizedPlaceName, name);
  return name;
}

Value WZPlace::placeNameForLanguage(const std::string& language) const {
  Ref<WZDatabase> database = rkDatabase();
  Ref<VxModel> row = VxModel::anyModelFromDatabaseWhere(nameClass(), database.get(), "placeId=? and language=?",
                                                        modelIdAsNumber(), language);
  // The name row gives its text through description(). With no row for the language, the default
  // name stands in.
  if (auto name = platform::refCast<WZPlaceName>(row)) return Value(name->description());
  return defaultName();
}

std::optional<VxModelSet> WZPlace::placeNames() const {
  Ref<WZDatabase> database = rkDatabase();
  return VxModel::modelsFromDatabaseWhere(nameClass(), database.get(), "placeId=?", modelIdAsNumber());
}

int WZPlace::caseInsensitiveCompareName(WZPlace& other) {
  // Fetching the names may query the database and fill both caches, which is why neither place is
  // const. A name that is not text compares as an empty string.
  Value a = localizedPlaceName(), b = other.localizedPlaceName();
  return platform::Text::caseInsensitiveCompare(a.isText() ? a.text() : std::string(),
                                                b.isText() ? b.text() : std::string());
}

std::optional<std::string> WZPlace::placeTypeKey() const {
  // Types not listed here, 44 among them, have no key, so callers must handle nullopt.
  switch (type()) {
    case 1:
      return "Country";
    case 2:
      return "State";
    case 4:
      return "County";
    case 8:
      return "ZipCode";
    case 16:
      return "City";
    case 43:
      return "Neighborhood";
    case 45:
      return "Aoi";
    case 47:
      return "Poi";
    default:
      return std::nullopt;
  }
}

bool WZPlace::moreSpecificPlaceType(int32_t other) const {
  // The question is whether `other` is more specific than this place's type, not the reverse. A
  // place of type 1 asked about 16 answers true, and 16 asked about 1 answers false. Type 44 never
  // wins and loses to any other type; equal types answer false.
  if (other == kLeastSpecificType) return false;
  const int32_t own = type();
  if (own == kLeastSpecificType) return true;
  // Compared as unsigned numbers, a negative type counts as a very large one and so as more
  // specific than the positive types.
  return static_cast<uint32_t>(own) < static_cast<uint32_t>(other);
}

std::optional<VxModelSet> WZPlace::placesContainingPlace() const {
  Ref<WZDatabase> database = rkDatabase();
  Ref<JVMB_QUILLA::VxRTreeIndexEntity> rTree = rTreeOf(database.get());
  if (!rTree) return std::nullopt;
  // A containing place must reach beyond this one on all four sides; one that shares a single edge
  // is not returned. Outward rounding in the tree can only add candidates here, so the bounds are
  // passed without a margin.
  const Bounds own = bounds();
  Ref<VxRidList> ids = rTree->modelIdListWhere("minLongitude<? and maxLongitude>? and minLatitude<? and maxLatitude>?",
                                               own.minLongitude, own.maxLongitude, own.minLatitude, own.maxLatitude);
  // The stored boxes are rounded outwards: a box equal to this one's can pass the strict
  // test there, so the candidates are checked against their own bounds.
  return placesOfIdsKeeping(ids.get(), database.get(), this, [&own](const Bounds& b) {
    return b.minLongitude < own.minLongitude && b.maxLongitude > own.maxLongitude && b.minLatitude < own.minLatitude &&
           b.maxLatitude > own.maxLatitude;
  });
}

std::optional<VxModelSet> WZPlace::placesContainedWithinPlace() const {
  Ref<WZDatabase> database = rkDatabase();
  Ref<JVMB_QUILLA::VxRTreeIndexEntity> rTree = rTreeOf(database.get());
  if (!rTree) return std::nullopt;
  // Here edges may coincide, unlike in placesContainingPlace: two places with equal boxes lie
  // within each other, but neither contains the other. As an example of the rounding, an upper
  // bound of 10.1 is kept as about 10.1000004 and would fail a plain test against 10.1.
  const Bounds own = bounds();
  // Asked with this box rounded outwards as the stored ones are, so that no box within it
  // is lost to the rounding; the candidates are then checked against their own bounds.
  Ref<VxRidList> ids = rTree->modelIdListWhere(
      "minLongitude>=? and maxLongitude<=? and minLatitude>=? and maxLatitude<=?", belowStoredBound(own.minLongitude),
      aboveStoredBound(own.maxLongitude), belowStoredBound(own.minLatitude), aboveStoredBound(own.maxLatitude));
  return placesOfIdsKeeping(ids.get(), database.get(), this, [&own](const Bounds& b) {
    return b.minLongitude >= own.minLongitude && b.maxLongitude <= own.maxLongitude &&
           b.minLatitude >= own.minLatitude && b.maxLatitude <= own.maxLatitude;
  });
}

Ref<WZPlace> WZPlace::parentPlaceOfType(int32_t t) const {
  // A place that already has the wanted type is its own answer, and no search is made. Otherwise
  // the result is a containing place of that type, not necessarily the smallest one.
  if (type() == t) return Ref<WZPlace>(const_cast<WZPlace*>(this));
  std::optional<VxModelSet> containing = placesContainingPlace();
  return containing ? placeOfTypeFromPlaces(t, *containing) : nullptr;
}

std::string WZPlace::description() const {
  // Describing a place may query the database and fill the name cache, hence the cast. North and
  // south come from the latitudes, west and east from the longitudes.
  Value name = const_cast<WZPlace*>(this)->localizedPlaceName();
  const Bounds b = bounds();
  return platform::TextFormat::format("%@ - (N:%f, S:%f, W:%f, E:%f) %@",
                                      {name, Value(b.maxLatitude), Value(b.minLatitude), Value(b.minLongitude),
                                       Value(b.maxLongitude), Value(WZModel::description())});
}

// ===== Class side ===========================================================================

std::optional<VxModelSet> WZPlace::allPlacesWithTypeForDatabase(int32_t t, WZDatabase* database) {
  return VxModel::modelsFromDatabaseWhere(placeClass(), database, "type=?", t);
}

Ref<VxRidList> WZPlace::placeIdsMatchingWithLikeFormatForDatabase(const std::string& text,
                                                                  const std::optional<std::string>& likeFormat,
                                                                  WZDatabase* database) {
  // Names in all languages are searched, so a place can match through a name that is not the one
  // displayed. Distinct ids keep a place with several matching names from appearing twice.
  return VxModel::selectDistinctListFromDatabaseWhere(nameClass(), WZPlaceNamePlaceId, database, kNameLikeWhere,
                                                      likePattern(text, likeFormat));
}

Ref<VxRidList> WZPlace::placeIdsMatchingWithLikeFormatWithTypeForDatabase(const std::string& text,
                                                                          const std::optional<std::string>& likeFormat,
                                                                          int32_t t, WZDatabase* database) {
  // Names and types are in different tables, so the names yield the ids first and the place table
  // then narrows them by type.
  Ref<VxRidList> ids = placeIdsMatchingWithLikeFormatForDatabase(text, likeFormat, database);
  if (!ids) return nullptr;
  return VxModel::modelIdListFromDatabaseWhere(placeClass(), database, "modelId in (#?) and type=?", ids, t);
}

std::optional<VxModelSet> WZPlace::placesMatchingForDatabase(const std::string& text, WZDatabase* database) {
  Value ids = VxModel::selectDistinctFromDatabaseWhere(nameClass(), WZPlaceNamePlaceId, database, kNameLikeWhere,
                                                       likePattern(text, std::nullopt));
  // No matching name gives an empty set, not nullopt.
  if (ids.isNil()) return VxModelSet();
  return VxModel::modelsForIdsFromDatabase(placeClass(), ids, database);
}

std::optional<VxModelSet> WZPlace::placesMatchingWithTypeForDatabase(const std::string& text, int32_t t,
                                                                     WZDatabase* database) {
  Value ids = VxModel::selectDistinctFromDatabaseWhere(nameClass(), WZPlaceNamePlaceId, database, kNameLikeWhere,
                                                       likePattern(text, std::nullopt));
  if (ids.isNil()) return VxModelSet();
  return VxModel::modelsFromDatabaseWhere(placeClass(), database, "modelId in (#?) and type=?", ids, t);
}

std::optional<VxModelSet> WZPlace::userDefinedPlacesMatchingForDatabase(const std::string& text, WZDatabase* database) {
  // User-defined places are searched by their default name, the one localizedPlaceName shows for
  // them. The escape clause is needed here too, because the pattern comes from likePattern.
  return VxModel::modelsFromDatabaseWhere(placeClass(), database, "userDefined=1 and defaultName like ? escape '\\'",
                                          likePattern(text, std::nullopt));
}

Ref<WZPlace> WZPlace::placeForRecordLocatorForDatabase(const Value& recordLocator, WZDatabase* database) {
  // A place without a locator can't be looked up by it, so nil and null end here without a query.
  if (recordLocator.isNilOrNull()) return nullptr;
  return platform::refCast<WZPlace>(
      VxModel::anyModelFromDatabaseWhere(placeClass(), database, "recordLocator=?", recordLocator));
}

namespace {

std::optional<VxModelSet> placesForPoint(double latitude, double longitude, WZDatabase* given, bool userDefinedOnly) {
  Ref<WZDatabase> database = WZDatabase::databaseOrDefault(given);
  Ref<JVMB_QUILLA::VxRTreeIndexEntity> rTree = rTreeOf(database.get());
  if (!rTree) return std::nullopt;
  // The tree picks the candidates by box, and the boundaries decide at the end. Since stored boxes
  // are rounded outwards, a box that holds the point is not missed, and a box that only seems to
  // hold it is left to the boundary test.
  Ref<VxRidList> ids =
      rTree->modelIdListWhere("minLongitude<=? and maxLongitude>=? and minLatitude<=? and maxLatitude>=?", longitude,
                              longitude, latitude, latitude);
  // No tree, no candidate and no place whose boundaries hold the point all come back as nullopt,
  // so callers can't tell these cases apart.
  if (!ids || ids->isEmpty()) return std::nullopt;
  std::optional<VxModelSet> places =
      userDefinedOnly
          ? VxModel::modelsFromDatabaseWhere(placeClass(), database.get(), "modelId in (#?) and userDefined=1", ids)
          : VxModel::modelsForIdListFromDatabase(placeClass(), ids.get(), database.get());
  if (!places) return std::nullopt;
  // The arguments arrive latitude first, but a point takes longitude as its x.
  return WZPlace::filterPlacesWhereContainsPoint(*places, Point{longitude, latitude});
}

}  // namespace

std::optional<VxModelSet> WZPlace::placesForLatitudeLongitudeForDatabase(double latitude, double longitude,
                                                                         WZDatabase* database) {
  return placesForPoint(latitude, longitude, database, false);
}

std::optional<VxModelSet> WZPlace::userDefinedPlacesForLatitudeLongitudeForDatabase(double latitude, double longitude,
                                                                                    WZDatabase* database) {
  return placesForPoint(latitude, longitude, database, true);
}

Ref<VxRidList> WZPlace::placeIdListForDatabaseWithinMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(
    WZDatabase* given, double minLatitude, double maxLatitude, double minLongitude, double maxLongitude) {
  Ref<WZDatabase> database = WZDatabase::databaseOrDefault(given);
  Ref<JVMB_QUILLA::VxRTreeIndexEntity> rTree = rTreeOf(database.get());
  if (!rTree) return nullptr;
  // The parameters come latitude first and the query binds longitude first. All four are doubles,
  // so a swapped pair would compile and search the wrong box.
  return rTree->modelIdListWhere("minLongitude>=? and maxLongitude<=? and minLatitude>=? and maxLatitude<=?",
                                 minLongitude, maxLongitude, minLatitude, maxLatitude);
}

Ref<WZPlace> WZPlace::placeOfTypeFromPlaces(int32_t t, const VxModelCollection& places) {
  Ref<WZPlace> found;
  // The callback's result says whether to go on: the walk stops at the first place of the type,
  // and later ones of the same type are not looked at.
  places.forEach([&](VxModel* m) {
    auto* place = dynamic_cast<WZPlace*>(m);
    if (place && place->type() == t) found = place;
    return !found;
  });
  return found;
}

std::optional<VxModelSet> WZPlace::filterPlacesByPlaceType(const VxModelCollection& places, int32_t t) {
  VxModelSet kept;
  places.forEach([&](VxModel* m) {
    auto* place = dynamic_cast<WZPlace*>(m);
    if (place && place->type() == t) kept.insert(Ref<VxModel>(m));
    return true;
  });
  // An empty result becomes nullopt, so a caller that holds a set has at least one place in it.
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::optional<VxModelSet> WZPlace::filterPlacesWhereContainsPoint(const VxModelCollection& places, Point p) {
  VxModelSet kept;
  places.forEach([&](VxModel* m) {
    auto* place = dynamic_cast<WZPlace*>(m);
    // Only the boundaries are tested, not the box, and each place's archive is decoded for it. It
    // pays to narrow the collection by box beforehand, as placesForPoint does.
    if (place && place->boundariesContainsPoint(p)) kept.insert(Ref<VxModel>(m));
    return true;
  });
  if (kept.empty()) return std::nullopt;
  return kept;
}

// Any user-defined place beats all others, and among user-defined places the smallest box wins.
// Given type 16 with area 4, a user-defined place with area 9 and type 47 with area 1, the
// user-defined one is returned.
Ref<WZPlace> WZPlace::mostSpecificPlaceFromPlaces(const VxModelCollection& places) {
  WZPlace* userDefinedBest = nullptr;
  WZPlace* best = nullptr;
  double area = 0;
  places.forEach([&](VxModel* m) {
    auto* p = dynamic_cast<WZPlace*>(m);
    if (!p) return true;
    const double a = p->boundingBoxArea();
    if (p->userDefined()) {
      // `area` serves both candidates. The first user-defined place is taken without looking at
      // it, which replaces the other candidate's area; from then on the branch below is closed, so
      // the two kinds never mix.
      if (!userDefinedBest || area > a) {
        userDefinedBest = p;
        area = a;
      }
    } else if (!userDefinedBest && replacesBest(best, area, *p, a)) {
      best = p;
      area = a;
    }
    return true;
  });
  return Ref<WZPlace>(userDefinedBest ? userDefinedBest : best);
}

// Type still comes before size: type 43 with area 8 is chosen over type 16 with area 2.
// User-defined places get no preference here. Without any place in the collection the result is
// null.
Ref<WZPlace> WZPlace::smallestPlaceFromPlaces(const VxModelCollection& places) {
  WZPlace* best = nullptr;
  double area = 0;
  places.forEach([&](VxModel* m) {
    auto* p = dynamic_cast<WZPlace*>(m);
    if (!p) return true;
    const double a = p->boundingBoxArea();
    if (replacesBest(best, area, *p, a)) {
      best = p;
      area = a;
    }
    return true;
  });
  return Ref<WZPlace>(best);
}

std::optional<VxModelArray> WZPlace::orderedPlacesByType(const VxModelCollection& places) {
  if (places.empty()) return std::nullopt;
  // Points of interest go first in the order they came, and the rest is sorted and appended. Types
  // 1, 47, 44, 16, 45 come out as 47, 45, 16, 1, 44.
  VxModelArray ordered;
  ordered.reserve(places.size());
  VxModelArray rest;
  places.forEach([&](VxModel* m) {
    auto* p = dynamic_cast<WZPlace*>(m);
    if (!p) return true;
    (p->type() == kPointOfInterestType ? ordered : rest).push_back(Ref<VxModel>(m));
    return true;
  });
  // The others from the most to the least specific type, stable within one type.
  std::stable_sort(rest.begin(), rest.end(), [](const Ref<VxModel>& a, const Ref<VxModel>& b) {
    // The casts need no check because `rest` received only records that passed the dynamic_cast
    // above.
    const auto& pa = static_cast<const WZPlace&>(*a);
    const auto& pb = static_cast<const WZPlace&>(*b);
    // The more specific type sorts first, so the question is put to b about a's type. Equal types
    // must answer false both ways, as the sort requires.
    return pa.type() != pb.type() && pb.moreSpecificPlaceType(pa.type());
  });
  ordered.insert(ordered.end(), rest.begin(), rest.end());
  return ordered;
}

double WZPlace::distanceFromLng1Lat2Lng2(double lat1, double lng1, double lat2, double lng2) {
  constexpr double kRadiansPerDegree = 0.017453292519943295;
  constexpr double kDegreesPerRadian = 57.29577951308232;
  constexpr double kMilesPerDegree = 69.09;
  // The spherical law of cosines gives the cosine of the angle between the two points. That angle,
  // in degrees, times 69.09 is the distance in miles: from (0, 0) to (0, 1) it is one degree, so
  // 69.09.
  double c = std::sin(lat1 * kRadiansPerDegree) * std::sin(lat2 * kRadiansPerDegree) +
             std::cos(lat1 * kRadiansPerDegree) * std::cos(lat2 * kRadiansPerDegree) *
                 std::cos(lng1 * kRadiansPerDegree - lng2 * kRadiansPerDegree);
  // Rounding can carry the cosine of a tiny angle past 1, where acos has no value.
  c = std::clamp(c, -1.0, 1.0);
  return std::acos(c) * kDegreesPerRadian * kMilesPerDegree;
}

std::string WZPlace::languageCodeForLocalization(const std::optional<std::string>& localization) {
  static constexpr std::array<const char*, 18> kSupported{"da",    "fi", "ko", "pt", "zh", "de", "fr", "nl", "pt-br",
                                                          "zh-tw", "en", "it", "no", "ru", "es", "ja", "pl", "sv"};
  static constexpr std::array<std::pair<const char*, const char*>, 10> kMapped{{{"English", "en"},
                                                                                {"German", "de"},
                                                                                {"French", "fr"},
                                                                                {"Japanese", "ja"},
                                                                                {"Spanish", "es"},
                                                                                {"Dutch", "nl"},
                                                                                {"Italian", "it"},
                                                                                {"pt_PT", "pt"},
                                                                                {"zh_CN", "zh"},
                                                                                {"zh_TW", "zh-tw"}}};
  // The result is a supported code in every case. "German" is mapped to "de" and "zh_TW" to
  // "zh-tw", a supported code passes as it is, and "tr", which is in neither list, ends as "en".
  // The comparison is exact, including case.
  if (!localization) return "en";
  std::string code = *localization;
  for (const auto& [from, to] : kMapped)
    if (code == from) code = to;
  for (const char* supported : kSupported)
    if (code == supported) return code;
  return "en";
}

std::string WZPlace::preferredLanguageCode() {
  LanguageCode& l = languageCode();
  platform::MutexLock hold(l.lock);
  // The first caller works the code out while holding the lock, and others wait for it. A later
  // change of the language settings is not noticed, because the kept code is returned from then
  // on.
  if (!l.code) {
    using platform::StringsTable;
    l.code = languageCodeForLocalization(
        StringsTable::preferredLocalizationFrom(StringsTable::localizations(StringsTable::Bundle::Host)));
  }
  return *l.code;
}

void WZPlace::resetPreferredLanguageCodeForTesting() {
  LanguageCode& l = languageCode();
  platform::MutexLock hold(l.lock);
  // Only the code is dropped; names that places have already cached stay in the former language.
  l.code.reset();
}

// Fills the name caches of many places with one query, where localizedPlaceName would ask once per
// place. Only the relationship "placeNames" is acted on, and a value that is neither an array nor
// a set requests nothing.
void WZPlace::prefetchRelationshipsForObjects(const Value& relationships, const VxModelCollection& places) {
  if (places.empty()) return;
  bool wantsNames = false;
  auto consider = [&wantsNames](const Value& v) {
    wantsNames = wantsNames || (v.isText() && v.text() == "placeNames");
  };
  if (relationships.isArray())
    for (const Value& v : relationships.arrayValue()) consider(v);
  else if (relationships.isSet())
    for (const Value& v : relationships.setValue()) consider(v);
  if (!wantsNames) return;
  Ref<JVMB_QUILLA::VxDatabase> database = VxModel::databaseForModels(places);
  VxModelArray uncached;
  places.forEach([&](VxModel* m) {
    auto* p = dynamic_cast<WZPlace*>(m);
    // Places that already have a name are left out of the query, and if none remain it is not run.
    if (p && !p->hasCachedLocalizedPlaceName()) uncached.push_back(Ref<VxModel>(m));
    return true;
  });
  if (uncached.empty()) return;
  std::optional<VxModelSet> names =
      VxModel::modelsFromDatabaseWhere(nameClass(), database.get(), "placeId in (#?) and language=?",
                                       VxModel::modelIdsForModels(uncached), preferredLanguageCode());
  if (!names) return;
  for (const auto& row : *names) {
    auto* name = dynamic_cast<WZPlaceName*>(row.get());
    if (!name) continue;
    // Each row is matched to its place by id, and the name goes to the object this lookup returns.
    auto place =
        platform::refCast<WZPlace>(VxModel::modelForIdFromDatabase(placeClass(), name->placeId(), database.get()));
    // If a place has several rows, the first one stored stays. A place without a row in this
    // language remains uncached, and localizedPlaceName later finds its fallback.
    if (place) place->cacheLocalizedPlaceNameIfEmpty(Value(name->description()));
  }
}

}  // namespace QZN
