#include "platform/SortDescriptor.h"

#include <algorithm>
#include <map>
#include <mutex>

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
  if (a.isObject()) {
    bool found = false;
    Value answer = performMethod(*a.object(), selector_, std::span<const Value>(&b, 1), &found);
    if (found) return sign(answer.longLongValue());
  }
  Comparison comparison = registry().find(selector_);
  return comparison ? sign(comparison(a, b)) : 0;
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
  std::stable_sort(array.begin(), array.end(), [&](const Value& a, const Value& b) {
    for (const Ref<SortDescriptor>& d : descriptors) {
      if (!d) continue;
      int c = d->compareObjectToObject(a, b);
      if (c != 0) return c < 0;
    }
    return false;
  });
}

QUILLAN_DEFINE_CLASS(SortDescriptor, Object, nullptr, nullptr)

}  // namespace platform
