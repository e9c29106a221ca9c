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
  bool nextRid(uint64_t* out) {
    if (m_plainList) {
      if (m_laneBits && m_laneChangeCount == m_plainList->m_changeCount) {
        *out = m_laneBase + static_cast<uint64_t>(__builtin_ctzll(m_laneBits));
        m_laneBits &= m_laneBits - 1;
        m_position.m_lastRid = *out;
        return true;
      }
      if (!m_position.m_atBegin && !m_position.m_atEnd &&
          m_plainList->iterStepInBlock(m_position, out, &m_laneBase, &m_laneBits)) {
        m_laneChangeCount = m_plainList->m_changeCount;
        return true;
      }
    }
    m_laneBits = 0;
    return nextRidStep(out);
  }
  // nextRid: as an unsigned number; nil at the end.
  platform::Value nextRidAsNumber();
  // The end was reported.
  bool atEnd() const { return m_position.m_atEnd; }
  // The list's count; 0 without a list.
  uint64_t count() const;

 private:
  // The full step of nextRid:.
  bool nextRidStep(uint64_t* out);

  platform::Ref<VxRidList> m_ridList;
  // m_ridList when it is a plain VxRidList, whose blocks the common step reads directly.
  const VxRidList* m_plainList = nullptr;
  // m_arrayIndex, m_lastRid, m_atBegin, m_atEnd: moved by the list at each step.
  VxRidList::IterPosition m_position;
  // The ids above the last one in its 64-id lane, as they were when the list's change
  // count was m_laneChangeCount (plain lists only; 0 bits: nothing cached).
  uint64_t m_laneBase = 0;
  uint64_t m_laneBits = 0;
  uint64_t m_laneChangeCount = 0;
};

}  // namespace JVMB_QUILLA
