/*
 * Formats points through Value's number text and keeps a polyline as its points in drawing order.
 */
#include "platform/Geometry.h"

#include <algorithm>

#include "platform/Value.h"

namespace platform {

std::string pointText(Point p) { return "{" + Value(p.x).stringValue() + ", " + Value(p.y).stringValue() + "}"; }

void Polyline::moveTo(Point p) {
  points_.clear();
  points_.push_back(p);
}

void Polyline::lineTo(Point p) { points_.push_back(p); }

// Both corners start at the first point, not at zero: {5, 7} and {3, 9} give origin {3, 7}, size 2
// x 2.
Rect Polyline::bounds() const {
  if (points_.empty()) return Rect{};
  Point low = points_.front(), high = points_.front();
  for (const Point& p : points_) {
    low.x = std::min(low.x, p.x);
    low.y = std::min(low.y, p.y);
    high.x = std::max(high.x, p.x);
    high.y = std::max(high.y, p.y);
  }
  return Rect{low, Size{high.x - low.x, high.y - low.y}};
}

}  // namespace platform
