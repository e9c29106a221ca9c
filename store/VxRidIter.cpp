/*
 * Moves an iterator's place and runs the steps that the inline nextRid cannot answer from its
 * cached lane. The place itself is advanced by the list, which can find it again after a change.
 */
#include "store/VxRidIter.h"

#include <typeinfo>

#include "platform/Class.h"

namespace JVMB_QUILLA {

using platform::Ref;

QUILLAN_DEFINE_CLASS(
    VxRidIter, platform::Object, [] { return Ref<platform::Object>(new VxRidIter()); }, nullptr)

namespace {
// Only an exact VxRidList qualifies: a subclass may guard its blocks, so its steps must go through
// the list's own methods.
const VxRidList* plainListOf(const Ref<VxRidList>& l) {
  if (!l) return nullptr;
  const VxRidList& list = *l;
  return typeid(list) == typeid(VxRidList) ? l.get() : nullptr;
}
}  // namespace

VxRidIter::VxRidIter(Ref<VxRidList> ridList) : m_ridList(std::move(ridList)), m_plainList(plainListOf(m_ridList)) {}

VxRidIter::~VxRidIter() = default;

Ref<VxRidIter> VxRidIter::copy() const {
  Ref<VxRidIter> c = platform::makeRef<VxRidIter>(m_ridList);
  c->m_position = m_position;
  // The lane goes with its change count, so the copy can tell when it is stale.
  c->m_laneBase = m_laneBase;
  c->m_laneBits = m_laneBits;
  c->m_laneChangeCount = m_laneChangeCount;
  return c;
}

void VxRidIter::setRidList(Ref<VxRidList> ridList) {
  m_ridList = std::move(ridList);
  m_plainList = plainListOf(m_ridList);
  gotoBegin();
}

void VxRidIter::reset() { setRidList(nullptr); }

void VxRidIter::gotoBegin() {
  m_position = VxRidList::IterPosition{};
  m_laneBits = 0;
}

void VxRidIter::gotoRid(uint64_t rid) {
  if (!m_ridList) return;
  m_ridList->_iterGotoRid(m_position, rid);
  // The cached bits belong to the old place and would be returned first.
  m_laneBits = 0;
}

bool VxRidIter::nextRidStep(uint64_t* out) {
  if (!m_ridList || m_position.m_atEnd) return false;
  return m_ridList->_iterNextRid(m_position, out);
}

platform::Value VxRidIter::nextRidAsNumber() {
  uint64_t rid;
  return nextRid(&rid) ? platform::Value(rid) : platform::Value();
}

uint64_t VxRidIter::count() const { return m_ridList ? m_ridList->count() : 0; }

}  // namespace JVMB_QUILLA
