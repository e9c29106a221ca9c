/*
 * Reads and writes the binary form of a file alias and finds the aliased item on the disks mounted
 * now. Parsing runs over a bounds-checked big-endian reader: the fixed part is decoded first, then
 * the tagged items, whose fuller names and dates replace the fixed ones. Writing mirrors this,
 * putting the record's size in last, once the items are known. A record can also be built from an
 * existing path through the mount table, and resolving tries the levels from a start, then the
 * stored mount point, then local volumes of the same name, accepting a path just when something
 * exists there.
 */
#include "platform/AliasRecord.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/FileManager.h"
#include "platform/Path.h"
#include "platform/Utf16.h"

namespace platform {

namespace {

enum Tag : uint16_t {
  // Tags are compared as unsigned 16-bit values, so the end tag, -1, is 0xffff here.
  kParentName = 0,
  kColonPath = 2,
  kTargetUnicodeName = 14,
  kVolumeUnicodeName = 15,
  kVolumeDate = 16,
  kTargetDate = 17,
  kRelativePath = 18,
  kMountPoint = 19,
  kEnd = 0xffff,
};

// The length byte in front is not counted: the two fields take 28 and 64 bytes of the fixed part.
constexpr size_t kVolumeNameField = 27;
constexpr size_t kTargetNameField = 63;

// Reads within [0, size) and turns false for good at the first read past the end.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return ok_ ? bytes_.size() - pos_ : 0; }

  uint16_t u16() { return static_cast<uint16_t>(take(2)); }
  uint32_t u32() { return static_cast<uint32_t>(take(4)); }
  uint64_t u48() { return take(6); }
  std::span<const uint8_t> bytes(size_t n) {
    // Since pos_ never passes the end, the subtraction cannot wrap, while pos_ + n could for a
    // huge n. A failed read moves nothing and gives an empty span.
    if (!ok_ || n > bytes_.size() - pos_) return fail();
    auto s = bytes_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  void skip(size_t n) { bytes(n); }

 private:
  // Big-endian: the bytes 01 02 give 0x0102, 258. After a failed read the span is empty and the
  // result 0, so callers may read several fields in a row and test ok() once before they use them.
  uint64_t take(size_t n) {
    std::span<const uint8_t> s = bytes(n);
    uint64_t v = 0;
    for (uint8_t b : s) v = (v << 8) | b;
    return v;
  }
  std::span<const uint8_t> fail() {
    ok_ = false;
    return {};
  }
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class Writer {
 public:
  void u16(uint32_t v) { put(v, 2); }
  void u32(uint32_t v) { put(v, 4); }
  void u48(uint64_t v) { put(v, 6); }
  void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  Bytes& out() { return out_; }

 private:
  // Highest byte first: 0x1234 in two bytes goes out as 12, then 34. Bits above the n bytes are
  // dropped, so callers limit values that may not fit.
  void put(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  Bytes out_;
};

// An 8-bit name: ASCII as it is, anything else as U+FFFD (the record's 8-bit script is
// not known here).
HFSUniStr255 nameFromEightBit(std::span<const uint8_t> text) {
  // The text must be at most 255 bytes, as nothing here stops at the array's end; the callers pass
  // at most 27 or 63.
  HFSUniStr255 name;
  for (uint8_t c : text) name.unicode[name.length++] = c < 0x80 ? char16_t(c) : char16_t(0xfffd);
  return name;
}

// The 8-bit form of a name for the fixed fields: ASCII kept, anything else "?".
std::string eightBitOf(const HFSUniStr255& name, size_t limit) {
  std::string out;
  for (size_t i = 0; i < name.length && out.size() < limit; ++i) {
    char16_t c = name.unicode[i];
    if (c >= 0xdc00 && c < 0xe000) continue;  // the second half of a pair already written
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return out;
}

std::optional<HFSUniStr255> unicodeName(std::span<const uint8_t> item) {
  Reader r(item);
  uint16_t n = r.u16();
  // The count is tested against the array before the loop fills it, and against the bytes left: a
  // count of 4 needs 8 more bytes. Bytes after the last unit are ignored.
  if (!r.ok() || n > 255 || size_t{n} * 2 > r.remaining()) return std::nullopt;
  HFSUniStr255 name;
  name.length = n;
  for (uint16_t i = 0; i < n; ++i) name.unicode[i] = static_cast<char16_t>(r.u16());
  return name;
}

bool hasDotDot(std::string_view path) {
  // Whole components are compared, so a name such as "a..b" passes.
  for (const std::string& c : Path::pathComponents(path)) {
    if (c == "..") return true;
  }
  return false;
}

// A path text of the record: no NUL, no "..".
std::optional<std::string> pathText(std::span<const uint8_t> item) {
  std::string text(item.begin(), item.end());
  if (text.find('\0') != std::string::npos || hasDotDot(text)) return std::nullopt;
  return text;
}

// Without leading or trailing "/".
std::string trimSlashes(std::string_view p) {
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  return std::string(p);
}

// "Volume:a:b" -> "a/b"; a ":" alone or nothing after the volume name is the root. An empty
// component ("Volume::a", "a::b") steps up a folder in this form, and is refused as ".." is.
std::optional<std::string> relativeFromColonPath(std::string_view colonPath) {
  size_t colon = colonPath.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string rest(colonPath.substr(colon + 1));
  while (!rest.empty() && rest.back() == ':') rest.pop_back();
  // Closing colons are gone by now, so "Disk:a::" still reads as "a", while "Disk::a" leaves ":a"
  // and is refused.
  if (rest.starts_with(':') || rest.find("::") != std::string::npos) return std::nullopt;
  std::replace(rest.begin(), rest.end(), ':', '/');
  // Checked after the replacement, because a component may itself hold a "/": "Disk:a/../b" has no
  // empty component but still contains a "..".
  if (rest.find('\0') != std::string::npos || hasDotDot(rest)) return std::nullopt;
  return trimSlashes(rest);  // as the path from the root is read
}

// The length written excludes the pad byte, which the reader skips on its own: 5 bytes of data
// make an item of 2 + 2 + 5 + 1 = 10. The length keeps just 16 bits, so callers with long texts
// compare them with UINT16_MAX first.
void putItem(Writer& w, uint16_t tag, std::span<const uint8_t> data) {
  w.u16(tag);
  w.u16(static_cast<uint32_t>(data.size()));
  w.bytes(data);
  if (data.size() % 2) w.zeros(1);
}

void putText(Writer& w, uint16_t tag, std::string_view text) {
  putItem(w, tag, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void putUnicodeName(Writer& w, uint16_t tag, const HFSUniStr255& name) {
  Writer item;
  item.u16(name.length);
  for (uint16_t i = 0; i < name.length && i < 255; ++i) item.u16(name.unicode[i]);
  putItem(w, tag, item.out());
}

void putDate(Writer& w, uint16_t tag, uint64_t seconds) {
  Writer item;
  item.u48(seconds);
  item.u16(0);
  putItem(w, tag, item.out());
}

// The text must fit the field, or the count of zeros would wrap; callers cut it with eightBitOf.
// Seven characters in the 63-byte field give the length byte 7, the text and 56 zeros.
void putPascal(Writer& w, const std::string& text, size_t field) {
  w.bytes(std::vector<uint8_t>{static_cast<uint8_t>(text.size())});
  w.bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  w.zeros(field - text.size());
}

bool exists(const std::string& path) { return FileManager::defaultManager().fileExistsAtPath(path); }

uint64_t creationSeconds1904(const std::string& path) {
  struct statx sx;
  // Not every file system records a creation time. The call can succeed without one, so the
  // returned mask is tested too, and 0 then stands for unknown.
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return 0;
  int64_t since1904 =
      sx.stx_btime.tv_sec + static_cast<int64_t>(AliasRecord::k1904ToReference - Date::kReferenceToUnix);
  return since1904 > 0 ? static_cast<uint64_t>(since1904) : 0;
}

// The path from `realPath` up `levels` folders.
std::optional<std::string> ancestor(std::string path, int levels) {
  for (int i = 0; i < levels; ++i) {
    // Going above the root is a failure, not a stop at "/": from "/a/b", two levels give "/" and
    // three give nullopt.
    if (path == "/") return std::nullopt;
    path = Path::deletingLastPathComponent(path);
  }
  return path;
}

std::vector<std::string> componentsOf(std::string_view path) {
  std::vector<std::string> parts = Path::pathComponents(path);
  // The root is no level. Leaving it out lets the counts of levels and the indexes into the parts
  // refer to names alone.
  std::erase(parts, "/");
  return parts;
}

}  // namespace

HFSUniStr255 makeHFSUniStr255(std::string_view utf8) {
  std::u16string units = utf8ToUtf16(utf8);
  size_t n = std::min<size_t>(units.size(), 255);
  // When the 255th unit is the first half of a surrogate pair, its second half would be cut off,
  // so the name ends one unit earlier.
  if (n == 255 && units.size() > 255 && units[254] >= 0xd800 && units[254] < 0xdc00) n = 254;
  HFSUniStr255 name;
  name.length = static_cast<uint16_t>(n);
  std::copy_n(units.begin(), n, name.unicode);
  return name;
}

std::string stringFromHFSUniStr255(const HFSUniStr255& name) {
  return utf16ToUtf8(std::u16string_view(name.unicode, std::min<size_t>(name.length, 255)));
}

std::optional<AliasRecord> AliasRecord::fromBytes(std::span<const uint8_t> bytes) {
  Reader fixed(bytes);
  AliasRecord a;
  a.creatorCode = fixed.u32();
  uint16_t size = fixed.u16();
  uint16_t version = fixed.u16();
  // The size field is checked before it bounds the second reader: first(size) needs that many
  // bytes to be there. From then on no item can reach past the record's own size, and bytes after
  // it are ignored.
  if (!fixed.ok() || version != kVersion || size < kFixedSize || size > bytes.size()) return std::nullopt;
  fixed = Reader(bytes.first(size));
  fixed.skip(8);
  uint16_t kind = fixed.u16();
  std::span<const uint8_t> volumeField = fixed.bytes(1 + kVolumeNameField);
  a.volumeCreateDate = fixed.u32();
  a.volumeSignature = fixed.u16();
  a.volumeType = fixed.u16();
  a.parentDirID = fixed.u32();
  std::span<const uint8_t> targetField = fixed.bytes(1 + kTargetNameField);
  a.nodeID = fixed.u32();
  a.targetCreateDate = fixed.u32();
  a.fileType = fixed.u32();
  a.fileCreator = fixed.u32();
  a.levelsFrom = static_cast<int16_t>(fixed.u16());
  a.levelsTo = static_cast<int16_t>(fixed.u16());
  a.volumeAttributes = fixed.u32();
  a.filesystemID = fixed.u16();
  fixed.skip(10);
  // The length bytes are looked at after ok(), since a failed read would have left these spans
  // empty.
  if (!fixed.ok() || kind > 1 || volumeField[0] > kVolumeNameField || targetField[0] > kTargetNameField) {
    return std::nullopt;
  }
  a.isDirectory = kind == 1;
  a.volumeName = nameFromEightBit(volumeField.subspan(1, volumeField[0]));
  a.targetName = nameFromEightBit(targetField.subspan(1, targetField[0]));

  std::optional<std::string> colonPath;
  bool ended = false;
  // Each pass uses up at least the four bytes of tag and length or fails, so the loop ends even
  // when the end item is absent; that record is refused. When a tag occurs twice, the later item
  // wins.
  while (!ended) {
    uint16_t tag = fixed.u16();
    uint16_t length = fixed.u16();
    std::span<const uint8_t> item = fixed.bytes(length);
    if (length % 2) fixed.skip(1);
    if (!fixed.ok()) return std::nullopt;
    switch (tag) {
      case kEnd:
        if (length != 0) return std::nullopt;
        ended = true;
        break;
      case kColonPath:
        colonPath.emplace(item.begin(), item.end());
        break;
      case kTargetUnicodeName:
      case kVolumeUnicodeName: {
        std::optional<HFSUniStr255> name = unicodeName(item);
        if (!name) return std::nullopt;
        (tag == kTargetUnicodeName ? a.targetName : a.volumeName) = *name;
        break;
      }
      case kVolumeDate:
      case kTargetDate: {
        Reader r(item);
        // Just the whole seconds are taken; the fraction after them is ignored. This 48-bit value
        // replaces the 32-bit one from the fixed part.
        uint64_t seconds = r.u48();
        if (!r.ok()) return std::nullopt;
        (tag == kVolumeDate ? a.volumeCreateDate : a.targetCreateDate) = seconds;
        break;
      }
      case kRelativePath:
      case kMountPoint: {
        std::optional<std::string> text = pathText(item);
        if (!text) return std::nullopt;
        if (tag == kRelativePath) {
          a.volumeRelativePath = trimSlashes(*text);
        } else {
          if (!text->empty() && text->front() != '/') return std::nullopt;
          a.volumeMountPoint = *text;
        }
        break;
      }
      default:
        break;  // items this reader does not use
    }
  }
  // The colon path waits until all items are read, so the path from the root takes precedence
  // whatever their order. If the colon path is the one source and cannot be used, the whole record
  // is refused.
  if (!a.volumeRelativePath && colonPath) {
    a.volumeRelativePath = relativeFromColonPath(*colonPath);
    if (!a.volumeRelativePath) return std::nullopt;
  }
  return a;
}

std::optional<Bytes> AliasRecord::toBytes() const {
  Writer w;
  w.u32(creatorCode);
  w.u16(0);  // the size, filled in below
  w.u16(kVersion);
  w.u16(isDirectory ? 1 : 0);
  putPascal(w, eightBitOf(volumeName, kVolumeNameField), kVolumeNameField);
  // The fixed field has 32 bits, so a later date is held at the largest value; the date item
  // further down carries the 48-bit form.
  w.u32(static_cast<uint32_t>(std::min<uint64_t>(volumeCreateDate, UINT32_MAX)));
  w.u16(volumeSignature);
  w.u16(volumeType);
  w.u32(parentDirID);
  putPascal(w, eightBitOf(targetName, kTargetNameField), kTargetNameField);
  w.u32(nodeID);
  w.u32(static_cast<uint32_t>(std::min<uint64_t>(targetCreateDate, UINT32_MAX)));
  w.u32(fileType);
  w.u32(fileCreator);
  w.u16(static_cast<uint16_t>(levelsFrom));
  w.u16(static_cast<uint16_t>(levelsTo));
  w.u32(volumeAttributes);
  w.u16(filesystemID);
  w.zeros(10);

  std::string volume8 = eightBitOf(volumeName, 255);
  if (volumeRelativePath) {
    std::vector<std::string> parts = componentsOf(*volumeRelativePath);
    // A parent is named just when the target lies in a folder below the root: "DCIM/a.jpg" gives
    // "DCIM", while "a.jpg" gets no such item.
    if (parts.size() >= 2) {
      HFSUniStr255 parent = makeHFSUniStr255(parts[parts.size() - 2]);
      putText(w, kParentName, eightBitOf(parent, 255));
    }
    // For volume "Disk" and path "DCIM/a.jpg" this builds "Disk:DCIM:a.jpg"; for the volume's root
    // it stays "Disk:", which reads back as the empty path.
    std::string colonPath = volume8 + ":";
    for (size_t i = 0; i < parts.size(); ++i) {
      colonPath += eightBitOf(makeHFSUniStr255(parts[i]), 255) + (i + 1 < parts.size() ? ":" : "");
    }
    if (colonPath.size() > UINT16_MAX) return std::nullopt;
    putText(w, kColonPath, colonPath);
  }
  putUnicodeName(w, kTargetUnicodeName, targetName);
  putUnicodeName(w, kVolumeUnicodeName, volumeName);
  if (volumeCreateDate) putDate(w, kVolumeDate, volumeCreateDate);
  if (targetCreateDate) putDate(w, kTargetDate, targetCreateDate);
  if (volumeRelativePath) {
    std::string rooted = "/" + trimSlashes(*volumeRelativePath);
    if (rooted.size() > UINT16_MAX) return std::nullopt;
    putText(w, kRelativePath, rooted);
  }
  if (!volumeMountPoint.empty()) {
    if (volumeMountPoint.size() > UINT16_MAX) return std::nullopt;
    putText(w, kMountPoint, volumeMountPoint);
  }
  putItem(w, kEnd, {});

  Bytes& out = w.out();
  // The total needs its own check, as items that each fit can together exceed 16 bits. The size
  // then goes into bytes 4 and 5, high byte first: 300 is stored as 1 and 44.
  if (out.size() > UINT16_MAX) return std::nullopt;
  out[4] = static_cast<uint8_t>(out.size() >> 8);
  out[5] = static_cast<uint8_t>(out.size());
  // The name out is a reference into the writer, so without the move the bytes would be copied.
  return std::move(out);
}

std::optional<AliasRecord> AliasRecord::forItemAtPath(const std::string& path, const MountTable& table,
                                                      const std::string* start) {
  struct stat st;
  if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::string real = FileManager::defaultManager().resolvingSymlinksInPath(path);
  // The lookup takes the path with links resolved and the device from stat, which follows links
  // too, so both describe the target and not a link to it.
  const MountTable::Mount* mount = table.mountForRealPath(real, st.st_dev);
  if (!mount) return std::nullopt;

  AliasRecord a;
  std::string volume = table.volumeName(*mount);
  a.volumeName = makeHFSUniStr255(volume);
  a.volumeMountPoint = mount->mountPoint;
  // With the mount point "/media/u/X", the path "/media/u/X/DCIM/a.jpg" loses its first 10
  // characters and then the slash, leaving "DCIM/a.jpg". The mount point itself leaves "", the
  // volume's root.
  a.volumeRelativePath =
      trimSlashes(mount->mountPoint == "/" ? real : std::string_view(real).substr(mount->mountPoint.size()));
  // The volume's root goes by the volume's name, not by the last component of its mount point.
  a.targetName = makeHFSUniStr255(real == mount->mountPoint ? volume : Path::lastPathComponent(real));
  a.isDirectory = S_ISDIR(st.st_mode);
  a.nodeID = static_cast<uint32_t>(st.st_ino);
  struct stat parent;
  if (::stat(Path::deletingLastPathComponent(real).c_str(), &parent) == 0) {
    a.parentDirID = static_cast<uint32_t>(parent.st_ino);
  }
  a.targetCreateDate = creationSeconds1904(real);
  a.volumeCreateDate = creationSeconds1904(mount->mountPoint);

  if (start) {
    struct stat sst;
    if (start->empty() || start->front() != '/' || ::stat(start->c_str(), &sst) != 0 || sst.st_dev != st.st_dev) {
      return std::nullopt;
    }
    std::vector<std::string> from = componentsOf(FileManager::defaultManager().resolvingSymlinksInPath(*start));
    std::vector<std::string> to = componentsOf(real);
    // For the start "/media/u/X/Lib" and the target "/media/u/X/DCIM/a.jpg", three components are
    // shared, so levelsFrom is 1 and levelsTo is 2. The start itself counts as a level to leave.
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
    // The levels are signed 16-bit fields in which a negative value means no start, so larger
    // counts are refused and not wrapped.
    if (from.size() - common > INT16_MAX || to.size() - common > INT16_MAX) return std::nullopt;
    a.levelsFrom = static_cast<int16_t>(from.size() - common);
    a.levelsTo = static_cast<int16_t>(to.size() - common);
  }
  return a;
}

std::optional<std::string> AliasRecord::absolutePath() const {
  if (volumeMountPoint.empty() || !volumeRelativePath) return std::nullopt;
  return volumeRelativePath->empty() ? volumeMountPoint
                                     : Path::appendingPathComponent(volumeMountPoint, *volumeRelativePath);
}

std::optional<std::string> AliasRecord::resolve(const MountTable& table, const std::string* start) const {
  if (!volumeRelativePath) return std::nullopt;
  if (start && levelsFrom >= 0 && levelsTo >= 0) {
    std::vector<std::string> parts = componentsOf(*volumeRelativePath);
    std::optional<std::string> base =
        ancestor(FileManager::defaultManager().resolvingSymlinksInPath(*start), levelsFrom);
    // The way down is the last levelsTo components of the stored path. With levels 1 and 2,
    // "/media/v/Y/Lib" leads up to "/media/v/Y" and down to "/media/v/Y/DCIM/a.jpg", so the item
    // is found though the mount point has changed. More levels than components cannot be followed,
    // and the other ways are tried.
    if (base && static_cast<size_t>(levelsTo) <= parts.size()) {
      std::string candidate = *base;
      for (size_t i = parts.size() - levelsTo; i < parts.size(); ++i) {
        candidate = Path::appendingPathComponent(candidate, parts[i]);
      }
      if (exists(candidate)) return candidate;
    }
  }
  if (std::optional<std::string> absolute = absolutePath(); absolute && exists(*absolute)) return absolute;
  std::string name = stringFromHFSUniStr255(volumeName);
  for (const MountTable::Mount& m : table.localVolumes()) {
    // Several volumes may share a name; the first one that has an item at the path is taken, so
    // the table's order decides.
    if (table.volumeName(m) != name) continue;
    std::string candidate =
        volumeRelativePath->empty() ? m.mountPoint : Path::appendingPathComponent(m.mountPoint, *volumeRelativePath);
    if (exists(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace platform
