#pragma once
// Points, sizes and rectangles in points (doubles), as the host's drawing calls take them
// (badge rectangles, preview and image sizes). The value form of a size, as a media object
// attribute holds it, is an array of two numbers, width then height.

#include "platform/Value.h"

struct JVPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const JVPoint&, const JVPoint&) = default;
};

struct JVSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const JVSize&, const JVSize&) = default;

  platform::Value value() const { return platform::Value::array({width, height}); }
  // The size of a value form; zero by zero for anything else.
  static JVSize fromValue(const platform::Value& v) {
    if (!v.isArray() || v.count() != 2 || !v.at(0).isNumber() || !v.at(1).isNumber()) return {};
    return {v.at(0).doubleValue(), v.at(1).doubleValue()};
  }
};

struct JVRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const JVRect&, const JVRect&) = default;

  // The value form: an array of four numbers, x, y, width, height.
  platform::Value value() const { return platform::Value::array({x, y, width, height}); }
};
