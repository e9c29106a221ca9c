#pragma once
// MountTable: the mounted file systems of this process (the kernel's mount-information
// table), the volume that holds a path, and the names and UUIDs of volumes.
//
//   MountTable table = MountTable::current();
//   if (const MountTable::Mount* m = table.mountForPath("/media/u/X/DCIM/a.jpg")) {
//     std::string name = table.volumeName(*m);   // "X": the file system's label, else the
//   }                                           // last component of the mount point
//
// A volume is one mount. The volume of a path is the mount whose mount point holds the
// path's real path and whose device is the path's device; when no such mount has that
// device (a table injected for tests, a file system that reports devices of its own), the
// longest mount point holding the real path. Labels and UUIDs are read from the block
// device's superblock (libblkid probes, read-only; nothing is cached or written).
//
// Tests inject the table's text and the superblock lookup (setTextSource, setTagLookup);
// fromText is a plain function over the text, for fuzzing too.
//
// Thread safety: a MountTable is an immutable value; current() and the setters may be
// called from any thread.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Export.h"

namespace platform {

class QPLAT_API MountTable {
 public:
  struct Mount {
    uint64_t mountId = 0;
    uint64_t parentId = 0;
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;        // the folder of the file system seen at the mount point ("/" unless a bind)
    std::string mountPoint;  // escapes undone
    std::string fsType;
    std::string source;  // the device or what stands for it ("/dev/sdb1", "tmpfs")
    bool readOnly = false;

    dev_t device() const;
    // A disk file system on a block device, mounted with its own root: not a pseudo,
    // memory, overlay, image, user-space or network file system, nor a bind of a subtree.
    bool isLocalVolume() const;
  };

  // Reads one superblock tag ("LABEL", "UUID") of a mount's source; nullopt when none.
  using TagLookup = std::function<std::optional<std::string>(const Mount& mount, const char* tag)>;
  // The text of the mount-information table; nullopt when it cannot be read.
  using TextSource = std::function<std::optional<std::string>()>;

  // Parses the text of a mount-information table. Lines that do not parse are skipped.
  // Labels and UUIDs come from `lookup`, or from the devices when it is empty.
  static MountTable fromText(std::string_view text, TagLookup lookup = {});
  // The table now (the process's own, or the injected text), with the current lookup.
  // Empty when the text cannot be read.
  static MountTable current();

  // Replace the text source and the tag lookup of current(); an empty function restores
  // the system's. Each answers the previous one.
  static TextSource setTextSource(TextSource source);
  static TagLookup setTagLookup(TagLookup lookup);

  MountTable() = default;

  const std::vector<Mount>& mounts() const { return mounts_; }
  // The mounts that are local volumes, in table order.
  std::vector<Mount> localVolumes() const;

  // The mount that holds an existing path (see above); null for a missing or relative
  // path. The pointer lives as long as the table.
  const Mount* mountForPath(const std::string& path) const;
  // The same for a real path and its device, without asking the file system.
  const Mount* mountForRealPath(std::string_view realPath, std::optional<dev_t> device) const;

  // The file system's label, else the last component of the mount point.
  std::string volumeName(const Mount& mount) const;
  // The file system's UUID as its superblock gives it; nullopt when it has none.
  std::optional<std::string> volumeUuid(const Mount& mount) const;
  // The system's lookup for one node (a block device, or an image file): the tag of the
  // file system found there, read-only; nullopt when none is found or the tag is empty.
  static std::optional<std::string> superblockTag(const std::string& node, const char* tag);

  // The trash folders of the desktop trash standard for this user on the volume, those
  // that exist now, as real paths: the home trash ($XDG_DATA_HOME/Trash, by default
  // ~/.local/share/Trash) when it lies on the volume, and the volume's own
  // "<mount point>/.Trash/<uid>" (".Trash" no link) and "<mount point>/.Trash-<uid>".
  // Nothing is created.
  std::vector<std::string> trashFolders(const Mount& volume) const;

 private:
  std::vector<Mount> mounts_;
  TagLookup lookup_;
};

}  // namespace platform
