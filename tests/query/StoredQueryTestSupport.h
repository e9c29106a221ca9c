#pragma once
// Stored query dictionaries for the query tests: criteria and filters as they are stored,
// nested trees, and keyed archives of filters built by hand (also past the reader's limits).

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"

namespace querytest {

using platform::Value;
using platform::ValueArray;

inline Value criterionEntry(int type, const char* key, int qualifier, Value first = Value(), bool enabled = true) {
  Value d = Value::dictionary({{"queryClassName", "WZSingleItemQuery"},
                               {"queryIsEnabled", enabled},
                               {"queryType", type},
                               {"queryQualifier", qualifier},
                               {"queryTimeValue", 1}});
  if (key) d.mutableDictionary()[Value("queryPropertyKey")] = Value(key);
  if (!first.isNil()) d.mutableDictionary()[Value("queryFirstValue")] = first;
  return d;
}

inline Value filterEntry(ValueArray subqueries, int type = 1, int matchType = 0) {
  return Value::dictionary({{"queryClassName", "WZMultiItemQuery"},
                            {"queryIsEnabled", true},
                            {"queryType", type},
                            {"queryMatchType", matchType},
                            {"queryStackPicksOnly", false},
                            {"queryPredicateComponents", type},
                            {"querySubqueries", Value::array(std::move(subqueries))}});
}

// A stored filter `levels` filters deep, a rating criterion at the bottom.
inline Value nestedFilter(int levels) {
  Value tree = filterEntry({criterionEntry(5, "basicProperties.MainRating", 8, Value(3))});
  for (int i = 1; i < levels; ++i) tree = filterEntry({tree});
  return tree;
}

inline Value roundTripThroughArchive(const Value& dictionary) {
  std::optional<platform::Bytes> data = platform::KeyedArchiver::archivedDataWithRootObject(dictionary);
  if (!data) return Value();
  platform::KeyedUnarchiver::Result r = platform::KeyedUnarchiver::unarchiveTopLevelObject(*data);
  return r.status == platform::KeyedUnarchiver::Status::Decoded ? r.root : Value();
}

// A keyed archive of filters `levels` deep (with `shared`, each holding the next one twice),
// built by hand: the archiver refuses to write one past its limits.
inline platform::Bytes deepFilterArchive(int levels, bool shared = false) {
  using platform::PropertyList;
  auto uid = [](uint64_t n) { return PropertyList::uid(n); };
  auto classEntry = [](const char* name, const char* base) {
    return Value::dictionary({{"$classname", name}, {"$classes", Value::array({name, base, "NSObject"})}});
  };
  // 1: dictionary class, 2: array class, 3: "WZMultiItemQuery", 4, 5: the two keys.
  ValueArray objects = {"$null",
                        classEntry("NSMutableDictionary", "NSDictionary"),
                        classEntry("NSMutableArray", "NSArray"),
                        "WZMultiItemQuery",
                        "querySubqueries",
                        "queryClassName"};
  for (int i = 0; i < levels; ++i) {
    uint64_t array = objects.size() + 1;
    objects.push_back(Value::dictionary({{"$class", uid(1)},
                                         {"NS.keys", Value::array({uid(4), uid(5)})},
                                         {"NS.objects", Value::array({uid(array), uid(3)})}}));
    ValueArray next;
    if (i < levels - 1) next.push_back(uid(objects.size() + 1));
    if (i < levels - 1 && shared) next.push_back(uid(objects.size() + 1));  // the same filter twice
    objects.push_back(Value::dictionary({{"$class", uid(2)}, {"NS.objects", Value::array(next)}}));
  }
  Value plist = Value::dictionary({{"$archiver", "NSKeyedArchiver"},
                                   {"$version", 100000},
                                   {"$top", Value::dictionary({{"root", uid(6)}})},
                                   {"$objects", Value::array(std::move(objects))}});
  return *PropertyList::write(plist, PropertyList::Format::Binary);
}

// The largest n in [1, 1024) for which `holds` is true (it holds for 1 and, from some n on,
// never again).
template <class F>
inline int deepestWhere(F holds) {
  int low = 1, high = 1024;
  while (high - low > 1) {
    int mid = (low + high) / 2;
    (holds(mid) ? low : high) = mid;
  }
  return low;
}

}  // namespace querytest
