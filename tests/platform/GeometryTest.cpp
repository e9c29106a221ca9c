/*
 * Checks the text form of points and the bounding box of open polylines, including paths with no
 * point or just one.
 */
#include <gtest/gtest.h>

#include "platform/Geometry.h"

using platform::Point;
using platform::pointText;
using platform::Polyline;
using platform::Rect;
using platform::Size;

namespace {

TEST(Geometry, PointText) {
  struct Case {
    Point p;
    const char* text;
  };
  const Case cases[] = {
      {{0, 0}, "{0, 0}"},
      {{10.5, 40}, "{10.5, 40}"},
      {{-122.4194, 37.7749}, "{-122.4194, 37.7749}"},
      {{0.1, 1e-7}, "{0.1, 1e-07}"},
  };
  for (const Case& c : cases) EXPECT_EQ(pointText(c.p), c.text);
}

TEST(Geometry, BoundsOfAnOpenPolyline) {
  Polyline empty;
  EXPECT_EQ(empty.bounds(), Rect{});

  Polyline one;
  one.lineTo({3, 4});  // the first point of an empty path
  EXPECT_EQ(one.bounds(), (Rect{{3, 4}, {0, 0}}));

  Polyline ring;
  ring.moveTo({99, 99});
  ring.moveTo({12, 40});  // starts again
  ring.lineTo({10, 41});
  ring.lineTo({11, 39.5});
  EXPECT_EQ(ring.points().size(), 3u);
  EXPECT_EQ(ring.points().front(), (Point{12, 40}));
  Rect b = ring.bounds();
  // x runs from 10 to 12 and y from 39.5 to 41. The point (99, 99) doesn't count, since the second
  // moveTo dropped it.
  EXPECT_EQ(b, (Rect{{10, 39.5}, {2, 1.5}}));
  EXPECT_EQ(b.maxX(), 12);
  EXPECT_EQ(b.maxY(), 41);
}

}  // namespace
