/*
 * Holds 1024 consecutive ids from m_startOffset on as one bit each in 16 lanes of 64 bits, with
 * set algebra, searches, conversions and two stored forms. Operations on two blocks pair the lanes
 * by position and do not compare the starts, so the caller must pair blocks with the same start.
 * m_ridCount caches the number of set bits: single-id changes keep a known count in step, lane and
 * word changes mark it unknown, and count() then recounts. Memory for blocks goes through a free
 * list of each thread.
 */
#include "store/VxRidArray.h"

#include <bit>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "platform/Class.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "store/StoreClasses.h"
#include "store/VxRidVarint.h"

namespace JVMB_QUILLA {

using platform::Ref;

// The class also brings the block's keyed-archive coders with it.
QUILLAN_DEFINE_CLASS(
    VxRidArray, platform::Object, [] { return Ref<platform::Object>(new VxRidArray(0)); },
    [](platform::Class& c) {
      registerStoreArchiveCoders(
          &c, "VxRidArray",
          [](platform::KeyedArchiver& coder, const platform::Object& o) {
            static_cast<const VxRidArray&>(o).encodeWithCoder(coder);
          },
          [](platform::KeyedUnarchiver& coder) -> platform::Value {
            Ref<VxRidArray> b = VxRidArray::createWithCoder(coder);
            // A null block means the archive was damaged; failing the coder tells the caller, who
            // otherwise would see only an empty value.
            if (!b) coder.fail("damaged VxRidArray");
            return b ? platform::Value(b) : platform::Value();
          });
    })

// --- Allocation ------------------------------------------------------------------------
//
// A per-thread list of freed blocks (at most kKeptBlocks), linked through their first
// bytes. A block freed on another thread than the one that made it simply joins that
// thread's list. When the thread ends its list is given back. AddressSanitizer builds use
// plain allocation so that every use after free is still caught; the ThreadSanitizer build
// keeps the pool, so that its handing of blocks between threads is checked too.

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Some compilers announce AddressSanitizer by this macro, others through __has_feature. That test
// sits in a nested #if because a compiler without __has_feature could not parse it.
constexpr bool kPoolBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolBlocks = false;
#else
constexpr bool kPoolBlocks = true;
#endif
#else
constexpr bool kPoolBlocks = true;
#endif
// The lanes alone take 128 bytes a block, so a full list keeps at least 512 KiB per thread.
constexpr uint32_t kKeptBlocks = 4096;

struct FreeBlocks {
  void* head = nullptr;
  uint32_t size = 0;
  bool closed = false;  // the thread is ending: free at once
};
thread_local FreeBlocks tFreeBlocks;  // trivially destructible: usable to the thread's end

// The destructor lives in a type of its own so that tFreeBlocks has none and stays usable after
// the drain has run.
struct FreeBlocksDrain {
  ~FreeBlocksDrain() {
    FreeBlocks& f = tFreeBlocks;
    while (f.head) {
      // The link lies inside the block, so it must be read before the block is freed.
      void* next = *static_cast<void**>(f.head);
      ::operator delete(f.head);
      f.head = next;
    }
    f.size = 0;
    // Other thread_local destructors may still release blocks after this one; unless closed is
    // set, those would join a list that is not drained again.
    f.closed = true;
  }
};
// A thread_local may be set up as late as its first use, so operator delete names it before
// keeping a block; otherwise a thread could end without a drain.
thread_local FreeBlocksDrain tFreeBlocksDrain;

}  // namespace

void* VxRidArray::operator new(size_t size) {
  FreeBlocks& f = tFreeBlocks;
  // Listed blocks have exactly this size, so a request of another size, such as for a larger
  // subclass, goes to the global allocator. A closed list is empty and needs no test here.
  if (kPoolBlocks && size == sizeof(VxRidArray) && f.head) {
    void* p = f.head;
    f.head = *static_cast<void**>(p);
    --f.size;
    return p;
  }
  return ::operator new(size);
}

void VxRidArray::operator delete(void* p, size_t size) noexcept {
  FreeBlocks& f = tFreeBlocks;
  // The size test mirrors operator new, which hands listed blocks out again as this size. A block
  // that finds the list full is freed at once.
  if (kPoolBlocks && size == sizeof(VxRidArray) && !f.closed && f.size < kKeptBlocks) {
    (void)&tFreeBlocksDrain;  // registers the drain for this thread
    *static_cast<void**>(p) = f.head;
    f.head = p;
    ++f.size;
    return;
  }
  ::operator delete(p);
}

VxRidArray::VxRidArray(uint64_t startOffset) noexcept : m_startOffset(startOffset) {}

VxRidArray::~VxRidArray() = default;

namespace {

// dst = a op b over the 16 lanes; answers whether any bit is left.
template <class Op>
inline bool combineLanes(uint64_t* dst, const uint64_t* a, const uint64_t* b, Op op) noexcept {
  // There is no early exit because every lane must be written. Lane i is read before it is
  // written, so dst may be the same array as a or b.
  uint64_t any = 0;
  for (uint32_t i = 0; i < 16; ++i) any |= (dst[i] = op(a[i], b[i]));
  return any != 0;
}

template <class F>
inline bool withOp(VxRidArray::Combine op, F&& f) noexcept {
  // The operation is chosen once, outside the lane loop. For x = 1100 and y = 1010 in binary, And
  // gives 1000, Or gives 1110 and Diff gives 0100.
  switch (op) {
    case VxRidArray::Combine::And:
      return f([](uint64_t x, uint64_t y) { return x & y; });
    case VxRidArray::Combine::Or:
      return f([](uint64_t x, uint64_t y) { return x | y; });
    case VxRidArray::Combine::Diff:
      return f([](uint64_t x, uint64_t y) { return x & ~y; });
  }
  return false;
}

}  // namespace

VxRidArray::VxRidArray(const VxRidArray& a, const VxRidArray* b, Combine op, bool* any) noexcept
    : m_startOffset(a.m_startOffset) {
  // Without b this is a plain copy: op is ignored, *any is not written, and the count, known or
  // unknown, comes along.
  if (!b) {
    std::memcpy(m_array, a.m_array, sizeof m_array);
    m_ridCount.store(a.countField(), std::memory_order_relaxed);
    return;
  }
  bool left = withOp(op, [&](auto f) { return combineLanes(m_array, a.m_array, b->m_array, f); });
  if (any) *any = left;
  m_ridCount.store(kVxUnknownRidCount, std::memory_order_relaxed);
}

Ref<VxRidArray> VxRidArray::copy() const { return Ref<VxRidArray>(new VxRidArray(*this, nullptr, Combine::And)); }

bool VxRidArray::combine(const VxRidArray& b, Combine op) noexcept {
  // The old count no longer fits the new bits; counting is left to the next count() call, so a
  // chain of combines pays for it once.
  m_ridCount.store(kVxUnknownRidCount, std::memory_order_relaxed);
  return withOp(op, [&](auto f) { return combineLanes(m_array, m_array, b.m_array, f); });
}

bool VxRidArray::combineInto(Ref<VxRidArray>& slot, const VxRidArray& b, Combine op) noexcept {
  // Copy on write: a block held only by the slot is changed in place. Otherwise the slot gets a
  // new block with the result and the other holders keep the old bits.
  if (slot->retainCount() == 1) return slot->combine(b, op);
  bool any = false;
  slot = Ref<VxRidArray>(new VxRidArray(*slot, &b, op, &any));
  return any;
}

// --- Single ids ------------------------------------------------------------------------

bool VxRidArray::setRid(uint64_t rid) noexcept {
  assert(inRange(rid) && "the id lies in the block");
  // With a start of 1024, id 1100 has offset 76: lane 1, bit 12. The mask on the lane index keeps
  // the access inside m_array even where assert is compiled out, but the id must still lie in the
  // block.
  uint64_t off = rid - m_startOffset;
  uint64_t& lane = m_array[(off >> 6) & (kLaneCount - 1)];
  uint64_t bit = uint64_t{1} << (off & 63);
  // A bit already set returns before the count is touched, so setting an id twice counts it once.
  if (lane & bit) return false;
  lane |= bit;
  uint32_t c = countField();
  if (c != kVxUnknownRidCount) m_ridCount.store(c + 1, std::memory_order_relaxed);
  return true;
}

bool VxRidArray::clearRid(uint64_t rid) noexcept {
  assert(inRange(rid) && "the id lies in the block");
  uint64_t off = rid - m_startOffset;
  uint64_t& lane = m_array[(off >> 6) & (kLaneCount - 1)];
  uint64_t bit = uint64_t{1} << (off & 63);
  if (!(lane & bit)) return false;
  lane &= ~bit;
  uint32_t c = countField();
  // A believed count of 0 with a bit set cannot be lowered: it becomes unknown instead.
  m_ridCount.store(c == kVxUnknownRidCount || c == 0 ? kVxUnknownRidCount : c - 1, std::memory_order_relaxed);
  return true;
}

bool VxRidArray::isSet(uint64_t rid) const noexcept {
  // Unlike setRid and clearRid this takes any id; one outside the block is simply not set. The
  // test also keeps the lane index in range without a mask.
  if (!inRange(rid)) return false;
  uint64_t off = rid - m_startOffset;
  return (m_array[off >> 6] >> (off & 63)) & 1;
}

// --- Word-by-word operations -----------------------------------------------------------

void VxRidArray::andRids(const VxRidArray& other) noexcept { combine(other, Combine::And); }

void VxRidArray::orRids(const VxRidArray& other) noexcept { combine(other, Combine::Or); }

// Ids 1, 2, 3 minus 2, 5 leave 1, 3. Callers that need to know whether anything is left use
// combine, whose answer is dropped here.
void VxRidArray::diffRids(const VxRidArray& other) noexcept { combine(other, Combine::Diff); }

bool VxRidArray::overlapsWith(const VxRidArray& other) const noexcept {
  uint64_t any = 0;
  for (uint32_t i = 0; i < kLaneCount; ++i) any |= m_array[i] & other.m_array[i];
  return any != 0;
}

bool VxRidArray::isSubsetOf(const VxRidArray& other) const noexcept {
  // Collects the bits set here but not in the other block. An empty block has none, so it is a
  // subset of every block.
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
  // The count is only a cache, so a const method may store it. Threads that read the same
  // unchanged block store the same number, and no other data depends on the order, so relaxed
  // access is enough.
  m_ridCount.store(n, std::memory_order_relaxed);
  return n;
}

uint32_t VxRidArray::bitCount() const noexcept {
  uint32_t n = 0;
  for (uint32_t i = 0; i < kLaneCount; ++i) n += static_cast<uint32_t>(std::popcount(m_array[i]));
  return n;
}

// This clears the block rather than asking whether it is empty; isEmpty() does that.
void VxRidArray::empty() noexcept {
  std::memset(m_array, 0, sizeof m_array);
  m_ridCount.store(0, std::memory_order_relaxed);
}

void VxRidArray::_setAllRids() noexcept {
  std::memset(m_array, 0xFF, sizeof m_array);
  m_ridCount.store(kRidsPerArray, std::memory_order_relaxed);
}

void VxRidArray::setWord(uint32_t w, uint32_t value) noexcept {
  // Even words are the low half of a lane, odd words the high half: word 5 is the upper 32 bits of
  // lane 2. The other half keeps its bits.
  uint64_t& lane = m_array[(w >> 1) & (kLaneCount - 1)];
  unsigned shift = 32 * (w & 1);
  lane = (lane & ~(uint64_t{0xFFFFFFFF} << shift)) | (uint64_t{value} << shift);
  m_ridCount.store(kVxUnknownRidCount, std::memory_order_relaxed);
}

// --- Searches ----------------------------------------------------------------------------

bool VxRidArray::lastRid(uint64_t* out) const noexcept {
  // The lanes are searched from the top. With start 0 and binary 101 in lane 1, 61 leading zeros
  // give 64 + 63 - 61 = 66. An empty block leaves *out untouched.
  for (uint32_t i = kLaneCount; i-- > 0;) {
    if (m_array[i]) {
      *out = m_startOffset + 64ull * i + 63 - static_cast<uint64_t>(std::countl_zero(m_array[i]));
      return true;
    }
  }
  return false;
}

// --- Conversions -------------------------------------------------------------------------

void VxRidArray::appendToSetOfNumbers(platform::ValueSet& set) const {
  forEachRid([&](uint64_t r) {
    set.insert(platform::Value(r));
    return true;
  });
}

void VxRidArray::appendToArrayOfNumbers(platform::ValueArray& array) const {
  forEachRid([&](uint64_t r) {
    array.emplace_back(r);
    return true;
  });
}

void VxRidArray::appendToIndexSet(platform::IndexSet& indexes) const {
  // Runs of set bits become ranges.
  uint64_t runStart = 0, runLength = 0;
  // Ids 3, 4, 5, 9 become the ranges (3, length 3) and (9, length 1). A length of 0 means that no
  // run has begun.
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
  // A run is added only when a gap follows it, so the last one is still pending here.
  if (runLength) indexes.addIndexesInRange(runStart, runLength);
}

// --- Object ------------------------------------------------------------------------------

bool VxRidArray::isEqual(const platform::Object* other) const {
  auto* o = dynamic_cast<const VxRidArray*>(other);
  if (!o) return false;
  if (o == this) return true;
  // The count is left out because one of two equal blocks may not have been counted yet; hash()
  // leaves it out for the same reason.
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
  // A full block is stored as start and count alone; createWithBytes knows from the count that no
  // words follow.
  if (c == kRidsPerArray) return;
  // Each word is stored plus one in 32 bits, so 0 becomes 1 and 0xFFFFFFFF wraps to 0. The reader
  // takes the one off again.
  for (uint32_t w = 0; w < kWordCount; ++w) {
    ridvarint::append(data, static_cast<uint32_t>(word(w) + 1u));
  }
}

Ref<VxRidArray> VxRidArray::createWithBytes(const uint8_t** cursor, const uint8_t* end) {
  uint64_t start, count;
  // The cursor moves past what was read, also when a later step fails, so after a null answer it
  // does not mark the start of the block.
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
    // Larger values are refused before the cast to 32 bits, which would silently drop their upper
    // part.
    if (lo > 0xFFFFFFFFu || hi > 0xFFFFFFFFu) return nullptr;
    uint64_t w0 = static_cast<uint32_t>(lo - 1), w1 = static_cast<uint32_t>(hi - 1);
    b->m_array[lane] = w0 | (w1 << 32);
  }
  b->m_ridCount.store(static_cast<uint32_t>(count), std::memory_order_relaxed);
  return b;
}

// --- Keyed archive -------------------------------------------------------------------------

void VxRidArray::encodeWithCoder(platform::KeyedArchiver& coder) const {
  uint32_t c = countField();
  coder.encodeIntegerForKey(static_cast<int64_t>(m_startOffset), "startOffset");
  coder.encodeInt32ForKey(static_cast<int32_t>(c), "count");
  if (c == kRidsPerArray) return;
  platform::Bytes data;
  data.reserve(192);
  // Words go in unchanged here, without the added one of appendToData, so the two forms need their
  // own readers.
  for (uint32_t w = 0; w < kWordCount; ++w) ridvarint::append(data, word(w));
  coder.encodeObjectForKey(platform::Value::data(std::move(data)), "data");
}

Ref<VxRidArray> VxRidArray::createWithCoder(platform::KeyedUnarchiver& coder) {
  Ref<VxRidArray> b = platform::makeRef<VxRidArray>(static_cast<uint64_t>(coder.decodeIntegerForKey("startOffset")));
  uint32_t count = static_cast<uint32_t>(coder.decodeInt32ForKey("count"));
  // A negative stored count turns into a large unsigned one and is refused, unless it is the mark
  // for an unknown count.
  if (count > kRidsPerArray && count != kVxUnknownRidCount) return nullptr;
  if (count == kRidsPerArray) {
    b->_setAllRids();
    return b;
  }
  if (coder.containsValueForKey("data")) {
    std::optional<platform::Bytes> data = coder.decodeBytesForKey("data");
    if (!data) return nullptr;
    const uint8_t* p = data->data();
    const uint8_t* end = p + data->size();
    for (uint32_t w = 0; w < kWordCount; ++w) {
      uint64_t v;
      if (!ridvarint::read(&p, end, &v) || v > 0xFFFFFFFFu) return nullptr;
      b->setWord(w, static_cast<uint32_t>(v));
    }
    // Bytes left over after the last word count as damage, just as missing ones do.
    if (p != end) return nullptr;
  } else {
    // Older archives: the words as numbers, word 0 first; more than 32 is damage.
    platform::Value words = coder.decodeObjectForKey("array");
    const platform::ValueArray& list = words.arrayValue();
    // A shorter list is accepted and sets only its leading words.
    if (coder.failed() || list.size() > kWordCount) return nullptr;
    for (uint32_t w = 0; w < list.size(); ++w) b->setWord(w, list[w].unsignedIntValue());
  }
  // A stored count is believed only when it matches the bits.
  uint32_t bits = b->bitCount();
  // A stored 7 with 5 bits set becomes 5, while an unknown count stays unknown until count() is
  // asked.
  b->m_ridCount.store(count == kVxUnknownRidCount ? count : bits, std::memory_order_relaxed);
  return b;
}

}  // namespace JVMB_QUILLA
