#pragma once
// AliasRecord: the stored form of a file alias, read and written, and our resolution of
// it. A library keeps these bytes for files outside it; they were made on another machine
// and are outside input: every offset and length is checked, and a damaged record reads
// as nothing.
//
//   std::optional<AliasRecord> r = AliasRecord::fromBytes(blob);
//   std::optional<std::string> path = r ? r->resolve(MountTable::current()) : std::nullopt;
//
// The layout (big-endian): a fixed part of 150 bytes, then tagged items.
//   0 creator code (4)          4 record size (2)        6 version, 2 (2)
//   8 kind: 0 file, 1 folder (2) 10 volume name, length byte and 27 bytes
//  38 volume creation date (4)  42 volume signature (2)  44 volume type (2)
//  46 parent folder id (4)      50 target name, length byte and 63 bytes
// 114 target node id (4)       118 target creation date (4) 122 file type (4)
// 126 file creator (4)         130 levels up from the start (2), 132 levels down to the target (2)
// 134 volume attributes (4)    138 file-system id (2)   140 reserved (10)
// Each item: tag (2), length (2), that many bytes, one pad byte to an even length; the
// list ends with tag -1 and length 0 within the record size. Tags read and written:
//   0 parent folder name; 2 the target's path with ":" between the volume name and its
//   components; 14 and 15 target and volume names in UTF-16 (a unit count and the units);
//   16 and 17 volume and target creation dates (48-bit seconds, 16-bit fraction);
//   18 the target's path from the volume's root ("/DCIM/a.jpg"); 19 the volume's mount point.
// Dates are seconds since 1904-01-01 00:00:00 GMT, 0 when unknown.
//
// Resolution stands in for the platform's: the absolute path (mount point and path from
// the root) when an item exists there; else the path from the root under each mounted
// local volume whose name is the record's volume name, when an item exists there; else
// nothing. A record made relative to a start is first looked for from the start.
//
// Thread safety: a value; fromBytes and the resolution may run on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Export.h"
#include "platform/MountTable.h"
#include "platform/Value.h"

namespace platform {

// A file or volume name of at most 255 UTF-16 units, as alias records and the
// platform's catalog calls hold names.
struct HFSUniStr255 {
  uint16_t length = 0;
  char16_t unicode[255] = {};
  friend bool operator==(const HFSUniStr255&, const HFSUniStr255&) = default;
};

// The name as a record, cut after 255 units (never inside a surrogate pair).
QPLAT_API HFSUniStr255 makeHFSUniStr255(std::string_view utf8);
// The record's units as UTF-8: as many as its length says, at most 255.
QPLAT_API std::string stringFromHFSUniStr255(const HFSUniStr255& name);

struct QPLAT_API AliasRecord {
  // The fixed part's size, where the tagged items begin.
  static constexpr size_t kFixedSize = 150;
  static constexpr uint16_t kVersion = 2;
  // Seconds from 1904-01-01 to the reference date 2001-01-01 (GMT).
  static constexpr double k1904ToReference = 3061152000.0;

  HFSUniStr255 targetName;
  HFSUniStr255 volumeName;
  // Where the volume was mounted when the record was made ("/", "/media/u/X"); empty
  // when the record does not say.
  std::string volumeMountPoint;
  // The target's path from the volume's root, without a leading "/" ("" for the root
  // itself); nullopt when the record holds none.
  std::optional<std::string> volumeRelativePath;
  bool isDirectory = false;
  uint32_t creatorCode = 0;
  uint32_t parentDirID = 0;
  uint32_t nodeID = 0;
  uint64_t volumeCreateDate = 0;
  uint64_t targetCreateDate = 0;
  uint32_t fileType = 0;
  uint32_t fileCreator = 0;
  uint16_t volumeSignature = 0;
  uint16_t volumeType = 0;
  uint32_t volumeAttributes = 0;
  uint16_t filesystemID = 0;
  // Levels from the start up to the folder it shares with the target, and from there
  // down to the target; -1 for a record made without a start.
  int16_t levelsFrom = -1;
  int16_t levelsTo = -1;

  friend bool operator==(const AliasRecord&, const AliasRecord&) = default;

  // Reading: nullopt unless the bytes hold one whole record of this layout (size field
  // within the bytes, every item within the size, the end item present, names within
  // their fields, paths without NUL bytes or ".." components).
  static std::optional<AliasRecord> fromBytes(std::span<const uint8_t> bytes);

  // Writing: the record's bytes; nullopt when it does not fit the 16-bit sizes.
  std::optional<Bytes> toBytes() const;

  // The record of an existing item (symbolic links followed), on its volume in `table`;
  // with a start (an existing path on the same volume), also the levels to reach it from
  // there. nullopt when the item does not exist or lies on no volume of the table.
  static std::optional<AliasRecord> forItemAtPath(const std::string& path, const MountTable& table,
                                                  const std::string* start = nullptr);

  // The mount point and the path from the root, joined; nullopt without either.
  std::optional<std::string> absolutePath() const;

  // The target's path now (see above), or nullopt. With a start, the path that the
  // levels lead to from it is tried first.
  std::optional<std::string> resolve(const MountTable& table, const std::string* start = nullptr) const;
};

}  // namespace platform
