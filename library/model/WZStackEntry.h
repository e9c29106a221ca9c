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
#include <optional>
#include <string>

#include "library/model/WZModel.h"

namespace QZN {

class WZStackContent;

class WZStackEntry : public WZModel {
  QUILLAN_CLASS
 public:
  WZStackEntry();
  ~WZStackEntry() override;

  // A new entry without a row (a fresh model id in `database`, nil: the class's default)
  // holding the uuids and the order number; nil when the stack uuid is nil.
  [[nodiscard]] static Ref<WZStackEntry> createWithStackUuidVersionUuidOrderNumberInDatabase(
      const Value& stackUuid, const Value& versionUuid, uint64_t orderNumber, JVMB_QUILLA::VxDatabase* database);
  [[nodiscard]] static Ref<WZStackEntry> createWithStackUuidVersionUuidInDatabase(const Value& stackUuid,
                                                                                  const Value& versionUuid,
                                                                                  JVMB_QUILLA::VxDatabase* database) {
    return createWithStackUuidVersionUuidOrderNumberInDatabase(stackUuid, versionUuid, 0, database);
  }

  // The entries of the stack in the class's default database.
  static std::optional<JVMB_QUILLA::VxModelSet> stackEntriesWithStackUuid(const Value& stackUuid) {
    return stackEntriesWithStackUuidFromDatabase(stackUuid, nullptr);
  }
  // The entries of the stack in `database` (nil: the class's default).
  static std::optional<JVMB_QUILLA::VxModelSet> stackEntriesWithStackUuidFromDatabase(
      const Value& stackUuid, JVMB_QUILLA::VxDatabase* database);
  // The entries of any of the stacks (an array or set) in the default database; nil for
  // none given.
  static std::optional<JVMB_QUILLA::VxModelSet> stackEntriesWithStackUuidIn(const Value& stackUuids);

  // "TEMPORARY " when not persisted, the order number and version uuid, " (DELETED) "
  // when deleted.
  std::string description() const override;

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
