#pragma once
// SortDescriptor: the platform's sort rule over a key path: the value at the key path of
// each of two objects (KeyValue), compared by a named comparison, negated when descending.
//
// Comparisons are found by name at each call: a method of that name taking one argument
// declared for the first value's class (an object value), else a comparison registered
// under the name, else nothing (the values then compare equal). Registered from the start:
// "compare" (Value::compare), "caseInsensitiveCompare", "localizedCompare" and
// "localizedCaseInsensitiveCompare" (Text, for two texts; Value::compare otherwise). A
// comparison answers -1, 0 or 1 (any negative or positive answer counts as -1 or 1).
//
//   auto byName = makeRef<SortDescriptor>("name", true, "caseInsensitiveCompare");
//   SortDescriptor::sortArrayUsingDescriptors(items, {byName});
//
// Thread safety: a descriptor is immutable; the registry is locked. Sorting runs on the
// calling thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Class.h"
#include "platform/Export.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace platform {

class QPLAT_API SortDescriptor : public Object {
  QUILLAN_CLASS
 public:
  using Comparison = std::function<int(const Value& a, const Value& b)>;

  // Ascending or descending by the value at `key` (a key path), compared by `selector`.
  SortDescriptor(std::string key, bool ascending, std::string selector = "compare");

  const std::string& key() const { return key_; }
  bool ascending() const { return ascending_; }
  const std::string& selector() const { return selector_; }

  // The ordering of a before b by this rule: -1, 0 or 1. Subclasses change it.
  virtual int compareObjectToObject(const Value& a, const Value& b) const;
  // The comparison selector sent to `a` with `b` (the direction not applied): -1, 0 or 1.
  int compareValues(const Value& a, const Value& b) const;

  // Makes `comparison` the one of that name (replacing an earlier one).
  static void registerComparison(std::string name, Comparison comparison);

  // Sorts `array` in place, stably, by the descriptors in turn: the first that does not
  // answer 0 decides. No descriptors leave the order as it is.
  static void sortArrayUsingDescriptors(ValueArray& array, const std::vector<Ref<SortDescriptor>>& descriptors);
  // A sorted copy of records (or any objects).
  template <class T>
  static std::vector<Ref<T>> sortedArrayUsingDescriptors(const std::vector<Ref<T>>& array,
                                                         const std::vector<Ref<SortDescriptor>>& descriptors) {
    ValueArray values(array.begin(), array.end());
    sortArrayUsingDescriptors(values, descriptors);
    std::vector<Ref<T>> sorted;
    sorted.reserve(values.size());
    for (const Value& v : values) sorted.push_back(v.objectAs<T>());
    return sorted;
  }

 private:
  // compareValues with the comparison registered under the selector already found.
  int compareValuesWith(const Value& a, const Value& b, const Comparison& registered) const;

  const std::string key_;
  const bool ascending_;
  const std::string selector_;
};

}  // namespace platform
