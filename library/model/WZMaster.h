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
#include <string>

#include "library/model/WZFolder.h"
#include "library/model/WZModel.h"

namespace QZN {

class FileAlias;

// The texts of the "type" column; the uuid of the placeholder master.
inline constexpr const char* WZImageFileType = "IMGT";
inline constexpr const char* WZVideoFileType = "VIDT";
inline constexpr const char* WZAudioFileType = "AUDT";
inline constexpr const char* WZOtherFileType = "OTHT";
inline constexpr const char* WZBlankMasterUuid = "blankMaster";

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

  // ===== Relations, location and availability =============================================

  // The project folder of the project uuid.
  Ref<WZFolder> project() const { return nullptr; }  // TODO(masters): the master's relations
  // The absolute path of the file (a text): nil for an empty image path; an absolute image
  // path unchanged; a managed master's below the library's masters folder; a referenced
  // master's on its volume while that volume is online, else nil.
  Value masterFilePath() const;
  // The alias decoded from the stored "fileAliasData" archive (read once); nil without a
  // blob or when the archive holds no alias.
  Ref<FileAlias> fileAlias();
  // The name of the master's import group.
  Value importGroupName() const { return Value(); }  // TODO(masters): the master's relations
  // NO for a managed master; else whether its volume is offline.
  bool isOffline() const { return false; }  // TODO(masters): availability
  // Not offline and not missing.
  bool isLikelyAvailable() const { return false; }  // TODO(masters): availability
  // Not offline and likely available.
  bool isReallyAvailable() const { return false; }  // TODO(masters): availability

 private:
  Value m_name;
  Value m_projectUuid;     // a project folder's uuid
  Value m_fileVolumeUuid;  // a volume's uuid
  Value m_importGroupUuid;
  Value m_fileName;
  Value m_type;
  Value m_subtype;
  Value m_fileAliasData;  // the lazily read alias blob; g_null once read and found empty
  Value m_imagePath;
  Value m_fileSize;
  Value m_duration;
  int32_t m_faceDetectionState = 0;
};

}  // namespace QZN
