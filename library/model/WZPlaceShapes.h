#pragma once
// WZPlaceShapes: the boundary shapes of places and the registry of the archived shape
// classes a boundary archive may hold.
//
// A place's "boundaryData" is a keyed archive whose root is a collection of shapes. Only
// classes of this registry decode (each through its own decoder on an unarchiver of the
// caller's); an archive holding anything else does not read. One shape class of our own is
// built in: WZPlacePolygonShape, archived as "WZPlacePolygon" with its corners in the key
// "points" (a list of numbers x0, y0, x1, y1, ...).
//
//   auto coder = platform::KeyedUnarchiver::createForReadingWithData(blob);
//   WZPlaceShapes::installDecoders(*coder);
//
// Threading: the registry may be read and changed from any thread; a shape never changes.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Class.h"
#include "platform/Geometry.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Object.h"

namespace QZN {

// A boundary shape: x is a longitude, y a latitude.
class WZPlaceShape : public platform::Object {
  QUILLAN_CLASS
 public:
  // YES when the point lies in the shape, its edge included.
  virtual bool containsPoint(platform::Point point) const = 0;
};

// A closed polygon of three or more corners (even-odd rule; the edges belong to it).
class WZPlacePolygonShape : public WZPlaceShape {
  QUILLAN_CLASS
 public:
  static constexpr const char* kArchivedClassName = "WZPlacePolygon";
  static constexpr const char* kPointsKey = "points";

  explicit WZPlacePolygonShape(std::vector<platform::Point> corners);
  bool containsPoint(platform::Point point) const override;
  const std::vector<platform::Point>& corners() const { return corners_; }

  // Makes the archiver write polygons under kArchivedClassName (once; safe to call again).
  static void registerArchiving();

 private:
  std::vector<platform::Point> corners_;
};

class WZPlaceShapes {
 public:
  WZPlaceShapes() = delete;

  // Registers (or replaces) the decoder of an archived shape class; the decoder answers an
  // object Value holding a WZPlaceShape, or nil after coder.fail().
  static void registerShapeClass(const std::string& className, platform::KeyedUnarchiver::Decoder decoder);
  // Removes a registration (the built-in class included).
  static void unregisterShapeClass(const std::string& className);
  // Sets every registered shape decoder on `coder`.
  static void installDecoders(platform::KeyedUnarchiver& coder);
  // The registered class names, sorted.
  static std::vector<std::string> registeredClassNames();

  // The shapes of a boundary archive: its root must be an array or set of registered shapes.
  // nullopt, with the reason in *why, when the bytes are no keyed archive, it is damaged, it
  // holds an object of a class without a decoder here, or its root is no such collection.
  static std::optional<std::vector<platform::Ref<WZPlaceShape>>> shapesFromArchive(std::span<const uint8_t> bytes,
                                                                                   std::string* why = nullptr);
};

}  // namespace QZN
