/*
 * Keeps an album's folder chain as a list of components and derives the joined path, equality and
 * hash from it. Changes of the list end in pathComponentsChanged, which drops the cached path and
 * the uuid; path then rebuilds the text on the next request. hash and description read that same
 * cache through path, so even these const calls may write to it.
 */
#include "library/model/WZAlbumPath.h"

#include <cstdio>

#include "platform/Class.h"

namespace QZN {

using platform::Ref;

QUILLAN_DEFINE_CLASS(
    WZAlbumPath, platform::Object, [] { return platform::Ref<platform::Object>(platform::makeRef<WZAlbumPath>()); },
    nullptr)

WZAlbumPath::WZAlbumPath(std::optional<Components> pathComponents) { setPathComponents(std::move(pathComponents)); }

WZAlbumPath::~WZAlbumPath() = default;

void WZAlbumPath::addVersion(Ref<Object> version) {
  if (version) _versions.insert(std::move(version));
}

const std::optional<std::string>& WZAlbumPath::path() const {
  // The flag is separate from _path because nil is itself a valid cached answer, for a path
  // without components.
  if (!_pathIsCurrent) {
    _path.reset();
    if (_pathComponents) {
      std::string joined;
      // The separator goes before each component but the first, so an empty component still shows:
      // "a", "", "b" gives "a//b".
      for (size_t i = 0; i < _pathComponents->size(); ++i) joined += (i ? "/" : "") + (*_pathComponents)[i];
      _path = std::move(joined);
    }
    _pathIsCurrent = true;
  }
  return _path;
}

std::optional<std::string> WZAlbumPath::lastPathComponent() const {
  if (!_pathComponents || _pathComponents->empty()) return std::nullopt;
  return _pathComponents->back();
}

void WZAlbumPath::removeFirstComponent() {
  // A single component leaves nil rather than an empty list, so path then answers nil and not "".
  if (!_pathComponents || _pathComponents->size() < 2) {
    _pathComponents.reset();
  } else {
    _pathComponents->erase(_pathComponents->begin());
  }
  pathComponentsChanged();
}

void WZAlbumPath::addPathComponent(std::optional<std::string> component) {
  if (!component) return;
  if (!_pathComponents) _pathComponents.emplace();
  _pathComponents->push_back(std::move(*component));
  pathComponentsChanged();
}

void WZAlbumPath::setPathComponents(std::optional<Components> pathComponents) {
  // Returning early keeps the uuid and the cached path. Nil and an empty list differ here, though
  // isEqualToPathComponents treats them as equal.
  if (pathComponents == _pathComponents) return;
  _pathComponents = std::move(pathComponents);
  pathComponentsChanged();
}

void WZAlbumPath::pathComponentsChanged() {
  _path.reset();
  _pathIsCurrent = false;
  _albumUuid.reset();
}

bool WZAlbumPath::isEqual(const Object* other) const {
  auto* path = dynamic_cast<const WZAlbumPath*>(other);
  return path && isEqualToPathComponents(path->_pathComponents);
}

bool WZAlbumPath::isEqualToPathComponents(const std::optional<Components>& components) const {
  const size_t count = components ? components->size() : 0;
  // Once the counts agree, a nonzero count means both lists exist, so the loop can dereference
  // them.
  if (count != (_pathComponents ? _pathComponents->size() : 0)) return false;
  // From the last: sibling albums share their leading folders.
  for (size_t i = count; i-- > 0;)
    if ((*components)[i] != (*_pathComponents)[i]) return false;
  return true;
}

// Nil hashes as "", the joined form of an empty list, because isEqual takes the two as equal.
size_t WZAlbumPath::hash() const { return std::hash<std::string>()(path().value_or("")); }

std::string WZAlbumPath::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return getClass()->name() + "<" + address + ">: " + path().value_or("(null)");
}

Ref<WZAlbumPath> WZAlbumPath::copy() const {
  Ref<WZAlbumPath> copy = platform::makeRef<WZAlbumPath>(_pathComponents);
  copy->setAlbumType(_albumType);
  return copy;
}

std::optional<std::string> WZAlbumPath::fileSafeNameForString(std::optional<std::string_view> name) {
  if (!name) return std::nullopt;
  std::string safe(*name);
  for (char& c : safe)
    if (c == '/') c = ':';
  // Only the first character is tested, so "..a" becomes "_.a".
  if (!safe.empty() && safe.front() == '.') safe.front() = '_';
  return safe;
}

}  // namespace QZN
