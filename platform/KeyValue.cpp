/*
 * Resolves a key path one key at a time: the target may answer the whole path through its own
 * method, otherwise the first key is read and the rest is walked recursively from its value.
 */
#include "platform/KeyValue.h"

#include <string>

#include "platform/Class.h"

namespace platform {

Value valueForKey(const Value& target, std::string_view key) {
  if (key == "@count") return target.isCollection() ? Value(uint64_t{target.count()}) : Value();
  if (target.isObject()) return valueForGetter(*target.object(), key);
  if (target.isDictionary()) return target[Value(key)];
  return Value();
}

Value valueForKeyPath(const Value& target, std::string_view keyPath) {
  if (target.isObject()) {
    bool found = false;
    const Value path{keyPath};
    Value answer = performMethod(*target.object(), "valueForKeyPath", std::span<const Value>(&path, 1), &found);
    if (found) return answer;
  }
  return valueForKeyPathByKeys(target, keyPath);
}

Value valueForKeyPathByKeys(const Value& target, std::string_view keyPath) {
  size_t dot = keyPath.find('.');
  // Without a dot, find gives npos and substr takes the whole text; "a.b.c" reads "a" and passes
  // "b.c" on.
  Value first = valueForKey(target, keyPath.substr(0, dot));
  if (dot == std::string_view::npos) return first;
  if (first.isNilOrNull()) return Value();
  return valueForKeyPath(first, keyPath.substr(dot + 1));
}

}  // namespace platform
