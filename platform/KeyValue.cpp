#include "platform/KeyValue.h"

#include <string>

#include "platform/Class.h"

namespace platform {

Value valueForKey(const Value& target, std::string_view key) {
  if (target.isObject()) return valueForGetter(*target.object(), key);
  if (target.isDictionary()) return target[Value(key)];
  return Value();
}

Value valueForKeyPath(const Value& target, std::string_view keyPath) {
  Value current = target;
  while (true) {
    size_t dot = keyPath.find('.');
    current = valueForKey(current, keyPath.substr(0, dot));
    if (dot == std::string_view::npos) return current;
    if (current.isNilOrNull()) return Value();
    keyPath.remove_prefix(dot + 1);
  }
}

}  // namespace platform
