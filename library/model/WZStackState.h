#pragma once
// WZStackState: one row of the stack-state table: the state of a stack in one album (the
// version picked for the album, whether the stack is shown expanded).
//
// Fields follow the records' rule (WZModel.h); "isExpanded" is bit 12 of VxModel's flag
// word.
//
//   Value pick = state->albumPick();   // a version uuid

#include <cstdint>
#include <optional>

#include "library/model/WZModel.h"

namespace QZN {

class WZAlbum;

class WZStackState : public WZModel {
  QUILLAN_CLASS
 public:
  static constexpr uint32_t kIsExpandedFlag = 1u << 12;

  WZStackState();
  ~WZStackState() override;

  // A record with a fresh uuid in `database`, marked expanded (nil when the database has
  // no stack-state table).
  [[nodiscard]] static Ref<WZStackState> createAsTemporaryInDatabase(JVMB_QUILLA::VxDatabase* database);

  // A state of the pair; nil when either uuid is nil. A nil database is the library
  // database class's default.
  static Ref<WZStackState> stackStateForAlbumUuidStackUuidForDatabase(const Value& albumUuid, const Value& stackUuid,
                                                                      JVMB_QUILLA::VxDatabase* database);
  static Ref<WZStackState> stackStateForAlbumStackUuid(const WZAlbum* album, const Value& stackUuid);
  // The existing state of the pair, as above: no state is made.
  static Ref<WZStackState> addStackStateForAlbumUuidStackUuidForDatabase(const Value& albumUuid, const Value& stackUuid,
                                                                         JVMB_QUILLA::VxDatabase* database) {
    return stackStateForAlbumUuidStackUuidForDatabase(albumUuid, stackUuid, database);
  }
  static Ref<WZStackState> addStackStateForAlbumStackUuid(const WZAlbum* album, const Value& stackUuid) {
    return stackStateForAlbumStackUuid(album, stackUuid);
  }
  // The states of the stack; nil for a nil uuid.
  static std::optional<JVMB_QUILLA::VxModelSet> stackStatesForStackUuidFromDatabase(const Value& stackUuid,
                                                                                    JVMB_QUILLA::VxDatabase* database);
  // The states of the album in its database; nil for nil.
  static std::optional<JVMB_QUILLA::VxModelSet> stackStatesForAlbum(const WZAlbum* album);
  // The album's states of the stacks (an array or set); nil for none given or no album.
  static std::optional<JVMB_QUILLA::VxModelSet> stackStatesForStackUuidsInAlbum(const Value& stackUuids,
                                                                                const WZAlbum* album);
  // The table's info dictionaries of the album's states: the table defines none, so nil.
  static Value stackStateInfoDictionariesForAlbum(const WZAlbum* album);
  void _updateAlbum() {}  // does nothing

  // Column setters (the row loader's).
  void cacheStackUuid(Value v) { wzLockedStore(_spinlock, m_stackUuid, std::move(v)); }
  void cacheAlbumUuid(Value v) { wzLockedStore(_spinlock, m_albumUuid, std::move(v)); }
  void cacheAlbumPick(Value v) { wzLockedStore(_spinlock, m_albumPick, std::move(v)); }
  void cacheIsExpanded(bool yes) { setModelFlagToForFlag(yes, kIsExpandedFlag); }

  // Readers.
  Value stackUuid() const { return wzLockedCopy(_spinlock, m_stackUuid); }
  Value albumUuid() const { return wzLockedCopy(_spinlock, m_albumUuid); }
  Value albumPick() const { return wzLockedCopy(_spinlock, m_albumPick); }
  bool isExpanded() const { return modelFlagForFlag(kIsExpandedFlag); }

 private:
  Value m_albumUuid;
  Value m_stackUuid;
  Value m_albumPick;
};

}  // namespace QZN
