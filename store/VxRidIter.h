#pragma once
// VxRidIter: an ascending walk over the ids of a VxRidList that finds its place again
// when the list changes under it: the next id is always the smallest id above the last
// one returned, whatever was added or removed meanwhile (ids added below it are not
// returned). Once it has reported the end it stays there until gotoBegin, gotoRid: or
// setRidList:.
//
//   VxRidIter it(list);
//   uint64_t rid;
//   while (it.nextRid(&rid)) { if (stale(rid)) list->clearRid(rid); }
//
// Thread safety: an iterator is used by one thread. Over a VxLockedRidList each step
// takes the list's lock once, so other threads may change the list between steps.

#include <cstdint>

#include "platform/Object.h"
#include "platform/Value.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

class VxRidIter : public platform::Object {
  QUILLAN_CLASS
 public:
  // initWithRidList: (init with nil): retains the list, positioned before its first id.
  explicit VxRidIter(platform::Ref<VxRidList> ridList = nullptr);
  ~VxRidIter() override;

  // copyWithZone: a new iterator on the same list object at the same position.
  platform::Ref<VxRidIter> copy() const;

  // Retains the new list, releases the old, then gotoBegin.
  void setRidList(platform::Ref<VxRidList> ridList);
  // setRidList: nil.
  void reset();
  // Before the first id.
  void gotoBegin();
  // Nothing without a list; 0 is gotoBegin; otherwise the next nextRid: answers the
  // smallest id >= rid.
  void gotoRid(uint64_t rid);

  // The next id in ascending order; NO at the end or without a list.
  bool nextRid(uint64_t* out);
  // nextRid: as an unsigned number; nil at the end.
  platform::Value nextRidAsNumber();
  // The end was reported.
  bool atEnd() const { return m_atEnd; }
  // The list's count; 0 without a list.
  uint64_t count() const;

 private:
  using Position = VxRidList::IterPosition;
  Position position() const { return Position{m_arrayIndex, m_lastRid, m_atBegin, m_atEnd}; }
  void setPosition(const Position& p);

  platform::Ref<VxRidList> m_ridList;
  uint64_t m_arrayIndex = 0;
  uint64_t m_lastRid = 0;
  bool m_atBegin = true;
  bool m_atEnd = false;
};

}  // namespace JVMB_QUILLA
