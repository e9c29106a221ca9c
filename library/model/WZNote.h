#pragma once
// WZNote: one row of the note table: a text, with an optional data blob, attached by uuid
// to a master, a version, an album or a folder, under a property key. The library database
// does not register the note table, so on the library's road no note is ever loaded.
//
// Fields follow the records' rule (WZModel.h).
//
//   const platform::Class* owner = note->attachedToClass();   // WZVersion for type 2

#include <cstdint>
#include <optional>

#include "library/model/WZModel.h"

namespace QZN {

class WZNote : public WZModel {
  QUILLAN_CLASS
 public:
  // The class types of "attachedToClassType".
  static constexpr int32_t kAttachedToMaster = 1;
  static constexpr int32_t kAttachedToVersion = 2;
  static constexpr int32_t kAttachedToAlbum = 3;
  static constexpr int32_t kAttachedToFolder = 4;

  WZNote();
  ~WZNote() override;

  // ===== Column setters (the row loader's) ================================================

  void cacheAttachedToClassType(int32_t type) { wzLockedStore(_spinlock, m_attachedToClassType, type); }
  void cacheAttachedToUuid(Value v) { wzLockedStore(_spinlock, m_attachedToUuid, std::move(v)); }
  // One shared text object per distinct key (the row loader's shared texts).
  void cachePropertyKey(Value v) { wzLockedStore(_spinlock, m_propertyKey, std::move(v)); }
  void cacheNote(Value v) { wzLockedStore(_spinlock, m_note, std::move(v)); }
  void cacheData(Value v) { wzLockedStore(_spinlock, m_data, std::move(v)); }
  // Seconds since 2001-01-01 GMT; 0 means none.
  void cacheCreateDateAsInterval(double s) { wzLockedStore(_spinlock, m_createDate, s); }
  // The date's seconds since 2001 (0 for nil).
  void cacheCreateDate(std::optional<platform::Date> date);

  // ===== Readers ==========================================================================

  int32_t attachedToClassType() const { return wzLockedCopy(_spinlock, m_attachedToClassType); }
  Value attachedToUuid() const { return wzLockedCopy(_spinlock, m_attachedToUuid); }
  Value propertyKey() const { return wzLockedCopy(_spinlock, m_propertyKey); }
  Value note() const { return wzLockedCopy(_spinlock, m_note); }
  Value data() const { return wzLockedCopy(_spinlock, m_data); }
  double createDateAsInterval() const { return wzLockedCopy(_spinlock, m_createDate); }
  // Nil when the stored seconds are 0.
  std::optional<platform::Date> createDate() const override;

  // The record class of the class type: WZMaster, WZVersion, WZAlbum, WZFolder; nil for
  // any other type.
  const platform::Class* attachedToClass() const;
  // A new dictionary of the values that are not nil, under "uuid", "attachedToUuid",
  // "propertyKey", "note", "data" and "createDate".
  Value infoDictionary() const override;

 private:
  int32_t m_attachedToClassType = 0;
  Value m_attachedToUuid;  // the uuid of the record the note belongs to
  Value m_propertyKey;
  Value m_note;
  double m_createDate = 0;
  Value m_data;
};

}  // namespace QZN
