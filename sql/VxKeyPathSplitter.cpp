/*
 * Looks up either end of a dotted key path in a cache and splits the path only on a miss. Each
 * lookup rejects an empty path, then uses an owned copy of the text as its key. The two caches
 * fill separately, so asking for both ends of a new path splits it twice.
 */
#include "sql/VxKeyPathSplitter.h"

#include <vector>

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(
    VxKeyPathSplitter, platform::Object, [] { return platform::Ref<platform::Object>(new VxKeyPathSplitter); }, nullptr)

namespace {
constexpr size_t kCacheCapacity = 100;

// The pieces of `path` between "." characters, empty ones included.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    size_t dot = path.find('.', start);
    // With no further dot the rest is the last piece: "a." gives "a" and "", and no input gives
    // zero pieces.
    pieces.push_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return pieces;
    start = dot + 1;
  }
}
}  // namespace

VxKeyPathSplitter::VxKeyPathSplitter()
    : _keyPathToFirstComponent(VxLockedDictionary<std::string, std::string>::dictionaryWithCapacity(kCacheCapacity)),
      _keyPathToLastComponent(
          VxLockedDictionary<std::string, platform::Value>::dictionaryWithCapacity(kCacheCapacity)) {}

std::optional<std::string> VxKeyPathSplitter::firstComponentForKeyPath(std::string_view keyPath) {
  if (keyPath.empty()) return std::nullopt;
  std::string key(keyPath);
  if (std::optional<std::string> cached = _keyPathToFirstComponent->objectForKey(key)) return cached;
  std::vector<std::string_view> pieces = components(keyPath);
  if (pieces.empty()) return std::nullopt;
  // Pieces are views into the caller's text, so the cache needs an owned copy.
  std::string first(pieces.front());
  _keyPathToFirstComponent->setObjectForKey(first, key);
  return first;
}

std::optional<std::string> VxKeyPathSplitter::lastComponentForKeyPath(std::string_view keyPath) {
  if (keyPath.empty()) return std::nullopt;
  std::string key(keyPath);
  platform::Value cached = _keyPathToLastComponent->objectForKey(key);
  // Nil is a miss, while null is a remembered "no last component", as for "custom" with its single
  // piece.
  if (cached.isNil()) {
    std::vector<std::string_view> pieces = components(keyPath);
    cached = pieces.size() < 2 ? platform::Value::null() : platform::Value(pieces.back());
    _keyPathToLastComponent->setObjectForKey(cached, key);
  }
  if (cached.isNull()) return std::nullopt;
  return cached.text();
}

}  // namespace JVMB_QUILLA
