#include "store/VxRidArray.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/Class.h"
#include "store/VxRidVarint.h"

namespace JVMB_QUILLA {

using platform::Ref;

QUILLAN_DEFINE_CLASS(VxRidArray, platform::Object,
                     [] { return Ref<platform::Object>(new VxRidArray(0)); }, nullptr)

VxRidArray::VxRidArray(uint64_t startOffset) noexcept : m_startOffset(startOffset) {}

VxRidArray::~VxRidArray() = default;

Ref<VxRidArray> VxRidArray::copy() const {
  Ref<VxRidArray> c = platform::makeRef<VxRidArray>(m_startOffset);
  std::memcpy(c->m_array, m_array, sizeof m_array);
  c->m_ridCount.store(countField(), std::memory_order_relaxed);
  return c;
}

// --- Single ids ------------------------------------------------------------------------

bool VxRidArray::setRid(uint64_t rid) noexcept {
  uint64_t off = rid - m_startOffset;
  uint64_t& lane = m_array[(off >> 6) & (kLaneCount - 1)];
  uint64_t bit = uint64_t{1} << (off & 63);
  if (lane & bit) return false;
  lane |= bit;
  uint32_t c = countField();
  if (c != kVxUnknownRidCount) m_ridCount.store(c + 1, std::memory_order_relaxed);
  return true;
}

bool VxRidArray::clearRid(uint64_t rid) noexcept {
  uint64_t off = rid - m_startOffset;
  uint64_t& lane = m_array[(off >> 6) & (kLaneCount - 1)];
  uint64_t bit = uint64_t{1} << (off & 63);
  if (!(lane & bit)) return false;
  lane &= ~bit;
  uint32_t c = countField();
  // A believed count of 0 with a bit set cannot be lowered: it becomes unknown instead.
  m_ridCount.store(c == kVxUnknownRidCount || c == 0 ? kVxUnknownRidCount : c - 1,
                   std::memory_order_relaxed);
  return true;
}

bool VxRidArray::isSet(uint64_t rid) const noexcept {
  if (!inRange(rid)) return false;
  uint64_t off = rid - m_startOffset;
  return (m_array[off >> 6] >> (off & 63)) & 1;
}

// --- Word-by-word operations -----------------------------------------------------------

void VxRidArray::andRids(const VxRidArray& other) noexcept { andRidsKeepingAny(other); }

bool VxRidArray::andRidsKeepingAny(const VxRidArray& other) noexcept {
  uint64_t any = 0;
  for (uint32_t i = 0; i < kLaneCount; ++i) any |= (m_array[i] &= other.m_array[i]);
  m_ridCount.store(kVxUnknownRidCount, std::memory_order_relaxed);
  return any != 0;
}

void VxRidArray::orRids(const VxRidArray& other) noexcept {
  for (uint32_t i = 0; i < kLaneCount; ++i) m_array[i] |= other.m_array[i];
  m_ridCount.store(kVxUnknownRidCount, std::memory_order_relaxed);
}

void VxRidArray::diffRids(const VxRidArray& other) noexcept { diffRidsKeepingAny(other); }

bool VxRidArray::diffRidsKeepingAny(const VxRidArray& other) noexcept {
  uint64_t any = 0;
  for (uint32_t i = 0; i < kLaneCount; ++i) any |= (m_array[i] &= ~other.m_array[i]);
  m_ridCount.store(kVxUnknownRidCount, std::memory_order_relaxed);
  return any != 0;
}

bool VxRidArray::overlapsWith(const VxRidArray& other) const noexcept {
  uint64_t any = 0;
  for (uint32_t i = 0; i < kLaneCount; ++i) any |= m_array[i] & other.m_array[i];
  return any != 0;
}

bool VxRidArray::isSubsetOf(const VxRidArray& other) const noexcept {
  uint64_t extra = 0;
  for (uint32_t i = 0; i < kLaneCount; ++i) extra |= m_array[i] & ~other.m_array[i];
  return extra == 0;
}

// --- Counts ------------------------------------------------------------------------------

uint32_t VxRidArray::count() const noexcept {
  uint32_t c = countField();
  return c == kVxUnknownRidCount ? countRidsNow() : c;
}

uint32_t VxRidArray::countRidsNow() const noexcept {
  uint32_t n = bitCount();
  m_ridCount.store(n, std::memory_order_relaxed);
  return n;
}

uint32_t VxRidArray::bitCount() const noexcept {
  uint32_t n = 0;
  for (uint32_t i = 0; i < kLaneCount; ++i) n += static_cast<uint32_t>(std::popcount(m_array[i]));
  return n;
}

void VxRidArray::empty() noexcept {
  std::memset(m_array, 0, sizeof m_array);
  m_ridCount.store(0, std::memory_order_relaxed);
}

void VxRidArray::_setAllRids() noexcept {
  std::memset(m_array, 0xFF, sizeof m_array);
  m_ridCount.store(kRidsPerArray, std::memory_order_relaxed);
}

void VxRidArray::setWord(uint32_t w, uint32_t value) noexcept {
  uint64_t& lane = m_array[(w >> 1) & (kLaneCount - 1)];
  unsigned shift = 32 * (w & 1);
  lane = (lane & ~(uint64_t{0xFFFFFFFF} << shift)) | (uint64_t{value} << shift);
  m_ridCount.store(kVxUnknownRidCount, std::memory_order_relaxed);
}

// --- Searches ----------------------------------------------------------------------------

bool VxRidArray::firstRid(uint64_t* out) const noexcept {
  for (uint32_t i = 0; i < kLaneCount; ++i) {
    if (m_array[i]) {
      *out = m_startOffset + 64ull * i + static_cast<uint64_t>(std::countr_zero(m_array[i]));
      return true;
    }
  }
  return false;
}

bool VxRidArray::lastRid(uint64_t* out) const noexcept {
  for (uint32_t i = kLaneCount; i-- > 0;) {
    if (m_array[i]) {
      *out = m_startOffset + 64ull * i + 63 - static_cast<uint64_t>(std::countl_zero(m_array[i]));
      return true;
    }
  }
  return false;
}

bool VxRidArray::nextRidAfterRid(uint64_t* out, uint64_t rid) const noexcept {
  if (rid < m_startOffset) return firstRid(out);
  uint64_t off = rid - m_startOffset;
  if (off >= kRidsPerArray - 1) return false;
  ++off;   // the first candidate
  uint32_t i = static_cast<uint32_t>(off >> 6);
  uint64_t w = m_array[i] & (~uint64_t{0} << (off & 63));
  while (!w) {
    if (++i == kLaneCount) return false;
    w = m_array[i];
  }
  *out = m_startOffset + 64ull * i + static_cast<uint64_t>(std::countr_zero(w));
  return true;
}

// --- Conversions -------------------------------------------------------------------------

void VxRidArray::appendToSetOfNumbers(platform::ValueSet& set) const {
  forEachRid([&](uint64_t r) { set.insert(platform::Value(r)); return true; });
}

void VxRidArray::appendToArrayOfNumbers(platform::ValueArray& array) const {
  forEachRid([&](uint64_t r) { array.emplace_back(r); return true; });
}

void VxRidArray::appendToIndexSet(platform::IndexSet& indexes) const {
  // Runs of set bits become ranges.
  uint64_t runStart = 0, runLength = 0;
  forEachRid([&](uint64_t r) {
    if (runLength && r == runStart + runLength) {
      ++runLength;
    } else {
      if (runLength) indexes.addIndexesInRange(runStart, runLength);
      runStart = r;
      runLength = 1;
    }
    return true;
  });
  if (runLength) indexes.addIndexesInRange(runStart, runLength);
}

// --- Object ------------------------------------------------------------------------------

bool VxRidArray::isEqual(const platform::Object* other) const {
  auto* o = dynamic_cast<const VxRidArray*>(other);
  if (!o) return false;
  if (o == this) return true;
  return o->m_startOffset == m_startOffset && std::memcmp(o->m_array, m_array, sizeof m_array) == 0;
}

size_t VxRidArray::hash() const {
  uint64_t h = m_startOffset * 0x9E3779B97F4A7C15ull;
  for (uint32_t i = 0; i < kLaneCount; ++i) h = (h ^ m_array[i]) * 0x100000001B3ull;
  return static_cast<size_t>(h);
}

std::string VxRidArray::description() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(m_startOffset));
  std::string s = "VxRidArray at ";
  s += buf;
  s += ": ";
  if (isEmpty()) return s;
  for (uint32_t w = 0; w < kWordCount; ++w) {
    if (w % 8 == 0) s += "\n";
    std::snprintf(buf, sizeof buf, "%08X ", word(w));
    s += buf;
  }
  s += "\n";
  return s;
}

// --- Byte form ---------------------------------------------------------------------------

void VxRidArray::appendToData(platform::Bytes& data) const {
  uint32_t c = countField();
  ridvarint::append(data, m_startOffset);
  ridvarint::append(data, c);
  if (c == kRidsPerArray) return;
  for (uint32_t w = 0; w < kWordCount; ++w) {
    ridvarint::append(data, static_cast<uint32_t>(word(w) + 1u));
  }
}

Ref<VxRidArray> VxRidArray::createWithBytes(const uint8_t** cursor, const uint8_t* end) {
  uint64_t start, count;
  if (!ridvarint::read(cursor, end, &start) || !ridvarint::read(cursor, end, &count)) return nullptr;
  if (count > kRidsPerArray && count != kVxUnknownRidCount) return nullptr;
  Ref<VxRidArray> b = platform::makeRef<VxRidArray>(start);
  if (count == kRidsPerArray) {
    b->_setAllRids();
    return b;
  }
  for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
    uint64_t lo, hi;
    if (!ridvarint::read(cursor, end, &lo) || !ridvarint::read(cursor, end, &hi)) return nullptr;
    if (lo > 0xFFFFFFFFu || hi > 0xFFFFFFFFu) return nullptr;
    uint64_t w0 = static_cast<uint32_t>(lo - 1), w1 = static_cast<uint32_t>(hi - 1);
    b->m_array[lane] = w0 | (w1 << 32);
  }
  b->m_ridCount.store(static_cast<uint32_t>(count), std::memory_order_relaxed);
  return b;
}

// --- Keyed archive -------------------------------------------------------------------------

void VxRidArray::encodeWithCoder(platform::KeyedArchiver& coder) const {
  // TODO(keyed archives): the platform's keyed archiver fills this.
  (void)coder;
}

Ref<VxRidArray> VxRidArray::createWithCoder(platform::KeyedUnarchiver& coder) {
  // TODO(keyed archives): the platform's keyed unarchiver fills this.
  (void)coder;
  return nullptr;
}

}  // namespace JVMB_QUILLA
