#include "store/VxRidIter.h"

#include "platform/Class.h"

namespace JVMB_QUILLA {

using platform::Ref;

QUILLAN_DEFINE_CLASS(VxRidIter, platform::Object,
                     [] { return Ref<platform::Object>(new VxRidIter()); }, nullptr)

VxRidIter::VxRidIter(Ref<VxRidList> ridList) : m_ridList(std::move(ridList)) {}

VxRidIter::~VxRidIter() = default;

Ref<VxRidIter> VxRidIter::copy() const {
  Ref<VxRidIter> c = platform::makeRef<VxRidIter>(m_ridList);
  c->setPosition(position());
  return c;
}

void VxRidIter::setPosition(const Position& p) {
  m_arrayIndex = p.m_arrayIndex;
  m_lastRid = p.m_lastRid;
  m_atBegin = p.m_atBegin;
  m_atEnd = p.m_atEnd;
}

void VxRidIter::setRidList(Ref<VxRidList> ridList) {
  m_ridList = std::move(ridList);
  gotoBegin();
}

void VxRidIter::reset() { setRidList(nullptr); }

void VxRidIter::gotoBegin() { setPosition(Position{}); }

void VxRidIter::gotoRid(uint64_t rid) {
  if (!m_ridList) return;
  Position p = position();
  m_ridList->_iterGotoRid(p, rid);
  setPosition(p);
}

bool VxRidIter::nextRid(uint64_t* out) {
  if (!m_ridList || m_atEnd) return false;
  Position p = position();
  bool found = m_ridList->_iterNextRid(p, out);
  setPosition(p);
  return found;
}

platform::Value VxRidIter::nextRidAsNumber() {
  uint64_t rid;
  return nextRid(&rid) ? platform::Value(rid) : platform::Value();
}

uint64_t VxRidIter::count() const { return m_ridList ? m_ridList->count() : 0; }

}  // namespace JVMB_QUILLA
