#pragma once
// WZStackState: one row of the stack-state table: the state of a stack in one album (the
// version picked for the album, whether the stack is shown expanded).
//
// Fields follow the records' rule (WZModel.h); "isExpanded" is bit 12 of VxModel's flag
// word.
//
//   Value pick = state->albumPick();   // a version uuid

#include <cstdint>

#include "library/model/WZModel.h"

namespace QZN {

class WZStackState : public WZModel {
  QUILLAN_CLASS
 public:
  static constexpr uint32_t kIsExpandedFlag = 1u << 12;

  WZStackState();
  ~WZStackState() override;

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
