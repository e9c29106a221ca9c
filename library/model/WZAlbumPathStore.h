#pragma once
// WZAlbumPathStore: one album path object per distinct component list. Asking twice for
// the same components answers the same object; lists that join to one text but differ
// (the components "a/b", "c" against "a", "b/c") get one object each, filed under the one
// joined path. The store keeps every path it hands out for as long as it lives.
//
//   WZAlbumPathStore store;
//   Ref<WZAlbumPath> beach = store.albumPathForPathComponents(WZAlbumPath::Components{"Trips", "Beach"});
//
// Thread safety: any thread may call; the dictionary is read and changed under one plain
// lock. The paths it hands out are shared: change one only where no other thread uses it.

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/model/WZAlbumPath.h"
#include "platform/Object.h"

namespace QZN {

class WZAlbumPathStore : public platform::Object {
  QUILLAN_CLASS
 public:
  WZAlbumPathStore();
  ~WZAlbumPathStore() override;

  // Every stored path (the members of each joined path's list, in the dictionary's order);
  // nil when the store is empty.
  std::optional<std::vector<platform::Ref<WZAlbumPath>>> allAlbumPaths() const;
  // The stored path with these components, made and stored when there is none; nil for a
  // nil or empty list.
  platform::Ref<WZAlbumPath> albumPathForPathComponents(const std::optional<WZAlbumPath::Components>& components);
  // Files `albumPath` under its joined path; nil, or a path without components, does
  // nothing.
  void addAlbumPath(const platform::Ref<WZAlbumPath>& albumPath);

 private:
  // addAlbumPath with _lock held.
  void addAlbumPathLocked(const platform::Ref<WZAlbumPath>& albumPath);

  mutable std::mutex _lock;
  std::unordered_map<std::string, std::vector<platform::Ref<WZAlbumPath>>> _albumPathsByPath;
};

}  // namespace QZN
