#pragma once
// Geometry: points, sizes and rectangles in doubles, and open polylines of straight
// segments with their bounds, the plane geometry the place records draw their boundaries
// with.
//
//   Polyline ring;
//   ring.moveTo({10, 40});
//   ring.lineTo({12, 41});
//   ring.bounds();                  // origin {10, 40}, size 2 x 1
//   pointText(Point{10.5, 40});     // "{10.5, 40}"
//
// Thread safety: these are plain values; a shared one may be read from any thread.

#include <string>
#include <vector>

#include "platform/Export.h"

namespace platform {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle by its origin (lowest x and y when the size is not negative) and its size.
struct Rect {
  Point origin;
  Size size;
  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The point notation of the platform: "{x, y}", each number the shortest text that reads
// back to it ("{10.5, 40}").
QPLAT_API std::string pointText(Point p);

// An open path of straight segments: a first point, then a line to each further point.
// It is never closed: the last point is not joined to the first.
class QPLAT_API Polyline {
 public:
  // Starts the path at `p`, dropping any points before.
  void moveTo(Point p);
  // A straight segment from the last point to `p`; on an empty path, the first point.
  void lineTo(Point p);

  const std::vector<Point>& points() const { return points_; }
  bool isEmpty() const { return points_.empty(); }

  // The smallest rectangle holding every point; the zero rectangle for an empty path.
  Rect bounds() const;

  friend bool operator==(const Polyline&, const Polyline&) = default;

 private:
  std::vector<Point> points_;
};

}  // namespace platform
