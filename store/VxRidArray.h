#pragma once
// VxRidArray: one block of a row-id list: 1024 consecutive ids from `start()` held as a
// 1024-bit bitmap, with a cached count of the ids present.
//
// Id start + 32·w + k is present exactly when bit k of 32-bit word w is set. The count is
// exact or kVxUnknownRidCount, in which case it is recounted from the bitmap when asked.
// Blocks made by a list have a start with the low 10 bits clear.
//
//   auto b = platform::makeRef<VxRidArray>(2048);
//   b->setRid(2050);                 // YES
//   uint64_t first; b->firstRid(&first);   // 2050
//
// Thread safety: not thread-safe for writers. A block shared between lists (see
// VxRidList) is never written while shared; several threads may read a shared block,
// including `count()`, whose recount is stored atomically.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/IndexSet.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace platform {
class KeyedArchiver;
class KeyedUnarchiver;
}  // namespace platform

namespace JVMB_QUILLA {

// The unknown count of a block or list: recounted when asked for.
inline constexpr uint32_t kVxUnknownRidCount = 0xFFFFFFFFu;

class VxRidArray : public platform::Object {
  QUILLAN_CLASS
 public:
  static constexpr uint32_t kRidsPerArray = 1024;
  static constexpr uint32_t kWordCount = 32;  // 32-bit words of the bitmap

  // initWithOffset: (and init, with 0): count 0, every word 0. The start is kept as given.
  explicit VxRidArray(uint64_t startOffset = 0) noexcept;
  ~VxRidArray() override;

  // Blocks come and go by the thousand in merges: each thread keeps a short list of freed
  // blocks to reuse.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;

  // copyWithZone: a new block with the same start, count and words.
  platform::Ref<VxRidArray> copy() const;

  // --- Range -------------------------------------------------------------------------
  uint64_t start() const noexcept { return m_startOffset; }
  uint64_t end() const noexcept { return m_startOffset + (kRidsPerArray - 1); }
  // start <= rid < start + 1024.
  bool inRange(uint64_t rid) const noexcept { return rid >= m_startOffset && rid - m_startOffset < kRidsPerArray; }
  // 1 when the block lies after `rid`, 0 when `rid` is in range, -1 when it lies before.
  int64_t rangeCompare(uint64_t rid) const noexcept {
    return m_startOffset > rid ? 1 : (rid - m_startOffset < kRidsPerArray ? 0 : -1);
  }

  // --- Single ids ----------------------------------------------------------------------
  // REQUIRES: inRange(rid) (asserted). YES when the bit was clear; the count grows unless unknown.
  bool setRid(uint64_t rid) noexcept;
  // REQUIRES: inRange(rid) (asserted). YES when the bit was set; the count falls unless unknown.
  bool clearRid(uint64_t rid) noexcept;
  // NO out of range, else the bit.
  bool isSet(uint64_t rid) const noexcept;

  // --- Word-by-word operations (starts are not compared; the count becomes unknown) ---
  void andRids(const VxRidArray& other) noexcept;
  void orRids(const VxRidArray& other) noexcept;
  void diffRids(const VxRidArray& other) noexcept;
  // YES when some word of the two blocks has a common bit.
  bool overlapsWith(const VxRidArray& other) const noexcept;
  // YES when every bit set here is set in `other`.
  bool isSubsetOf(const VxRidArray& other) const noexcept;

  // --- Counts --------------------------------------------------------------------------
  // The count; when unknown, countRidsNow() first.
  uint32_t count() const noexcept;
  // Counts the set bits, stores and answers the count.
  uint32_t countRidsNow() const noexcept;
  // The count field as it stands (kVxUnknownRidCount when unknown).
  uint32_t countField() const noexcept { return m_ridCount.load(std::memory_order_relaxed); }
  bool isEmpty() const noexcept { return count() == 0; }
  // Count 0, every word 0.
  void empty() noexcept;
  // Every word 0xFFFFFFFF, count 1024.
  void _setAllRids() noexcept;

  // --- Searches (NO, out untouched, when there is none) -------------------------------
  bool firstRid(uint64_t* out) const noexcept { return lowestFrom(0, ~uint64_t{0}, out); }
  bool lastRid(uint64_t* out) const noexcept;
  // An id below start answers firstRid:; otherwise the smallest present id above `rid`.
  bool nextRidAfterRid(uint64_t* out, uint64_t rid) const noexcept {
    if (rid < m_startOffset) return firstRid(out);
    uint64_t off = rid - m_startOffset;
    if (off >= kRidsPerArray - 1) return false;
    ++off;  // the first candidate
    return lowestFrom(static_cast<uint32_t>(off >> 6), ~uint64_t{0} << (off & 63), out);
  }
  // start + 32·w + k.
  uint64_t _ridFromAddressWithOffset(uint32_t w, uint32_t k) const noexcept { return m_startOffset + 32ull * w + k; }

  // --- Conversions (every id, ascending; numbers are unsigned) ------------------------
  void appendToSetOfNumbers(platform::ValueSet& set) const;
  void appendToArrayOfNumbers(platform::ValueArray& array) const;
  void appendToIndexSet(platform::IndexSet& indexes) const;
  // Calls f(id) for every id, ascending, until it answers false; answers false then.
  // The block's ids are decoded first, eight bit positions of a lane at a time whether or
  // not the lane has that many (the extra positions are overwritten), so that sparse lanes
  // cost no unpredictable branch per id; then f runs over them in one tight loop.
  template <class F>
  bool forEachRid(F&& f) const {
    uint16_t offsets[kRidsPerArray + 8];
    uint32_t n = 0;
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
      uint64_t w = m_array[lane];
      const uint32_t count = static_cast<uint32_t>(__builtin_popcountll(w));
      const uint16_t base = static_cast<uint16_t>(64 * lane);
      uint16_t* out = offsets + n;
      // The top bit keeps the count of trailing zeros defined once w is empty.
      for (uint32_t i = 0; i < 8; ++i) {
        out[i] = static_cast<uint16_t>(base + __builtin_ctzll(w | (uint64_t{1} << 63)));
        w &= w - 1;
      }
      for (uint32_t i = 8; i < count; ++i) {
        out[i] = static_cast<uint16_t>(base + __builtin_ctzll(w));
        w &= w - 1;
      }
      n += count;
    }
    for (uint32_t i = 0; i < n; ++i) {
      if (!f(m_startOffset + offsets[i])) return false;
    }
    return true;
  }

  // --- Words ---------------------------------------------------------------------------
  // How the list combines two blocks' words.
  enum class Combine { And, Or, Diff };
  // 32-bit word w (0-31) of the bitmap.
  uint32_t word(uint32_t w) const noexcept { return static_cast<uint32_t>(m_array[w >> 1] >> (32 * (w & 1))); }
  // Sets word w; the count becomes unknown.
  void setWord(uint32_t w, uint32_t value) noexcept;

  // --- Object --------------------------------------------------------------------------
  // Same start and the same 32 words (the count is not compared).
  bool isEqual(const platform::Object* other) const override;
  size_t hash() const override;
  // "VxRidArray at %lu: " with the start; when not empty, four lines of "\n" and eight
  // words "%0.8X ", then "\n".
  std::string description() const override;

  // --- Stored forms --------------------------------------------------------------------
  // Appends the block record of the list's byte form: start, count field, and unless the
  // count is 1024 the 32 words, each as (word + 1) mod 2^32.
  void appendToData(platform::Bytes& data) const;
  // initWithBytes: reads one block record at *cursor (not past `end`) and advances the
  // cursor. nil for a truncated or damaged record (see VxRidList::createWithData).
  [[nodiscard]] static platform::Ref<VxRidArray> createWithBytes(const uint8_t** cursor, const uint8_t* end);
  // The keyed-archive form: "startOffset", "count" and, unless the count is 1024, "data"
  // (32 varints of the words' own values).
  void encodeWithCoder(platform::KeyedArchiver& coder) const;
  // initWithCoder: nil when the archive is damaged ("array" of older archives may hold at
  // most 32 numbers).
  [[nodiscard]] static platform::Ref<VxRidArray> createWithCoder(platform::KeyedUnarchiver& coder);

 private:
  friend class VxRidList;
  static constexpr uint32_t kLaneCount = 16;  // the bitmap as 64-bit lanes

  // A new block of a's start whose words are `a op b` (a copy of a, count too, for no b);
  // the words are written once, never zeroed first. *any tells whether any id is set.
  VxRidArray(const VxRidArray& a, const VxRidArray* b, Combine op, bool* any = nullptr) noexcept;
  // slot = slot op b: in place when the list holding `slot` is its only owner, else into
  // a new block put in the slot (copy on write). Answers whether any id is left.
  static bool combineInto(platform::Ref<VxRidArray>& slot, const VxRidArray& b, Combine op) noexcept;
  // The words op b, in place; the count becomes unknown. Answers whether any id is left.
  bool combine(const VxRidArray& b, Combine op) noexcept;
  // The number of set bits, without touching the count field.
  uint32_t bitCount() const noexcept;
  // The lowest id present from lane i on, lane i masked with `mask`.
  bool lowestFrom(uint32_t i, uint64_t mask, uint64_t* out) const noexcept {
    uint64_t w = m_array[i] & mask;
    while (!w) {
      if (++i == kLaneCount) return false;
      w = m_array[i];
    }
    *out = m_startOffset + 64ull * i + static_cast<uint64_t>(__builtin_ctzll(w));
    return true;
  }

  uint64_t m_startOffset;
  mutable std::atomic<uint32_t> m_ridCount{0};
  // Lane l holds words 2l (low half) and 2l + 1 (high half): id start + 64·l + b is bit b.
  uint64_t m_array[kLaneCount] = {};
};

}  // namespace JVMB_QUILLA
