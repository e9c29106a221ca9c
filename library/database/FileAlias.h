#pragma once
// FileAlias: one stored file alias (platform::AliasRecord bytes), which leads back to
// its file after the file's volume was mounted elsewhere. Masters outside the library
// keep one in their "fileAliasData" column, as a keyed archive whose root has the class
// name "FileAlias" and holds the record's bytes under the key "FileAlias".
//
//   FileAlias::registerArchiving();
//   auto r = platform::KeyedUnarchiver::unarchiveTopLevelObject(blob);
//   if (auto alias = r.root.objectAs<FileAlias>()) path = alias->resolvePath();
//
// Every answer about a damaged or missing record is nil (or NO); nothing raises.
// Threading: immutable after creation; share it freely between threads.

#include <optional>
#include <string>

#include "platform/FileReference.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace platform {
class KeyedArchiver;
class KeyedUnarchiver;
}  // namespace platform

namespace QZN {

class FileAlias : public platform::Object {
  QUILLAN_CLASS
 public:
  template <class T>
  using Ref = platform::Ref<T>;
  using Bytes = platform::Bytes;
  using FileReference = platform::FileReference;

  // The archived class name and the key of the record's bytes.
  static constexpr const char* kArchivedClassName = "FileAlias";
  static constexpr const char* kAliasDataKey = "FileAlias";

  // An alias over the record's bytes; none (an archive without them) resolves to nil.
  explicit FileAlias(std::optional<Bytes> aliasRecord);
  ~FileAlias() override;

  // Creating. The class constructors of the same names answer these too.
  // A new record of the target, made relative to the start when one is given; nil when
  // no record can be made (the item gone meanwhile, no volume, a start on another volume).
  static Ref<FileAlias> createWithFSRefRelativeTo(const FileReference& target, const FileReference* start);
  static Ref<FileAlias> createWithFSRef(const FileReference& target);
  // The target is `start` with `path` appended as a component, or `path` alone; nil for a
  // path of one character or none ("/"), or a target that does not exist. The record is
  // made without a start either way.
  static Ref<FileAlias> createWithPathRelativeTo(const std::string& path, const std::optional<std::string>& start);
  static Ref<FileAlias> createWithPath(const std::string& path);

  // The keyed archive form: the record's bytes under kAliasDataKey, inline.
  static Ref<FileAlias> createWithCoder(platform::KeyedUnarchiver& coder);
  void encodeWithCoder(platform::KeyedArchiver& coder) const;
  // Registers the encoder and decoder for kArchivedClassName with the keyed archivers;
  // the constructor does it, and a reader of archives calls it first.
  static void registerArchiving();

  // Aliases never change, so sharing the Ref is the copy. This is the system's own copy:
  // a new alias made from the resolved path, nil when it does not resolve.
  Ref<FileAlias> copy() const;

  // Resolving.
  // The target's path now, or nil.
  std::optional<std::string> resolvePath() const;
  // pathRelativeTo with no start.
  std::optional<std::string> path() const;
  // As resolvePath; with a start (an existing path, else nil), a record made relative to
  // one is looked for from there first.
  std::optional<std::string> pathRelativeTo(const std::optional<std::string>& start) const;
  // resolvePath, but nil when the target lies in a trash folder of its own volume
  // (compared on a component boundary, without regard to case).
  std::optional<std::string> resolvedPath() const;
  // YES and the reference of path() when there is one.
  bool getFSRef(FileReference* reference) const;

  // Alias files on disk do not exist here: NO for every path.
  static bool isFileAlias(const std::string& path);
  // The real path of an existing item (links resolved), else nil.
  static std::optional<std::string> realPathFromFileAlias(const std::string& path);

  // Describing.
  // "<FileAlias: 0x...> " and the description of descriptionDictionary.
  std::string description() const override;
  // The record's information: "targetName", "volumeName", "pathString" (the absolute path,
  // else the path from the volume's root, absent when the record holds neither), dates
  // ("volumeCreateDate", "targetCreateDate"), "fileType", "fileCreator", the ids
  // "parentDirID", "nodeID", "filesystemID", "signature", the volume flags and
  // "isDirectory"; an entry the record does not know holds "Invalid". A damaged or missing
  // record logs "Error <n> in FSCopyAlias()" and answers nil.
  platform::Value descriptionDictionary() const;

  // The record's bytes, nullopt when there are none.
  const std::optional<Bytes>& aliasRecord() const { return m_aliasHandle; }

 private:
  std::optional<Bytes> m_aliasHandle;
};

}  // namespace QZN
