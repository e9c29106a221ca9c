#pragma once
// WZMaster: one row of the master table: one imported file, with its type, where it lies
// (in the library's "Masters" folder, or referenced on a volume), its volume, import group
// and project, and its archived file alias.
//
// Fields follow the records' rule (WZModel.h); the BOOL columns are bits of VxModel's flag
// word from bit 12 on.
//
//   bool movie = master->type() == Value("VIDT");

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "library/model/WZFolder.h"
#include "library/model/WZModel.h"
#include "store/VxModelCollections.h"

namespace JVMB_QUILLA {
class VxDatabase;
class VxRidList;
}  // namespace JVMB_QUILLA

namespace QZN {

// The texts of the "type" column; the uuid of the placeholder master.
inline constexpr const char* WZImageFileType = "IMGT";
inline constexpr const char* WZVideoFileType = "VIDT";
inline constexpr const char* WZAudioFileType = "AUDT";
inline constexpr const char* WZOtherFileType = "OTHT";
inline constexpr const char* WZBlankMasterUuid = "blankMaster";
// The relation names the prefetch knows.
inline constexpr const char* WZMasterVersions = "versions";
inline constexpr const char* WZMasterAlternateMaster = "alternateMaster";

class FileAlias;
class WZDatabase;
class WZImportGroup;
class WZVersion;
class WZVolume;

class WZMaster : public WZModel {
  QUILLAN_CLASS
 public:
  static constexpr uint32_t kIsTrulyRawFlag = 1u << 12;
  static constexpr uint32_t kFileIsReferenceFlag = 1u << 13;
  static constexpr uint32_t kIsExternallyEditableFlag = 1u << 14;
  static constexpr uint32_t kIsMissingFlag = 1u << 16;
  static constexpr uint32_t kIsInTrashFlag = 1u << 17;
  static constexpr uint32_t kHasAttachmentsFlag = 1u << 18;
  static constexpr uint32_t kHasNotesFlag = 1u << 19;
  static constexpr uint32_t kRewroteMasterMetadataFlag = 1u << 20;  // no column

  WZMaster();
  // An unpersisted master forgets its cached version ids.
  ~WZMaster() override;

  // ===== Column setters (the row loader's) ================================================

  void cacheName(Value v) { wzLockedStore(_spinlock, m_name, std::move(v)); }
  void cacheProjectUuid(Value v) { wzLockedStore(_spinlock, m_projectUuid, std::move(v)); }
  void cacheImportGroupUuid(Value v) { wzLockedStore(_spinlock, m_importGroupUuid, std::move(v)); }
  void cacheFileVolumeUuid(Value v) { wzLockedStore(_spinlock, m_fileVolumeUuid, std::move(v)); }
  void cacheFileName(Value v) { wzLockedStore(_spinlock, m_fileName, std::move(v)); }
  void cacheType(Value v) { wzLockedStore(_spinlock, m_type, std::move(v)); }
  void cacheSubtype(Value v) { wzLockedStore(_spinlock, m_subtype, std::move(v)); }
  void cacheImagePath(Value v) { wzLockedStore(_spinlock, m_imagePath, std::move(v)); }
  void cacheFileSize(Value v) { wzLockedStore(_spinlock, m_fileSize, std::move(v)); }
  void cacheDurationAsNumber(Value v) { wzLockedStore(_spinlock, m_duration, std::move(v)); }
  void cacheFaceDetectionState(int32_t state) { wzLockedStore(_spinlock, m_faceDetectionState, state); }
  void cacheFileIsReference(bool yes) { setModelFlagToForFlag(yes, kFileIsReferenceFlag); }
  void cacheIsExternallyEditable(bool yes) { setModelFlagToForFlag(yes, kIsExternallyEditableFlag); }
  void cacheIsTrulyRaw(bool yes) { setModelFlagToForFlag(yes, kIsTrulyRawFlag); }
  void cacheIsMissing(bool yes) { setModelFlagToForFlag(yes, kIsMissingFlag); }
  void cacheHasAttachments(bool yes) { setModelFlagToForFlag(yes, kHasAttachmentsFlag); }
  void cacheHasNotes(bool yes) { setModelFlagToForFlag(yes, kHasNotesFlag); }
  void cacheIsInTrash(bool yes) { setModelFlagToForFlag(yes, kIsInTrashFlag); }
  void setRewroteMasterMetadata(bool yes) { setModelFlagToForFlag(yes, kRewroteMasterMetadataFlag); }

  // ===== Readers ==========================================================================

  Value name() const { return wzLockedCopy(_spinlock, m_name); }
  Value projectUuid() const { return wzLockedCopy(_spinlock, m_projectUuid); }
  Value importGroupUuid() const { return wzLockedCopy(_spinlock, m_importGroupUuid); }
  Value fileVolumeUuid() const { return wzLockedCopy(_spinlock, m_fileVolumeUuid); }
  Value fileName() const { return wzLockedCopy(_spinlock, m_fileName); }
  // "IMGT" image, "VIDT" movie, "AUDT" audio, "OTHT" other.
  Value type() const { return wzLockedCopy(_spinlock, m_type); }
  Value subtype() const { return wzLockedCopy(_spinlock, m_subtype); }
  Value imagePath() const { return wzLockedCopy(_spinlock, m_imagePath); }
  Value fileSize() const { return wzLockedCopy(_spinlock, m_fileSize); }
  Value durationAsNumber() const { return wzLockedCopy(_spinlock, m_duration); }
  int32_t faceDetectionState() const { return wzLockedCopy(_spinlock, m_faceDetectionState); }
  bool fileIsReference() const { return modelFlagForFlag(kFileIsReferenceFlag); }
  bool isExternallyEditable() const { return modelFlagForFlag(kIsExternallyEditableFlag); }
  bool isTrulyRaw() const { return modelFlagForFlag(kIsTrulyRawFlag); }
  bool isMissing() const { return modelFlagForFlag(kIsMissingFlag); }
  bool hasAttachments() const { return modelFlagForFlag(kHasAttachmentsFlag); }
  bool hasNotes() const { return modelFlagForFlag(kHasNotesFlag); }
  bool isInTrash() const { return modelFlagForFlag(kIsInTrashFlag); }
  bool rewroteMasterMetadata() const { return modelFlagForFlag(kRewroteMasterMetadataFlag); }

  // ===== Kind of media ====================================================================

  // Whether the type is the image, movie or audio text.
  bool isImage() const { return type() == Value(WZImageFileType); }
  bool isMovie() const { return type() == Value(WZVideoFileType); }
  bool isAudio() const { return type() == Value(WZAudioFileType); }

  bool isBlankMaster() const { return uuid() == Value(WZBlankMasterUuid); }
  // The file name's extension in upper case.
  std::string extension() const;
  uint64_t size() const;
  double duration() const;

  // ===== Location of the file ==============================================================

  // The absolute path of the file, nil when it cannot be found: an absolute image path as
  // it is; a managed one below the library's masters folder; a referenced one below its
  // volume's mount path while the volume is online.
  Value masterFilePath() const;
  // The path of the file inside the library: the image path (below the masters folder
  // when relative), else the import group's masters folder and the file name.
  Value managedImagePath() const;
  // The import group's masters folder (or its relative path), the prefix when not empty,
  // and the file name, joined by "/"; nil without an import group.
  Value managedImagePathWithPathPrefix(const std::string& prefix) const;
  Value relativeManagedImagePathWithPathPrefix(const std::string& prefix) const;
  // The image path's folder less the prefix and one leading "/", as the prefix of
  // managedImagePathWithPathPrefix; nil for a nil prefix.
  Value managedPathByRemovingPathPrefix(const Value& prefix) const;
  // The folders strictly inside the import group's masters folder that hold the managed
  // file (compared by path components); none for a file elsewhere.
  std::set<std::string> allManagedMasterDirectoryPaths() const;
  // masterFilePath less the library folder.
  Value libraryRelativeFilePath() const;
  // The image path, below the volume's name for a master with a volume.
  Value userVisibleFilePath() const;
  // The two libraryRelativeFilePath texts compared literally: -1, 0 or 1.
  int compare(const WZMaster& other) const;

  // ===== Relations ==========================================================================

  Ref<WZVolume> fileVolume() const;
  Ref<WZImportGroup> importGroup() const;
  Value importGroupName() const;
  void cacheImportGroup(const WZImportGroup* group);
  // The project folder of the project uuid.
  Ref<WZFolder> project() const;
  // The alias blob, read on first use (nil when the row has none); fileAliasDataIsLoaded:
  // a referenced master whose blob was read (an empty one too).
  Value fileAliasData() const;
  bool fileAliasDataIsLoaded() const;
  // The file alias archived in the blob; nil without a blob, and for a blob that is no
  // keyed archive or whose root is no file alias.
  Ref<FileAlias> fileAlias() const;

  // ===== Availability =======================================================================

  // NO for a managed master; else whether its volume is offline (YES without a volume).
  bool isOffline() const;
  // Not offline and not missing.
  bool isLikelyAvailable() const;
  // Not offline and likely available.
  bool isReallyAvailable() const;
  // Whether masterFilePath answers a path.
  bool isAvailable() const { return !masterFilePath().isNil(); }
  // The master, nil when it is in the trash.
  Ref<WZMaster> masterNotInTrash() const;

  // ===== Versions ===========================================================================

  // The current versions (not originals, not in the trash), through the database's cache
  // of version ids by master id; marks the master recently used.
  JVMB_QUILLA::VxModelSet versions();
  // Every version of the master, originals and trashed ones too, not cached.
  std::optional<JVMB_QUILLA::VxModelSet> allVersions() const;
  // A current version, else any version; nil for none.
  Ref<WZVersion> anyVersion();
  Ref<WZVersion> oldestVersion();
  // The version with the smallest version number, among equals the lowest model id; nil for
  // none.
  static Ref<WZVersion> oldestVersionFromVersions(const JVMB_QUILLA::VxModelCollection& versions);
  // One more than the largest version number of the master's versions.
  Value versionCounter() const;
  Value thumbnailGroup();

  // The relation's cache of version ids (the master's model id as key).
  void clearVersionCache();
  void addVersion(const WZVersion* version);
  void removeVersion(const WZVersion* version);
  void cacheVersions(const JVMB_QUILLA::VxModelCollection& versions);

  // Uncaches the master when nobody but the cache and the flush pass holds it.
  bool flushModel() override;

  // ===== Class queries ======================================================================

  // The masters of the versions' "masterUuid" values in their database; nil for none.
  static std::optional<JVMB_QUILLA::VxModelSet> mastersForVersions(const JVMB_QUILLA::VxModelCollection& versions);
  // The same with a further condition. `where` is SQL text put into the statement: callers
  // pass constant text only and bind every value through `args`.
  static std::optional<JVMB_QUILLA::VxModelSet> mastersForVersionsWhereArgs(
      const JVMB_QUILLA::VxModelCollection& versions, const std::string& where, const Value& args);
  static platform::ValueSet masterUuidsForVersions(const JVMB_QUILLA::VxModelCollection& versions);
  // Also the RAW and non-RAW master uuids of the versions.
  static platform::ValueSet allMasterUuidsForVersions(const JVMB_QUILLA::VxModelCollection& versions);
  static std::optional<JVMB_QUILLA::VxModelSet> mastersForProject(const WZFolder* project);
  static std::optional<JVMB_QUILLA::VxModelSet> referencedMastersForProject(const WZFolder* project);
  static std::optional<JVMB_QUILLA::VxModelSet> mastersForLibrary();
  static std::optional<JVMB_QUILLA::VxModelSet> mastersOfFileTypeFromMasters(
      const Value& type, const JVMB_QUILLA::VxModelCollection& masters);
  static uint64_t countOfReferencedFilesForMasters(const JVMB_QUILLA::VxModelCollection& masters);
  // The master uuids of the versions rated unrated or better, less those in the trash.
  static Value unratedOrBetterMasterUuidsForDatabase(JVMB_QUILLA::VxDatabase* database);
  // The masters by their uuids, less the placeholder master; nil for none.
  static std::optional<JVMB_QUILLA::VxModelSet> allMastersForMasters(const JVMB_QUILLA::VxModelCollection& masters);
  // Loads the named relations ("versions", "alternateMaster") of the masters at once.
  static void prefetchRelationshipsForObjects(const Value& relationships,
                                              const JVMB_QUILLA::VxModelCollection& masters);
  // Whether the path lies in the default database's masters folder, on a component
  // boundary; NO without a default database.
  static bool isPathInTessaroLibrary(const std::string& path);
  static bool isPathInQuillaLibrary(const std::string&) { return false; }

 private:
  // The versions part of the prefetch.
  static void prefetchVersions(WZDatabase& library, const JVMB_QUILLA::VxModelCollection& masters);

  Value m_name;
  Value m_projectUuid;     // a project folder's uuid
  Value m_fileVolumeUuid;  // a volume's uuid
  Value m_importGroupUuid;
  Value m_fileName;
  Value m_type;
  Value m_subtype;
  mutable Value m_fileAliasData;  // the lazily read alias blob; g_null once read and found empty
  Value m_imagePath;
  Value m_fileSize;
  Value m_duration;
  int32_t m_faceDetectionState = 0;
};

}  // namespace QZN
