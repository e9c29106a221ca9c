#pragma once
// WZNoteEntity: the note table "WZNote", one WZNote per row. The library database does not
// register it; it is defined, loads rows and writes new ones for whoever does.
//
// Threading: as every entity.
//
//   auto notes = entity->modelsWhere("attachedToUuid=?", versionUuid);

#include <string>

#include "library/entities/WZTableEntity.h"

namespace QZN {

inline constexpr const char* WZNoteTableName = "WZNote";
inline constexpr const char* WZNoteChangeTableName = "WZNoteChange";  // no reader
inline constexpr const char* WZNoteAttachedToClassType = "attachedToClassType";
inline constexpr const char* WZNoteAttachedToUuid = "attachedToUuid";
inline constexpr const char* WZNotePropertyKey = "propertyKey";
inline constexpr const char* WZNoteNote = "note";
inline constexpr const char* WZNoteData = "data";

class WZNoteEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZNoteEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
               JVMB_QUILLA::VxDatabase* database);
  ~WZNoteEntity() override;

  // Writes one new note row: nothing for nil or on a read-only connection; else the note is
  // cached, its row inserted (a note without creation date gets the current date, cached
  // into the note too) and the note marked persisted. The insert is queued, so the mark
  // does not wait for its outcome.
  void persistModel(JVMB_QUILLA::VxModel* model) override;
};

}  // namespace QZN
