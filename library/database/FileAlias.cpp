// File aliases: the stored record of a file outside the library and its resolution.
#include "library/database/FileAlias.h"

#include <strings.h>

#include <cstdio>
#include <mutex>

#include "library/database/String+Pathname.h"
#include "platform/AliasRecord.h"
#include "platform/Class.h"
#include "platform/Date.h"
#include "platform/FileManager.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Log.h"
#include "platform/MountTable.h"
#include "platform/Path.h"
#include "platform/Utf16.h"

namespace QZN {

using platform::AliasRecord;
using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(FileAlias, platform::Object, nullptr, nullptr)

namespace {

// The code logged when the record's information cannot be read (a damaged or missing
// record).
constexpr int kRecordUnreadable = -1;
constexpr const char* kInvalid = "Invalid";

// Validity bits of the information entries.
enum : unsigned {
  // Each value is a separate bit, so descriptionDictionary can gather what a record knows in one
  // mask and test each entry against it.
  kVolumeCreateDateValid = 1,
  kTargetCreateDateValid = 2,
  kFinderInfoValid = 4,
  kIsDirectoryValid = 8,
  kIdsValid = 16,
  kFileSystemInfoValid = 32,
};

// YES when `path` is `folder` or lies below it, letters compared without regard to case.
bool isOnOrBelowIgnoringCase(const std::string& path, const std::string& folder) {
  // The length test comes first: it keeps both the comparison and the index on the next line
  // inside `path`.
  if (path.size() < folder.size() || ::strncasecmp(path.data(), folder.data(), folder.size()) != 0) return false;
  // The prefix must end at a component: with the folder "/a/trash", "/a/Trash/x.jpg" matches and
  // "/a/trash2" does not, because its next character is "2". The folder "/" is exempt, since its
  // own slash is already the boundary.
  return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

std::string dateText(uint64_t secondsSince1904) {
  // The cast comes before the subtraction, so a moment earlier than the reference date becomes a
  // negative number instead of wrapping round as an unsigned one.
  return platform::Date(static_cast<double>(secondsSince1904) - AliasRecord::k1904ToReference).description();
}

// The four bytes of a code as characters; NUL bytes are left out.
std::string fourCharacters(uint32_t code) {
  std::string out;
  // Goes from the highest byte to the lowest: 0x4A504547 gives "JPEG", 0x4A504700 gives "JPG", and
  // 0 gives an empty string.
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((code >> shift) & 0xff);
    if (c) out.push_back(c);
  }
  return out;
}

std::optional<AliasRecord> recordOf(const std::optional<platform::Bytes>& bytes) {
  // Missing bytes and bytes that cannot be parsed both end as nullopt, so callers need a single
  // test for either case.
  return bytes ? AliasRecord::fromBytes(*bytes) : std::nullopt;
}

}  // namespace

FileAlias::FileAlias(std::optional<Bytes> aliasRecord) : m_aliasHandle(std::move(aliasRecord)) { registerArchiving(); }

FileAlias::~FileAlias() = default;

Ref<FileAlias> FileAlias::createWithFSRefRelativeTo(const FileReference& target, const FileReference* start) {
  std::optional<AliasRecord> record =
      AliasRecord::forItemAtPath(target.path(), platform::MountTable::current(), start ? &start->path() : nullptr);
  // Making the record and turning it into bytes can each fail. Either failure gives null here, so
  // an alias without bytes is not created on this path.
  std::optional<Bytes> bytes = record ? record->toBytes() : std::nullopt;
  return bytes ? platform::makeRef<FileAlias>(std::move(bytes)) : nullptr;
}

Ref<FileAlias> FileAlias::createWithFSRef(const FileReference& target) {
  return createWithFSRefRelativeTo(target, nullptr);
}

Ref<FileAlias> FileAlias::createWithPathRelativeTo(const std::string& path, const std::optional<std::string>& start) {
  // Measures `path` alone, before the start is put in front: "a" is refused even with the start
  // "/tmp". The length is in UTF-16 units, so a single character outside the basic plane counts as
  // two and passes.
  if (platform::utf16Length(path) <= 1) return nullptr;
  std::string target = start ? platform::Path::appendingPathComponent(*start, path) : path;
  std::optional<FileReference> reference = FileReference::fromPath(target);
  return reference ? createWithFSRef(*reference) : nullptr;
}

Ref<FileAlias> FileAlias::createWithPath(const std::string& path) {
  return createWithPathRelativeTo(path, std::nullopt);
}

Ref<FileAlias> FileAlias::createWithCoder(platform::KeyedUnarchiver& coder) {
  // An archive without the bytes still yields an object, not null; its resolving methods then
  // answer nullopt.
  return platform::makeRef<FileAlias>(coder.decodeBytesForKey(kAliasDataKey));
}

void FileAlias::encodeWithCoder(platform::KeyedArchiver& coder) const {
  // An alias decoded without bytes has none to write, and decodes the same way again.
  if (m_aliasHandle) coder.encodeBytesForKey(*m_aliasHandle, kAliasDataKey);
}

void FileAlias::registerArchiving() {
  static std::once_flag once;
  // Threads that arrive together wait here until both directions are registered. The body must not
  // create a FileAlias itself: the constructor calls registerArchiving, and entering the same
  // once_flag again from inside would deadlock. The decoder does create one, but it is only handed
  // over here.
  std::call_once(once, [] {
    platform::KeyedArchiver::registerEncoder(staticClass(), kArchivedClassName,
                                             [](platform::KeyedArchiver& coder, const platform::Object& o) {
                                               static_cast<const FileAlias&>(o).encodeWithCoder(coder);
                                             });
    platform::KeyedUnarchiver::registerDecoder(
        kArchivedClassName, [](platform::KeyedUnarchiver& coder) { return Value(createWithCoder(coder)); });
  });
}

Ref<FileAlias> FileAlias::copy() const {
  // The new record describes the file as it is found now, so its bytes may differ from this
  // alias's, and a start that this record was made relative to is not carried over.
  std::optional<std::string> resolved = path();
  return resolved ? createWithPath(*resolved) : nullptr;
}

std::optional<std::string> FileAlias::resolvePath() const { return pathRelativeTo(std::nullopt); }

std::optional<std::string> FileAlias::path() const { return pathRelativeTo(std::nullopt); }

std::optional<std::string> FileAlias::pathRelativeTo(const std::optional<std::string>& start) const {
  std::optional<AliasRecord> record = recordOf(m_aliasHandle);
  if (!record) return std::nullopt;
  // The mounts are read on every call rather than kept, so a volume that has moved to another
  // mount point since the last call is found at its present place.
  platform::MountTable table = platform::MountTable::current();
  if (!start) return record->resolve(table);
  std::optional<FileReference> from = FileReference::fromPath(*start);
  return from ? record->resolve(table, &from->path()) : std::nullopt;
}

std::optional<std::string> FileAlias::resolvedPath() const {
  std::optional<std::string> resolved = resolvePath();
  if (!resolved) return std::nullopt;
  platform::MountTable table = platform::MountTable::current();
  const platform::MountTable::Mount* volume = table.mountForPath(*resolved);
  // Without a volume there are no trash folders to compare with, so the path is answered
  // unchecked.
  if (!volume) return resolved;
  // Links are resolved only for the comparison, so that a path reaching the trash through a link
  // is recognised. The caller still gets the path as it was resolved from the record.
  std::string real = platform::FileManager::defaultManager().resolvingSymlinksInPath(*resolved);
  for (const std::string& trash : table.trashFolders(*volume)) {
    if (isOnOrBelowIgnoringCase(real, trash)) return std::nullopt;
  }
  return resolved;
}

bool FileAlias::getFSRef(FileReference* reference) const {
  std::optional<std::string> resolved = path();
  // The path is looked up again because having resolved does not promise a reference. On failure
  // `*reference` keeps its old value; a null `reference` just asks whether the target can be
  // found.
  std::optional<FileReference> found = resolved ? FileReference::fromPath(*resolved) : std::nullopt;
  if (!found) return false;
  if (reference) *reference = *found;
  return true;
}

bool FileAlias::isFileAlias(const std::string&) { return false; }

std::optional<std::string> FileAlias::realPathFromFileAlias(const std::string& path) {
  std::optional<FileReference> reference = FileReference::fromPath(path);
  if (!reference) return std::nullopt;
  return reference->path();
}

std::string FileAlias::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<" + getClass()->name() + ": " + address + "> " + descriptionDictionary().description();
}

Value FileAlias::descriptionDictionary() const {
  std::optional<AliasRecord> record = recordOf(m_aliasHandle);
  if (!record) {
    platform::consoleLog("Error " + std::to_string(kRecordUnreadable) + " in FSCopyAlias()");
    return Value();
  }
  const AliasRecord& r = *record;
  // What the record knows: the fixed part always holds the kind and the file-system ids;
  // finder information only describes files; the volume flags (boot, automounted, ejectable,
  // persistent ids) are not recorded here.
  unsigned valid = kIsDirectoryValid | kFileSystemInfoValid;
  // A date of zero counts as unknown. The mask starts at 8 + 32 = 40; a file with both dates and
  // an id ends at 63, while a folder with no dates or ids stays at 40.
  if (r.volumeCreateDate) valid |= kVolumeCreateDateValid;
  if (r.targetCreateDate) valid |= kTargetCreateDateValid;
  if (!r.isDirectory) valid |= kFinderInfoValid;
  // One known id makes both entries valid, so a record with a parentDirID but no nodeID shows
  // nodeID as 0, not "Invalid".
  if (r.nodeID || r.parentDirID) valid |= kIdsValid;
  // The value is built before the bit is tested, so dateText also runs for a zero date and its
  // text is then dropped.
  auto entry = [valid](unsigned bit, Value value) { return (valid & bit) ? value : Value(kInvalid); };
  auto yesNo = [](bool b) { return Value(b ? "YES" : "NO"); };

  Value info = Value::dictionary({
      {"targetName", stringWithHFSUniStr255(r.targetName)},
      {"volumeName", stringWithHFSUniStr255(r.volumeName)},
      {"volumeCreateDate", entry(kVolumeCreateDateValid, dateText(r.volumeCreateDate))},
      {"targetCreateDate", entry(kTargetCreateDateValid, dateText(r.targetCreateDate))},
      {"fileType", entry(kFinderInfoValid, "'" + fourCharacters(r.fileType) + "'")},
      {"fileCreator", entry(kFinderInfoValid, fourCharacters(r.fileCreator))},
      {"parentDirID", entry(kIdsValid, Value(r.parentDirID))},
      {"nodeID", entry(kIdsValid, Value(r.nodeID))},
      {"filesystemID", entry(kFileSystemInfoValid, Value(unsigned{r.filesystemID}))},
      {"signature", entry(kFileSystemInfoValid, Value(unsigned{r.volumeSignature}))},
      {"volumeIsBootVolume", Value(kInvalid)},
      {"volumeIsAutomounted", Value(kInvalid)},
      {"volumeIsEjectable", Value(kInvalid)},
      {"volumeHasPersistentFileIDs", Value(kInvalid)},
      {"isDirectory", entry(kIsDirectoryValid, yesNo(r.isDirectory))},
  });
  std::optional<std::string> pathString = r.absolutePath();
  // This fallback starts at the volume's root, not the system's: "Photos/a.jpg" becomes
  // "/Photos/a.jpg" wherever the volume is mounted.
  if (!pathString && r.volumeRelativePath) pathString = "/" + *r.volumeRelativePath;
  if (pathString) info.mutableDictionary()[Value("pathString")] = Value(*pathString);
  return info;
}

}  // namespace QZN
