/*
 * Interns album paths in a dictionary from joined path to a list of path objects. A lookup narrows
 * by the joined text first and then compares components, since different lists can share one text.
 * Lookup and insertion happen under a single hold of the lock, so two threads asking for the same
 * new components get the same object.
 */
#include "library/model/WZAlbumPathStore.h"

#include "platform/Class.h"

namespace QZN {

using platform::Ref;

QUILLAN_DEFINE_CLASS(
    WZAlbumPathStore, platform::Object,
    [] { return platform::Ref<platform::Object>(platform::makeRef<WZAlbumPathStore>()); }, nullptr)

WZAlbumPathStore::WZAlbumPathStore() = default;

WZAlbumPathStore::~WZAlbumPathStore() = default;

std::optional<std::vector<Ref<WZAlbumPath>>> WZAlbumPathStore::allAlbumPaths() const {
  std::lock_guard lock(_lock);
  if (_albumPathsByPath.empty()) return std::nullopt;
  std::vector<Ref<WZAlbumPath>> all;
  for (const auto& [path, list] : _albumPathsByPath) all.insert(all.end(), list.begin(), list.end());
  return all;
}

Ref<WZAlbumPath> WZAlbumPathStore::albumPathForPathComponents(
    const std::optional<WZAlbumPath::Components>& components) {
  if (!components || components->empty()) return nullptr;
  Ref<WZAlbumPath> made = platform::makeRef<WZAlbumPath>(components);
  std::lock_guard lock(_lock);
  // The early return for nil or empty components guarantees that path has a value to dereference
  // here.
  auto found = _albumPathsByPath.find(*made->path());
  if (found != _albumPathsByPath.end())
    for (const Ref<WZAlbumPath>& stored : found->second)
      if (stored->isEqualToPathComponents(components)) return stored;
  // The Locked variant is needed because _lock is already held and std::mutex cannot be locked
  // twice by one thread.
  addAlbumPathLocked(made);
  return made;
}

void WZAlbumPathStore::addAlbumPath(const Ref<WZAlbumPath>& albumPath) {
  std::lock_guard lock(_lock);
  addAlbumPathLocked(albumPath);
}

void WZAlbumPathStore::addAlbumPathLocked(const Ref<WZAlbumPath>& albumPath) {
  if (!albumPath || !albumPath->path()) return;
  _albumPathsByPath[*albumPath->path()].push_back(albumPath);
}

}  // namespace QZN
