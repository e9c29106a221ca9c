#pragma once
// WZAlbumPath: an album named by the chain of folder and album names that lead to it
// ("Trips", "2009", "Beach": the path "Trips/2009/Beach"), with the album's type, its uuid
// once known and the versions collected for it. fileSafeNameForString turns any album or
// folder name into one component of a file path.
//
//   Ref<WZAlbumPath> p = makeRef<WZAlbumPath>(WZAlbumPath::Components{"Trips", "2009"});
//   p->addPathComponent("Beach");
//   p->path();                                        // "Trips/2009/Beach"
//   WZAlbumPath::fileSafeNameForString(".a/b");       // "_a:b"
//
// Two paths are equal when their component lists are, whatever their types, uuids and
// versions; a component may itself hold "/", so different lists can join to one path.
// The joined path and the uuid belong to the components: a change of the components
// drops both.
//
// Thread safety: none; a path belongs to one thread at a time (its joined path is cached
// on first use, also by the const members path and hash). fileSafeNameForString may be
// called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/Object.h"

namespace QZN {

class WZAlbumPath : public platform::Object {
  QUILLAN_CLASS
 public:
  using Components = std::vector<std::string>;
  using Versions = std::unordered_set<platform::Ref<platform::Object>, platform::RefHash>;

  // Album type 1, the components (nil: none), no uuid, no versions.
  explicit WZAlbumPath(std::optional<Components> pathComponents = std::nullopt);
  ~WZAlbumPath() override;

  // The versions collected for the album; addVersion adds one (nil does nothing).
  const Versions& versions() const { return _versions; }
  void addVersion(platform::Ref<platform::Object> version);

  void setAlbumType(int32_t albumType) { _albumType = albumType; }
  int32_t albumType() const { return _albumType; }
  void setAlbumUuid(std::optional<std::string> albumUuid) { _albumUuid = std::move(albumUuid); }
  const std::optional<std::string>& albumUuid() const { return _albumUuid; }

  // The components joined with "/": nil without components, "" for an empty list.
  const std::optional<std::string>& path() const;
  // The last component, or nil.
  std::optional<std::string> lastPathComponent() const;
  const std::optional<Components>& pathComponents() const { return _pathComponents; }

  // Drops the first component; with fewer than two the list itself goes (nil).
  void removeFirstComponent();
  // Appends `component`, making the list when there is none; nil does nothing.
  void addPathComponent(std::optional<std::string> component);
  // Takes a copy of `pathComponents`; a list equal to the current one changes nothing.
  void setPathComponents(std::optional<Components> pathComponents);
  // Drops the joined path and the uuid.
  void pathComponentsChanged();

  // YES for an album path with equal components.
  bool isEqual(const platform::Object* other) const override;
  // YES when the counts agree (nil counts none) and the components are equal one by one.
  bool isEqualToPathComponents(const std::optional<Components>& components) const;
  // The hash of the joined path, so equal paths hash alike.
  size_t hash() const override;
  // "WZAlbumPath<address>: path".
  std::string description() const override;

  // A path with these components and album type; no uuid and no versions.
  platform::Ref<WZAlbumPath> copy() const;

  // `name` with every "/" replaced by ":" and a leading "." by "_" ("a/b" is "a:b",
  // ".hidden" is "_hidden"); nil for nil.
  static std::optional<std::string> fileSafeNameForString(std::optional<std::string_view> name);

 private:
  std::optional<Components> _pathComponents;
  mutable std::optional<std::string> _path;
  mutable bool _pathIsCurrent = false;
  int32_t _albumType = 1;
  std::optional<std::string> _albumUuid;
  Versions _versions;
};

}  // namespace QZN
