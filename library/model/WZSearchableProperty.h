#pragma once
// WZSearchableProperty: the class-side registry of searchable properties. It turns a key
// path ("exifProperties.ApertureValue") into its key and property type and back, answers
// value types, interns key strings so that every property cache shares one string object
// per distinct key, and converts values for the property tables. Never instantiated.
//
// Property types by group name: 2 "tags", 3 "exifProperties", 4 "iptcProperties",
// 5 "basicProperties", 6 "badges" (also "allBadges"), 7 "customInfo",
// 8 "adjustmentProperties", 9 "statistics", 10 "placesProperties"; 0 for anything else.
// Keys and key paths travel as text Values: an interned key is one shared string, and
// copies of the Value share it.
//
//   int32_t type = 0;
//   Value key = WZSearchableProperty::convertKeyPathToKeyAndType("exifProperties.Make", &type);  // "Make", 3
//
// Thread safety: any thread may call. The caches are locked dictionaries, made together on
// first use and never emptied. The type cache and the interning look up and insert in two
// steps, so two threads may store an equal value twice, which changes no answer; the
// key-path caches insert under one lock with a second look, so one path string is kept
// per key and type.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace QZN {

class WZDatabase;

class WZSearchableProperty {
 public:
  // The registry is never instantiated.
  WZSearchableProperty() = delete;

  // The interned last component of `keyPath` as the key, and in `*type` the property type
  // of its first component; nil when the type is 0 (then `*type` is 0, or, for a path
  // known to be of type 0, left as the caller set it).
  static platform::Value convertKeyPathToKeyAndType(std::string_view keyPath, int32_t* type);
  // "<type name>.<key>", one shared text per key and type; nil for a nil or non-text key
  // or a type outside 2 to 10.
  static platform::Value keyPathForKeyPropertyType(const platform::Value& key, int32_t propertyType);
  // The property type of the path's first component.
  static int32_t propertyTypeForKeyPath(std::string_view keyPath);
  // The path's first component; nil for an empty path.
  static std::optional<std::string> prefixForKeyPath(std::string_view keyPath);
  // The value type of the path by its property type: 3 for 0, 4, 7 and 10; 1 for 2; the
  // property manager's for 3, 5 and 8; 9 for 6; 4 for 9.
  static int32_t propertyValueTypeForKeyPath(std::string_view keyPath);
  // The value type of `key` in a property type: 0 outside 3 to 9; the property manager's
  // of the key path for 3, 5 and 8; 3 for 4 and 7; 9 for 6; 4 for 9.
  static int32_t propertyValueTypeFromKeyPropertyType(const platform::Value& key, int32_t propertyType);
  // The one shared text equal to `key` (the first one given is kept); nil for nil, any other
  // kind unchanged.
  static platform::Value reusablePropertyKey(const platform::Value& key);
  // YES for the keys of the basic properties a version computes.
  static bool isBasicPropertyKey(std::string_view key);
  // The number to store for `value` of `valueType`: nil for nil or a type outside 1 to 9;
  // for 4, 5 and 9 the value when it is a number; for 6, 7 and 8 a decimal kept as it is,
  // or a number fixed to 2, 3 or 8 fraction digits (a DecimalNumber); for 2 the number 0;
  // nil otherwise.
  static platform::Value numberPropertyForValueWithValueType(const platform::Value& value, int32_t valueType);
  // For value type 3 and a value: its text (the string value of a non-text), canonically
  // decomposed; otherwise nil.
  static std::optional<std::string> stringPropertyForValueWithValueType(const platform::Value& value,
                                                                        int32_t valueType);
  // The group name of a property type (6 is "badges"); nil outside 2 to 10.
  static const char* stringFromPropertyType(int32_t propertyType);
  // The property type of a group name; 0 for any other text.
  static int32_t propertyTypeFromString(std::string_view name);

  // Deletes the interned strings of "Properties.tsdb" that no property row names, and
  // their ids from the character index (nil: the default database).
  static void deleteUnusedStringsForDatabase(WZDatabase* database);
};

}  // namespace QZN
