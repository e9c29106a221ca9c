#pragma once
// VxRidList: a set of unsigned 64-bit row ids (model ids), held as blocks of 1024 ids
// (VxRidArray) in one array sorted by start, no two with the same start. The set
// operations work in place on the receiver, block by block and word by word.
//
//   Ref<VxRidList> a = makeRef<VxRidList>();
//   a->setRid(10); a->setRid(9000);
//   a->andRids(b.get());              // a = a ∩ b
//   platform::Bytes blob = a->encodeAsData();
//   Ref<VxRidList> back = VxRidList::createWithData(blob);   // nil when damaged
//
// Blocks are shared, never copied, by copy(), by _addArray: and by orRids:; a shared
// block is copied before the list changes it (copy on write), so changing one list never
// changes another, and a block handed out by _arrayAtIndex: keeps its contents.
//
// The count is exact or kVxUnknownRidCount, recounted by count(). The dirty mark tells
// whether the list changed since it was marked clean (the row-id indexes save only
// dirty lists).
//
// Thread safety: not thread-safe; a list is used by one thread at a time, or shared
// through VxLockedRidList. A VxLockedRidList given as the argument of an operation is read
// through a copy taken under its own lock.
//
// The list is a VxIdSequence, so a "#?" placeholder binds it as its ids in ascending order.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/IndexSet.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "sql/VxIdSequence.h"
#include "store/VxRidArray.h"

namespace JVMB_QUILLA {

// The version written first in the byte form.
inline constexpr uint64_t kRidListEncodingVersion = 1;

class VxRidList : public platform::Object, public VxIdSequence {
  QUILLAN_CLASS
 public:
  // init: empty, count 0, clean.
  VxRidList();
  ~VxRidList() override;

  // --- Making lists --------------------------------------------------------------------
  // listFromNumbers: a list object answers a copy of it; an array, set or dictionary
  // (its keys) gives the unsigned value of each member; nil (or any other kind) an empty
  // list.
  static platform::Ref<VxRidList> listFromNumbers(const platform::Value& numbers);
  // A copy of `list`; an empty list for nil.
  static platform::Ref<VxRidList> listFromNumbers(const VxRidList* list);
  // Every index of the set.
  static platform::Ref<VxRidList> listFromNumbers(const platform::IndexSet& indexes);
  // copyWithZone: same count and ids, clean (blocks shared until written).
  virtual platform::Ref<VxRidList> copy() const;

  // --- Counts --------------------------------------------------------------------------
  // The count; when unknown, the sum of the block counts, stored.
  virtual uint64_t count() const;
  // YES when the list has no blocks.
  virtual bool isEmpty() const;
  // Removes every block, count 0. The dirty mark becomes YES when blocks were removed
  // and otherwise stays as it was.
  virtual void empty();

  // --- Single ids ----------------------------------------------------------------------
  // Adds `rid`. YES when it was not present (the list is then dirty).
  virtual bool setRid(uint64_t rid);
  // Removes `rid`. YES when it was present (the list is then dirty); an emptied block goes.
  virtual bool clearRid(uint64_t rid);
  virtual bool isSet(uint64_t rid) const;
  // Smallest / largest id; 0 for an empty list.
  virtual uint64_t firstRid() const;
  virtual uint64_t lastRid() const;

  // --- Set operations, in place ----------------------------------------------------------
  // Intersection; nil or an empty list empties the receiver.
  virtual void andRids(const VxRidList* other);
  // Union; nil does nothing.
  virtual void orRids(const VxRidList* other);
  // Difference; nil does nothing.
  virtual void diffRids(const VxRidList* other);
  // andRids: with a list object, else with listFromNumbers: of the collection.
  virtual void andNumbers(const platform::Value& numbers);
  void andNumbers(const platform::IndexSet& indexes);
  // orRids: with a list object; else setRid: with each member's unsigned value.
  virtual void orNumbers(const platform::Value& numbers);
  // diffRids: with a list object; else nothing for an empty receiver, otherwise
  // clearRid: with each member's unsigned value.
  virtual void diffNumbers(const platform::Value& numbers);

  // --- Comparisons -----------------------------------------------------------------------
  // YES when every id here is in `other`; NO for nil; YES for the same object.
  virtual bool isSubsetOf(const VxRidList* other) const;
  // YES when the two lists have an id in common; NO for nil or an empty list.
  virtual bool overlapsWith(const VxRidList* other) const;
  // YES when `other` is a list (a locked list counts) with the same ids.
  bool isEqual(const platform::Object* other) const override;
  size_t hash() const override;

  // --- Filling from other forms ---------------------------------------------------------
  // setRid: for every index, ascending.
  void setRidsUsingIndexSet(const platform::IndexSet& indexes);
  // Splits at ","; each piece's integer value that is 0 or more is set (so a piece that is
  // not a number sets id 0).
  virtual void setRidsUsingList(const std::string& text);

  // --- Conversions (ids ascending; numbers are unsigned) ------------------------------
  virtual platform::ValueSet asSetOfNumbers() const;
  virtual platform::ValueArray asArrayOfNumbers() const;
  virtual platform::IndexSet asIndexSet() const;
  // "3,9,1030": decimal ids joined by "," without blanks; "" for an empty list.
  virtual std::string asCommaSeparatedString() const;
  // Ascending ids in arrays of at most max(limit, 1024) numbers, whole blocks per array; a
  // new array is started after a block when the next block might not fit, so the answer
  // may end with an empty array; an empty list answers one empty array.
  virtual std::vector<platform::ValueArray> asArrayOfLimitedArraysOfNumbers(uint64_t limit) const;
  // Every block's description, then asCommaSeparatedString.
  std::string description() const override;

  // --- Dirty mark ------------------------------------------------------------------------
  virtual bool isDirty() const;
  virtual void setIsDirty(bool dirty);

  // --- Block operations (the iterators' interface) ----------------------------------------
  virtual uint64_t _arrayCount() const;
  // The block itself (shared, not a copy); nil when index >= _arrayCount(). Change the
  // list only through the list: a block answered here keeps its contents.
  virtual platform::Ref<VxRidArray> _arrayAtIndex(uint64_t index) const;
  // Index of the block that holds `rid`, or the index at which a block for it belongs
  // (_arrayCount() when after every block). Tries the block of the last hit first.
  virtual uint64_t _findOffset(uint64_t rid) const;
  // The same search within [low, high); an exact hit becomes the next first try.
  virtual uint64_t _findOffsetFromLowToHigh(uint64_t rid, uint64_t low, uint64_t high) const;
  // Adds the whole block, shared: appended or inserted in start order; nothing when a
  // block already holds its start (or for nil). A block whose start is no multiple of 1024
  // is not shared: its ids are set one by one.
  virtual void _addArray(platform::Ref<VxRidArray> array);
  // Removes and answers the last block; nil for an empty list.
  virtual platform::Ref<VxRidArray> extractLastRidArray();

  // --- Stored forms ----------------------------------------------------------------------
  // The byte form: varints of the version 1, the count field, the block count and each
  // block's record. An empty list is 01 00 00 (and its count field becomes 0).
  virtual platform::Bytes encodeAsData() const;
  // initWithData: the list of a byte form. nil for a version other than 1 and for a
  // damaged blob: data ending inside a varint or a record, bytes after the last block,
  // a varint over 64 bits, a block start that is not a multiple of 1024 or not above the
  // previous one, a block count field above 1024 other than the unknown count, a word
  // above 32 bits. A stored count that disagrees with the blocks is replaced by theirs.
  // The list is clean.
  [[nodiscard]] static platform::Ref<VxRidList> createWithData(std::span<const uint8_t> data);
  // nil data: an empty list; data: as above; any other kind: nil.
  [[nodiscard]] static platform::Ref<VxRidList> createWithData(const platform::Value& data);
  // The keyed-archive form: "data", the byte form.
  virtual void encodeWithCoder(platform::KeyedArchiver& coder) const;
  // initWithCoder: "data" when present, else the older "count" and "array" of archived
  // blocks; nil when damaged.
  [[nodiscard]] static platform::Ref<VxRidList> createWithCoder(platform::KeyedUnarchiver& coder);

  // How a list is read as another list's argument: a locked list answers a copy of its
  // contents taken under its lock; a plain list nil (it is read directly).
  virtual platform::Ref<VxRidList> _argumentSnapshot() const { return nullptr; }

  // --- VxIdSequence ------------------------------------------------------------------------
  uint64_t idSequenceCount() const override;
  void forEachIdInSequence(const std::function<bool(uint64_t id)>& visit) const override;

  // The same walk for the store's own loops: `visit` (a callable taking the id and
  // answering bool, NO to stop) is called directly for each id, in ascending order. A
  // locked list walks a copy of its contents taken under its lock.
  template <class Visit>
  void forEachId(Visit&& visit) const {
    if (platform::Ref<VxRidList> snapshot = _argumentSnapshot()) {
      snapshot->forEachId(visit);
      return;
    }
    for (const auto& b : m_ridArrays) {
      if (!b->forEachRid(visit)) return;
    }
  }

 protected:
  // The position of a VxRidIter, kept by the iterator and moved by the list.
  struct IterPosition {
    uint64_t m_arrayIndex = 0;  // block of the last id returned
    uint64_t m_lastRid = 0;     // last id returned (0 before the first)
    bool m_atBegin = true;      // nothing returned yet
    bool m_atEnd = false;       // the end was reported
  };
  friend class VxRidIter;
  friend class VxLockedRidList;

  // One step of the iterator: the next id after the position, or NO at the end.
  virtual bool _iterNextRid(IterPosition& pos, uint64_t* out) const;
  // Places the position so that the next step answers the smallest id >= rid.
  virtual void _iterGotoRid(IterPosition& pos, uint64_t rid) const;

 private:
  using Blocks = std::vector<platform::Ref<VxRidArray>>;

  // The block at i, made private to this list first when shared (copy on write).
  VxRidArray* mutableBlock(size_t i);
  // A new block for the aligned range of `rid` holding it.
  static platform::Ref<VxRidArray> blockForRid(uint64_t rid);
  void addToCount(uint64_t n) {
    if (m_ridCount != kVxUnknownRidCount) m_ridCount += n;
  }
  void subtractFromCount(uint64_t n);
  // The iterator's common step on a plain list: the next id in the block that holds the
  // last one, and the ids of its 64-id lane above it (base and bits) for the next steps.
  // NO when that is not the case (the full step then decides).
  bool iterStepInBlock(IterPosition& pos, uint64_t* out, uint64_t* laneBase, uint64_t* laneBits) const {
    if (pos.m_arrayIndex >= m_ridArrays.size()) return false;
    const VxRidArray& b = *m_ridArrays[pos.m_arrayIndex];
    if (!b.inRange(pos.m_lastRid) || !b.nextRidAfterRid(out, pos.m_lastRid)) return false;
    pos.m_lastRid = *out;
    uint64_t off = *out - b.m_startOffset;
    *laneBase = *out - (off & 63);
    *laneBits = (off & 63) == 63 ? 0 : b.m_array[off >> 6] & (~uint64_t{1} << (off & 63));
    return true;
  }
  // Reading a stored list: appends a block read from storage after checking that it
  // starts on a multiple of 1024 above the last block (NO otherwise). A count that
  // disagrees with the bits is recounted; an empty block is dropped. `total` gathers the
  // ids.
  bool appendStoredBlock(platform::Ref<VxRidArray> block, uint64_t& total);
  // The list count of a stored list: the stored one when unknown or right, else `total`.
  void setStoredCount(uint64_t stored, uint64_t total);
  // Position of a VxRidIter resolved on this list's own blocks.
  bool iterNextRidHere(IterPosition& pos, uint64_t* out) const;
  void iterGotoRidHere(IterPosition& pos, uint64_t rid) const;

  mutable uint64_t m_ridCount = 0;
  Blocks m_ridArrays;
  // Moves on at every change of the ids, so an iterator knows its cached lane is current.
  uint64_t m_changeCount = 0;
  mutable uint64_t m_lastOffsetFoundAt = 0;
  bool m_isDirty = false;
};

}  // namespace JVMB_QUILLA
