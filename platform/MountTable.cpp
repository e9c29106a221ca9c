/*
 * Parses the text of the kernel's mount-information table into Mount values and answers which
 * mount holds a path, what a volume is called and which trash folders it has. current() copies the
 * installed text source and tag lookup, obtains the text and passes it with the lookup to
 * fromText(), which keeps the accepted lines in table order. Path queries rank these mounts by
 * device and mount point. Label and UUID queries use the table's own lookup or, without one, a
 * libblkid probe of the device node.
 */
#include "platform/MountTable.h"

#include <blkid/blkid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "platform/FileIo.h"
#include "platform/FileManager.h"
#include "platform/Path.h"

namespace platform {

namespace {

constexpr const char* kMountInfoPath = "/proc/self/mountinfo";
// The table is a few kilobytes; a larger one is not read.
constexpr size_t kMaxTableBytes = size_t{16} << 20;

// Disk file systems: what a block device holds when it is a volume of its own.
constexpr std::array<std::string_view, 19> kDiskFileSystems = {
    "ext2", "ext3",    "ext4", "xfs",  "btrfs", "vfat",     "msdos", "exfat",   "ntfs",  "ntfs3",
    "hfs",  "hfsplus", "apfs", "f2fs", "jfs",   "reiserfs", "udf",   "iso9660", "nilfs2"};

// Guards both textSource() and tagLookup(), so current() and the setters must hold it while they
// touch either.
std::mutex& sourcesMutex() {
  static std::mutex mu;
  return mu;
}
MountTable::TextSource& textSource() {
  static MountTable::TextSource source;
  return source;
}
MountTable::TagLookup& tagLookup() {
  static MountTable::TagLookup lookup;
  return lookup;
}

// Undoes the table's escapes: a backslash and three octal digits stand for one byte.
std::string unescape(std::string_view field) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash without three octal digits after it is copied as it stands. "\040" gives 0*64 +
    // 4*8 + 0 = 32, a space.
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) && octal(field[i + 3])) {
      int v = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      // Three octal digits reach 511 ("\777"); a value that does not fit a byte stays as literal
      // text.
      if (v <= 0xff) {
        out.push_back(static_cast<char>(v));
        // Moves to the last digit; the loop's own increment then passes it.
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and empty text gives one empty part. The parts
// are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Succeeds only when the whole text is one number that fits T. For "8x" it answers false although
// *out already holds 8, so callers must not use *out after a failure.
template <class T>
bool parseNumber(std::string_view text, T* out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Compares whole options, so "ro" is not found in "errors=remount-ro".
bool hasOption(std::string_view options, std::string_view option) {
  for (std::string_view o : split(options, ',')) {
    if (o == option) return true;
  }
  return false;
}

// One line: id parent major:minor root mount-point options [optional fields...] - type source super-options
std::optional<MountTable::Mount> parseLine(std::string_view line) {
  std::vector<std::string_view> f = split(line, ' ');
  // The number of optional fields varies, so the type and source can only be located from the
  // dash.
  auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
  // Six fixed fields (f[0] to f[5]) must precede the dash; the 3 counts the dash itself, the type
  // and the source.
  if (dash == f.end() || dash - f.begin() < 6 || f.end() - dash < 3) return std::nullopt;
  MountTable::Mount m;
  std::string_view device = f[2];
  size_t colon = device.find(':');
  if (!parseNumber(f[0], &m.mountId) || !parseNumber(f[1], &m.parentId) || colon == std::string_view::npos ||
      !parseNumber(device.substr(0, colon), &m.major) || !parseNumber(device.substr(colon + 1), &m.minor)) {
    return std::nullopt;
  }
  // Escapes are undone only after splitting, or an escaped space in a folder name would break the
  // line into wrong fields.
  m.root = unescape(f[3]);
  m.mountPoint = unescape(f[4]);
  // An escaped zero byte would cut the mount point short wherever it is passed on as a C string.
  if (m.root.empty() || m.root.front() != '/' || m.mountPoint.empty() || m.mountPoint.front() != '/' ||
      m.mountPoint.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  m.fsType = unescape(dash[1]);
  m.source = unescape(dash[2]);
  // Either the mount's own options or the super-options can make it read-only. The latter may be
  // absent, hence the length check before dash[3].
  m.readOnly = hasOption(f[5], "ro") || (f.end() - dash > 3 && hasOption(dash[3], "ro"));
  return m;
}

// YES when `path` is the mount point or lies below it.
bool holds(std::string_view mountPoint, std::string_view path) {
  // The root already ends in a slash, so the test below would look for a second one and reject
  // "/home".
  if (mountPoint == "/") return !path.empty() && path.front() == '/';
  // "/mnt/a" holds "/mnt/a" and "/mnt/a/x", but not "/mnt/ab".
  return path.starts_with(mountPoint) && (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// A block device node of the mount's device: its source when that is one, else the
// kernel's node for the number (a source such as "/dev/root" may name no node here).
std::optional<std::string> deviceNodeOf(const MountTable::Mount& m) {
  std::string byNumber = "/dev/block/" + std::to_string(m.major) + ":" + std::to_string(m.minor);
  for (const std::string& candidate : {m.source, byNumber}) {
    struct stat st;
    // The prefix test keeps a source such as "tmpfs" from being looked up relative to the working
    // directory. st_rdev is the device the node stands for; st_dev would be the file system the
    // node lies on.
    if (candidate.starts_with("/dev/") && ::stat(candidate.c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
        st.st_rdev == m.device()) {
      return candidate;
    }
  }
  return std::nullopt;
}

// The superblock's tag of the mount's device.
std::optional<std::string> probeTag(const MountTable::Mount& m, const char* tag) {
  std::optional<std::string> node = deviceNodeOf(m);
  return node ? MountTable::superblockTag(*node, tag) : std::nullopt;
}

// Without followLinks a link to a directory answers false, as does a missing path in either mode.
bool isDirectory(const std::string& path, bool followLinks) {
  struct stat st;
  return (followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> MountTable::superblockTag(const std::string& node, const char* tag) {
  blkid_probe probe = blkid_new_probe_from_filename(node.c_str());
  if (!probe) return std::nullopt;
  std::string value;  // empty: none
  blkid_probe_enable_superblocks(probe, 1);
  blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
  const char* data = nullptr;
  size_t length = 0;
  // The safe probe also fails when it finds conflicting signatures, so an ambiguous device has no
  // tag.
  if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, tag, &data, &length) == 0 && data) {
    // Copied here because `data` belongs to the probe, which is freed below.
    value = data;
  }
  blkid_free_probe(probe);
  if (value.empty()) return std::nullopt;
  return value;
}

// Packs the two numbers into the form that stat() reports, so they can be compared with st_dev and
// st_rdev.
dev_t MountTable::Mount::device() const { return makedev(major, minor); }

bool MountTable::Mount::isLocalVolume() const {
  // "/dev/sdb1" with root "/" and type "ext4" passes; with type "fuseblk" it fails, as that is not
  // in the list.
  return root == "/" && source.starts_with("/dev/") &&
         std::find(kDiskFileSystems.begin(), kDiskFileSystems.end(), fsType) != kDiskFileSystems.end();
}

MountTable MountTable::fromText(std::string_view text, TagLookup lookup) {
  MountTable table;
  table.lookup_ = std::move(lookup);
  // The empty part after a final newline has no dash field, so parseLine() drops it.
  for (std::string_view line : split(text, '\n')) {
    if (auto m = parseLine(line)) table.mounts_.push_back(std::move(*m));
  }
  return table;
}

MountTable MountTable::current() {
  TextSource source;
  TagLookup lookup;
  {
    // Only the copying is done under the lock; the source runs after it is released and may itself
    // call the setters.
    std::lock_guard<std::mutex> g(sourcesMutex());
    source = textSource();
    lookup = tagLookup();
  }
  std::optional<std::string> text;
  // An installed source that answers nullopt gives an empty table; the kernel's file is not tried
  // instead.
  if (source) {
    text = source();
  } else if (std::optional<Bytes> bytes = detail::readWholeFile(kMountInfoPath, kMaxTableBytes)) {
    text = std::string(bytes->begin(), bytes->end());
  }
  return text ? fromText(*text, std::move(lookup)) : MountTable();
}

MountTable::TextSource MountTable::setTextSource(TextSource source) {
  std::lock_guard<std::mutex> g(sourcesMutex());
  return std::exchange(textSource(), std::move(source));
}

MountTable::TagLookup MountTable::setTagLookup(TagLookup lookup) {
  std::lock_guard<std::mutex> g(sourcesMutex());
  return std::exchange(tagLookup(), std::move(lookup));
}

std::vector<MountTable::Mount> MountTable::localVolumes() const {
  // The mounts are copied, so the result may outlive the table.
  std::vector<Mount> out;
  std::copy_if(mounts_.begin(), mounts_.end(), std::back_inserter(out),
               [](const Mount& m) { return m.isLocalVolume(); });
  return out;
}

const MountTable::Mount* MountTable::mountForPath(const std::string& path) const {
  struct stat st;
  // stat() follows links, so st_dev is the device of the target, matching the resolved path passed
  // on below.
  if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &st) != 0) return nullptr;
  return mountForRealPath(FileManager::defaultManager().resolvingSymlinksInPath(path), st.st_dev);
}

const MountTable::Mount* MountTable::mountForRealPath(std::string_view realPath, std::optional<dev_t> device) const {
  const Mount* best = nullptr;
  std::pair<bool, size_t> bestRank;
  // Mounts on the path's device first, then the longest mount point; later mounts at one
  // point hide earlier ones, so ties go to the later.
  for (const Mount& m : mounts_) {
    if (!holds(m.mountPoint, realPath)) continue;
    // Pairs compare the device match first. For "/media/x/a" on 8:17, "/" on 8:1 ranks (false, 1)
    // and "/media/x" on 8:17 ranks (true, 8), which wins. Without a device the length alone
    // decides.
    std::pair<bool, size_t> rank(device && m.device() == *device, m.mountPoint.size());
    if (!best || rank >= bestRank) {
      best = &m;
      bestRank = rank;
    }
  }
  return best;
}

std::string MountTable::volumeName(const Mount& mount) const {
  // A lookup replaces the probe entirely: when it finds no label, the mount point's last component
  // is used and the device is not read.
  std::optional<std::string> label = lookup_ ? lookup_(mount, "LABEL") : probeTag(mount, "LABEL");
  return label && !label->empty() ? *label : Path::lastPathComponent(mount.mountPoint);
}

std::optional<std::string> MountTable::volumeUuid(const Mount& mount) const {
  std::optional<std::string> uuid = lookup_ ? lookup_(mount, "UUID") : probeTag(mount, "UUID");
  // An empty UUID from a lookup is reported like a missing one.
  if (uuid && uuid->empty()) uuid.reset();
  return uuid;
}

std::vector<std::string> MountTable::trashFolders(const Mount& volume) const {
  const FileManager& fm = FileManager::defaultManager();
  std::vector<std::string> folders;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // An unset, empty or relative XDG_DATA_HOME falls back to the default folder.
  std::string home = dataHome && dataHome[0] == '/'
                         ? std::string(dataHome)
                         : Path::appendingPathComponent(Path::homeDirectory(), ".local/share");
  std::string homeTrash = Path::appendingPathComponent(home, "Trash");
  // Links are followed here, so a home trash linked to another disk counts for the volume it
  // really lies on.
  if (isDirectory(homeTrash, true)) {
    const Mount* m = mountForPath(homeTrash);
    // Compared by value, not by address, since `volume` may be a copy such as localVolumes()
    // returns.
    if (m && m->mountId == volume.mountId && m->mountPoint == volume.mountPoint) {
      folders.push_back(fm.resolvingSymlinksInPath(homeTrash));
    }
  }
  std::string uid = std::to_string(::getuid());
  std::string shared = Path::appendingPathComponent(volume.mountPoint, ".Trash");
  std::string own = Path::appendingPathComponent(shared, uid);
  // Neither level may be a link, so both are checked separately.
  if (isDirectory(shared, false) && isDirectory(own, false)) folders.push_back(fm.resolvingSymlinksInPath(own));
  // For user 1000 this is ".Trash-1000"; it is added even when the shared folder was too.
  std::string single = Path::appendingPathComponent(volume.mountPoint, ".Trash-" + uid);
  if (isDirectory(single, false)) folders.push_back(fm.resolvingSymlinksInPath(single));
  return folders;
}

}  // namespace platform
