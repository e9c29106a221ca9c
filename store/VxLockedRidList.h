#pragma once
// VxLockedRidList: a VxRidList that several threads may share. It wraps an inner plain
// list; every operation takes the spin lock, runs on the inner list and releases the lock
// before answering. The fields it inherits stay those of an empty list and are never
// used: every operation of VxRidList is overridden here to reach the inner list.
//
//   auto cached = makeRef<VxLockedRidList>();
//   cached->setRid(rid);                 // from any thread
//   Ref<VxRidList> snapshot = cached->copy();   // a plain list
//
// A list given as an argument is not covered by this lock; when it is itself locked, a
// copy of it is taken under its own lock before this lock is taken, so no thread ever
// holds two list locks. Blocks handed out (_arrayAtIndex:, extractLastRidArray) are
// retained before the lock is released, and the inner list never writes a block it has
// handed out (copy on write).
//
// Thread safety: thread-safe. Each call is atomic on its own; a sequence of calls is not.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Locks.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

class VxLockedRidList : public VxRidList {
  QUILLAN_CLASS
 public:
  // init: an empty inner list.
  VxLockedRidList();
  ~VxLockedRidList() override;

  // initWithCoder: decodes the inner list as VxRidList does; nil when damaged.
  [[nodiscard]] static platform::Ref<VxLockedRidList> createWithCoder(platform::KeyedUnarchiver& coder);
  // initWithData: the inner list of a byte form; nil when VxRidList's answer is nil.
  [[nodiscard]] static platform::Ref<VxLockedRidList> createWithData(std::span<const uint8_t> data);

  // copyWithZone: a plain VxRidList copy of the inner list.
  platform::Ref<VxRidList> copy() const override;

  uint64_t count() const override;
  bool isEmpty() const override;
  void empty() override;

  bool setRid(uint64_t rid) override;
  bool clearRid(uint64_t rid) override;
  bool isSet(uint64_t rid) const override;
  uint64_t firstRid() const override;
  uint64_t lastRid() const override;

  void andRids(const VxRidList* other) override;
  void orRids(const VxRidList* other) override;
  void diffRids(const VxRidList* other) override;
  void andNumbers(const platform::Value& numbers) override;
  using VxRidList::andNumbers;
  void orNumbers(const platform::Value& numbers) override;
  void diffNumbers(const platform::Value& numbers) override;

  bool isSubsetOf(const VxRidList* other) const override;
  bool overlapsWith(const VxRidList* other) const override;
  bool isEqual(const platform::Object* other) const override;
  size_t hash() const override;

  void setRidsUsingList(const std::string& text) override;

  platform::ValueSet asSetOfNumbers() const override;
  platform::ValueArray asArrayOfNumbers() const override;
  platform::IndexSet asIndexSet() const override;
  std::string asCommaSeparatedString() const override;
  std::vector<platform::ValueArray> asArrayOfLimitedArraysOfNumbers(uint64_t limit) const override;
  std::string description() const override;

  bool isDirty() const override;
  void setIsDirty(bool dirty) override;

  uint64_t _arrayCount() const override;
  platform::Ref<VxRidArray> _arrayAtIndex(uint64_t index) const override;
  uint64_t _findOffset(uint64_t rid) const override;
  uint64_t _findOffsetFromLowToHigh(uint64_t rid, uint64_t low, uint64_t high) const override;
  void _addArray(platform::Ref<VxRidArray> array) override;
  platform::Ref<VxRidArray> extractLastRidArray() override;

  platform::Bytes encodeAsData() const override;
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

  // The walk of "#?" runs over a copy taken under the lock, so the lock is not held while
  // the visitor runs.
  uint64_t idSequenceCount() const override;
  void forEachIdInSequence(const std::function<bool(uint64_t id)>& visit) const override;

  // A plain copy of the inner list, taken under the lock.
  platform::Ref<VxRidList> _argumentSnapshot() const override;

 protected:
  bool _iterNextRid(IterPosition& pos, uint64_t* out) const override;
  void _iterGotoRid(IterPosition& pos, uint64_t rid) const override;

 private:
  // Over `inner`, a list nobody else holds.
  explicit VxLockedRidList(platform::Ref<VxRidList> inner);
  // Runs f(inner list) under the lock.
  template <class F>
  auto locked(F&& f) const;

  mutable platform::SpinLock _spinlock;
  platform::Ref<VxRidList> _ridList GUARDED_BY(_spinlock);
};

}  // namespace JVMB_QUILLA
