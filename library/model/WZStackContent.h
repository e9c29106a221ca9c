#pragma once
// WZStackContent: the members of one version stack in their order (the rows of the stack
// content table with the stack's uuid, by ascending order number); the first member is the
// stack's pick. It answers positions, the pick and the ordering of versions by stack
// position. No content is shared: every request makes and loads a new one.
//
// The members are read from the content's own database (the entry records' default
// database when it has none), so a stack of a library opened beside the default one has
// its members.
//
// Threading: the entry list and map are locked collections; the list is replaced, the
// pick read and the database set under the content's lock. The database is not retained.
//
//   Ref<WZStackContent> stack = WZStackContent::stackContentForStackUuidForDatabase(uuid, db);
//   Value pick = stack->firstVersionUuid();
//   stack->releasePin();

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/model/WZStackEntry.h"
#include "platform/Locks.h"
#include "platform/Object.h"
#include "platform/ThreadAnnotations.h"
#include "platform/Value.h"
#include "sql/VxLockedArray.h"
#include "sql/VxLockedCollection.h"
#include "sql/VxLockedDictionary.h"

namespace QZN {

class WZDatabase;
class WZVersion;

// The step between members' order numbers; nothing here reads it.
inline constexpr uint64_t kDefaultStackSpread = 256;

class WZStackContent : public platform::Object {
  QUILLAN_CLASS
 public:
  using Entry = platform::Ref<WZStackEntry>;
  using EntryArray = JVMB_QUILLA::VxLockedArray<Entry>;
  using EntryMap = JVMB_QUILLA::VxLockedDictionary<platform::Value, Entry>;
  using Versions = std::vector<platform::Ref<WZVersion>>;

  // ===== Class operations ==================================================================

  // A new content of the stack, loaded and pinned once; nil for a nil uuid. A nil database
  // is the library database class's default.
  static platform::Ref<WZStackContent> stackContentForStackUuidForDatabase(const platform::Value& stackUuid,
                                                                           WZDatabase* database);
  static platform::Ref<WZStackContent> stackContentForStackUuid(const platform::Value& stackUuid) {
    return stackContentForStackUuidForDatabase(stackUuid, nullptr);
  }
  // Drops one pin of `content` (nil is ignored).
  static void releasePinOn(WZStackContent* content);
  // Nil: stacks are not repaired here.
  static platform::Value recoverStackForVersions(const Versions&) { return platform::Value(); }
  // The cache hooks: no content is kept.
  static void addToStackContentCache(WZStackContent*) {}
  static void dropFromStackContentCache(WZStackContent*) {}
  static platform::Ref<WZStackContent> findInStackContentCacheForDatabase(const platform::Value&, WZDatabase*) {
    return nullptr;
  }

  // ===== Instance ==========================================================================

  // The content of `stackUuid` in `database` (nil: the library database class's default),
  // not loaded yet.
  WZStackContent(platform::Value stackUuid, WZDatabase* database);
  explicit WZStackContent(platform::Value stackUuid) : WZStackContent(std::move(stackUuid), nullptr) {}
  // Clears the back reference of every listed entry.
  ~WZStackContent() override;

  // Loads the members unless loaded already (then YES): YES when the stack has members.
  bool loadStackContent();

  WZDatabase* database() const;
  void setDatabase(WZDatabase* database);
  const platform::Value& stackUuid() const { return m_stackUuid; }
  // YES when the list has members.
  bool hasStack() const;
  uint64_t pinCount() const { return m_pinCount.load(); }
  void incrementPinCount() { m_pinCount.fetch_add(1); }
  // The new count; a count at 0 stays 0.
  uint64_t decrementPinCount();
  void releasePin() { releasePinOn(this); }

  // The first member's version uuid (the pick), or nil.
  platform::Value firstVersionUuid() const;
  // The members' version uuids in order (nil ones skipped), or nil for no members.
  platform::Value versionUuids() const;
  // The member's order number as a number, or nil (nil uuid, not loaded, no member).
  platform::Value orderNumberForVersionUuid(const platform::Value& versionUuid) const;
  // The member's position, or kVxNotFound.
  size_t indexOfVersionUuid(const platform::Value& versionUuid) const;
  // A position by binary search on order numbers, or kVxNotFound.
  size_t indexOfEntry(const WZStackEntry* entry) const;
  // Nil for an empty collection, else the members' positions.
  std::optional<JVMB_QUILLA::VxIndexSet> findIndexesForUuids(const platform::Value& versionUuids) const;
  // The members among `versions`, in stack order (of equal uuids the last).
  Versions sortVersionsByStackPosition(const Versions& versions) const;

  // Takes the entry at `index` out of the list and the map; nil when the index lies outside
  // the list.
  Entry removeEntryAtIndex(size_t index);
  void addEntryToIndex(const Entry& entry);
  void removeEntryFromIndex(const Entry& entry);
  void appendEntry(const Entry&) {}                 // does nothing
  void insertEntryAtIndex(const Entry&, size_t) {}  // does nothing
  void removeEntry(const Entry&) {}                 // does nothing

  std::string description() const override;

  platform::Ref<EntryArray> entryArrayForTesting() const { return entryArray(); }

 private:
  platform::Ref<EntryArray> entryArray() const;
  platform::Ref<EntryMap> entryMap() const;

  const platform::Value m_stackUuid;
  std::atomic<uint64_t> m_pinCount{0};
  mutable platform::SpinLock m_spinlock;
  WZDatabase* m_database GUARDED_BY(m_spinlock);  // not retained
  platform::Ref<EntryArray> m_stackEntryArray GUARDED_BY(m_spinlock);
  platform::Ref<EntryMap> m_stackEntryIndex GUARDED_BY(m_spinlock);
};

}  // namespace QZN
