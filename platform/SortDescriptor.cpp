/*
 * Orders values by what a key path yields for each, asking an object's own method of the
 * selector's name first and a locked registry of named comparisons second. A single comparison
 * looks its name up on the spot; the array sort reads keys and finds comparisons beforehand, then
 * sorts indices and moves the values into place at the end. Both ways meet in compareValuesWith,
 * which reduces an answer to its sign, so the direction can be applied by plain negation.
 */
#include "platform/SortDescriptor.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <typeinfo>

#include "platform/KeyValue.h"
#include "platform/Text.h"

namespace platform {

namespace {

int sign(int64_t c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// A comparison of two texts by `compare`, or Value::compare for any other pair.
SortDescriptor::Comparison textComparison(int (*compare)(std::string_view, std::string_view)) {
  return [compare](const Value& a, const Value& b) {
    return a.isText() && b.isText() ? compare(a.text(), b.text()) : a.compare(b);
  };
}

struct Registry {
  std::mutex lock;
  std::map<std::string, SortDescriptor::Comparison, std::less<>> comparisons;

  Registry() {
    comparisons["compare"] = [](const Value& a, const Value& b) { return a.compare(b); };
    comparisons["caseInsensitiveCompare"] = textComparison(&Text::caseInsensitiveCompare);
    comparisons["localizedCompare"] = textComparison(&Text::localizedCompare);
    comparisons["localizedCaseInsensitiveCompare"] = textComparison(&Text::localizedCaseInsensitiveCompare);
  }

  SortDescriptor::Comparison find(std::string_view name) {
    // The lock covers only the search. The function is returned as a copy, so the comparison
    // itself runs unlocked and may register or look up others without deadlock. An unknown name
    // gives an empty function, which compareValuesWith takes as "equal".
    std::lock_guard g(lock);
    auto it = comparisons.find(name);
    return it == comparisons.end() ? nullptr : it->second;
  }
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: sorts may run during exit
  return *r;
}

}  // namespace

SortDescriptor::SortDescriptor(std::string key, bool ascending, std::string selector)
    : key_(std::move(key)), ascending_(ascending), selector_(std::move(selector)) {}

int SortDescriptor::compareValues(const Value& a, const Value& b) const {
  return compareValuesWith(a, b, registry().find(selector_));
}

int SortDescriptor::compareValuesWith(const Value& a, const Value& b, const Comparison& registered) const {
  // Only the first value decides whether a method is tried; `b` is passed as it is, whatever its
  // kind. When the method is not found, the registered comparison still gets its turn.
  if (a.isObject()) {
    bool found = false;
    Value answer = performMethod(*a.object(), selector_, std::span<const Value>(&b, 1), &found);
    // The sign is taken from the full 64 bits before narrowing to int, so an answer such as 2^32
    // counts as 1, not 0.
    if (found) return sign(answer.longLongValue());
  }
  return registered ? sign(registered(a, b)) : 0;
}

int SortDescriptor::compareObjectToObject(const Value& a, const Value& b) const {
  int c = compareValues(valueForKeyPath(a, key_), valueForKeyPath(b, key_));
  return ascending_ ? c : -c;
}

void SortDescriptor::registerComparison(std::string name, Comparison comparison) {
  Registry& r = registry();
  std::lock_guard g(r.lock);
  r.comparisons[std::move(name)] = std::move(comparison);
}

void SortDescriptor::sortArrayUsingDescriptors(ValueArray& array, const std::vector<Ref<SortDescriptor>>& descriptors) {
  if (descriptors.empty()) return;
  // Each plain descriptor's key values are read once per element and its registered comparison
  // found once per sort, rather than at every comparison; a subclass's own rule is asked as is.
  struct Rule {
    const SortDescriptor* descriptor;
    bool plain;
    Comparison registered;
    std::vector<Value> keys;
  };
  std::vector<Rule> rules;
  for (const Ref<SortDescriptor>& d : descriptors) {
    if (!d) continue;
    // The exact type is tested because a subclass may override compareObjectToObject, which the
    // prepared keys would bypass.
    Rule rule{d.get(), typeid(*d) == typeid(SortDescriptor), nullptr, {}};
    if (rule.plain) {
      rule.registered = registry().find(d->selector_);
      rule.keys.reserve(array.size());
      for (const Value& v : array) rule.keys.push_back(valueForKeyPath(v, d->key_));
    }
    rules.push_back(std::move(rule));
  }
  if (rules.empty()) return;
  // Indices are sorted so that `keys[a]` and `array[a]` keep naming the same element throughout.
  std::vector<size_t> order(array.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    for (const Rule& rule : rules) {
      int c = 0;
      if (rule.plain) {
        c = rule.descriptor->compareValuesWith(rule.keys[a], rule.keys[b], rule.registered);
        if (!rule.descriptor->ascending_) c = -c;
      } else {
        c = rule.descriptor->compareObjectToObject(array[a], array[b]);
      }
      if (c != 0) return c < 0;
    }
    return false;
  });
  ValueArray sorted;
  sorted.reserve(array.size());
  // `order` holds each index once, so no element is moved from twice.
  for (size_t i : order) sorted.push_back(std::move(array[i]));
  array = std::move(sorted);
}

QUILLAN_DEFINE_CLASS(SortDescriptor, Object, nullptr, nullptr)

}  // namespace platform
