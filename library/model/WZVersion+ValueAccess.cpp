// The version's value access: the zones of image dates, shared by name.
#include <map>
#include <mutex>
#include <string>

#include "library/model/WZVersion.h"

namespace QZN {

using platform::Ref;
using platform::TimeZone;
using platform::Value;

Ref<TimeZone> WZVersion::timeZoneForName(const Value& name) {
  const std::string* text = name.textIf();
  if (!text) return nullptr;
  // Looked up and filled under one lock, so each name makes one zone (nil: unknown). Kept for
  // the life of the process.
  static std::mutex lock;
  static auto* zones = new std::map<std::string, Ref<TimeZone>, std::less<>>;
  std::lock_guard<std::mutex> g(lock);
  auto it = zones->find(*text);
  if (it == zones->end()) it = zones->emplace(*text, TimeZone::named(*text)).first;
  return it->second;
}

}  // namespace QZN
