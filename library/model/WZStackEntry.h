#pragma once
// WZStackEntry: one row of the stack-content table: one member of a version stack, in its
// order. The stack content that holds the entry sets a back reference on it.
//
// Fields follow the records' rule (WZModel.h). The back reference is not retained: its
// owner clears it before it goes.
//
//   entry->setStackContent(content);   // not retained

#include <atomic>
#include <cstdint>

#include "library/model/WZModel.h"

namespace QZN {

class WZStackContent;

class WZStackEntry : public WZModel {
  QUILLAN_CLASS
 public:
  WZStackEntry();
  ~WZStackEntry() override;

  // Column setters (the row loader's).
  void cacheStackUuid(Value v) { wzLockedStore(_spinlock, m_stackUuid, std::move(v)); }
  void cacheVersionUuid(Value v) { wzLockedStore(_spinlock, m_versionUuid, std::move(v)); }
  void cacheOrderNumber(uint64_t n) { wzLockedStore(_spinlock, m_orderNumber, n); }

  // Readers.
  Value stackUuid() const { return wzLockedCopy(_spinlock, m_stackUuid); }
  Value versionUuid() const { return wzLockedCopy(_spinlock, m_versionUuid); }
  uint64_t orderNumber() const { return wzLockedCopy(_spinlock, m_orderNumber); }

  // The content the entry belongs to (nil: none), kept without a reference.
  void setStackContent(WZStackContent* content) { m_stackContent.store(content); }
  WZStackContent* stackContent() const { return m_stackContent.load(); }

 private:
  std::atomic<WZStackContent*> m_stackContent{nullptr};
  Value m_stackUuid;
  Value m_versionUuid;
  uint64_t m_orderNumber = 0;
};

}  // namespace QZN
