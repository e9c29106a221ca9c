// Boundary shapes and the registry of the shape classes a boundary archive may hold.
#include "library/model/WZPlaceShapes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/KeyedArchiver.h"
#include "platform/Locks.h"

namespace QZN {

using platform::KeyedUnarchiver;
using platform::Point;
using platform::Value;

QUILLAN_DEFINE_CLASS(WZPlaceShape, platform::Object, nullptr, nullptr)
QUILLAN_DEFINE_CLASS(WZPlacePolygonShape, WZPlaceShape, nullptr, nullptr)

namespace {

// YES when p lies on the segment from a to b.
bool onSegment(Point p, Point a, Point b) {
  // The cross product of a→b and a→p, zero when p lies on the line through a and b: a (0,0), b
  // (4,2), p (2,1) gives 4*1 - 2*2 = 0. The comparison has no tolerance, so a point that rounding
  // moved off the line is left to the crossing count in containsPoint.
  const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  if (cross != 0) return false;
  // A zero cross product covers the endless line, so the box of the two ends cuts it down to the
  // segment: (6,3) is on the line above, but 6 > 4 rules it out.
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// The polygon decoder: "points" must hold an even number (six or more) of finite numbers.
Value decodePolygon(KeyedUnarchiver& coder) {
  Value points = coder.decodeObjectForKey(WZPlacePolygonShape::kPointsKey);
  // The even count also protects the loop below, which reads i + 1 without a check of its own.
  if (!points.isArray() || points.arrayValue().size() < 6 || points.arrayValue().size() % 2 != 0) {
    coder.fail("a polygon needs three or more corners");
    return Value();
  }
  std::vector<Point> corners;
  const platform::ValueArray& numbers = points.arrayValue();
  for (size_t i = 0; i < numbers.size(); i += 2) {
    if (!numbers[i].isNumber() || !numbers[i + 1].isNumber()) {
      coder.fail("a polygon corner is no number");
      return Value();
    }
    Point p{numbers[i].doubleValue(), numbers[i + 1].doubleValue()};
    // A NaN makes every comparison in the hit test false, so such corners are refused here, before
    // a shape exists.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      coder.fail("a polygon corner is not finite");
      return Value();
    }
    corners.push_back(p);
  }
  return Value(platform::makeRef<WZPlacePolygonShape>(std::move(corners)));
}

// The map starts out with the polygon decoder, so polygons decode without any registration call.
struct Registry {
  platform::Mutex lock;
  std::map<std::string, KeyedUnarchiver::Decoder> decoders GUARDED_BY(lock){
      {WZPlacePolygonShape::kArchivedClassName, decodePolygon}};
};

Registry& registry() {
  // Never deleted, so callers that run during static destruction still find a live lock and map.
  static Registry* r = new Registry;  // process lifetime
  return *r;
}

}  // namespace

WZPlacePolygonShape::WZPlacePolygonShape(std::vector<Point> corners) : corners_(std::move(corners)) {}

bool WZPlacePolygonShape::containsPoint(Point p) const {
  // The constructor accepts any list; one too short to enclose an area contains nothing, not even
  // its own corners.
  if (corners_.size() < 3) return false;
  bool inside = false;
  // j trails i by one and starts at the last corner, which closes the outline: four corners give
  // the edges 0-3, 1-0, 2-1 and 3-2.
  for (size_t i = 0, j = corners_.size() - 1; i < corners_.size(); j = i++) {
    const Point a = corners_[i];
    const Point b = corners_[j];
    if (onSegment(p, a, b)) return true;
    // Counts the edges crossed by a ray from p towards larger x. Comparing both ends with the same
    // strict ">" counts a corner at p's height consistently and skips level edges, so b.y - a.y is
    // never zero here. In the square (0,0) to (4,4), p (1,2) crosses the side x = 4 but not x = 0:
    // one flip, inside.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

void WZPlacePolygonShape::registerArchiving() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::KeyedArchiver::registerEncoder(
        staticClass(), kArchivedClassName, [](platform::KeyedArchiver& coder, const platform::Object& o) {
          platform::ValueArray numbers;
          // The flat x, y order must match what decodePolygon reads back.
          for (const Point& p : static_cast<const WZPlacePolygonShape&>(o).corners()) {
            numbers.push_back(Value(p.x));
            numbers.push_back(Value(p.y));
          }
          coder.encodeObjectForKey(Value::array(std::move(numbers)), kPointsKey);
        });
  });
}

void WZPlaceShapes::registerShapeClass(const std::string& className, KeyedUnarchiver::Decoder decoder) {
  Registry& r = registry();
  platform::MutexLock hold(r.lock);
  r.decoders[className] = std::move(decoder);
}

void WZPlaceShapes::unregisterShapeClass(const std::string& className) {
  Registry& r = registry();
  platform::MutexLock hold(r.lock);
  r.decoders.erase(className);
}

void WZPlaceShapes::installDecoders(KeyedUnarchiver& coder) {
  std::map<std::string, KeyedUnarchiver::Decoder> decoders;
  {
    Registry& r = registry();
    platform::MutexLock hold(r.lock);
    // Copied under the lock so that the calls on the coder run without it; later registry changes
    // do not reach a coder already set up.
    decoders = r.decoders;
  }
  for (auto& [name, decoder] : decoders) coder.setDecoderForClassName(name, std::move(decoder));
}

std::vector<std::string> WZPlaceShapes::registeredClassNames() {
  Registry& r = registry();
  platform::MutexLock hold(r.lock);
  std::vector<std::string> names;
  for (const auto& [name, decoder] : r.decoders) names.push_back(name);
  return names;
}

std::optional<std::vector<platform::Ref<WZPlaceShape>>> WZPlaceShapes::shapesFromArchive(std::span<const uint8_t> bytes,
                                                                                         std::string* why) {
  auto fail = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  std::string error;
  std::unique_ptr<KeyedUnarchiver> coder = KeyedUnarchiver::createForReadingWithData(bytes, &error);
  if (!coder) return fail(error.empty() ? "not a keyed archive" : error);
  installDecoders(*coder);
  Value root = coder->decodeObjectForKey("root");
  coder->finishDecoding();
  if (coder->failed()) return fail(coder->error());
  // One object of an unregistered class rejects the whole archive, even if the rest decoded.
  if (!coder->skippedClassNames().empty()) return fail("unknown shape class " + coder->skippedClassNames().front());
  platform::ValueArray members;
  if (root.isArray())
    members = root.arrayValue();
  else if (root.isSet())
    members.assign(root.setValue().begin(), root.setValue().end());
  else
    return fail("the root is no collection of shapes");
  std::vector<platform::Ref<WZPlaceShape>> shapes;
  // An empty collection yields an empty list, not nullopt; one wrong member discards the shapes
  // gathered so far.
  for (const Value& member : members) {
    auto shape = member.isObject() ? platform::refCast<WZPlaceShape>(member.object()) : nullptr;
    if (!shape) return fail("a member is no shape");
    shapes.push_back(std::move(shape));
  }
  return shapes;
}

}  // namespace QZN
