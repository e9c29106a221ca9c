/*
 * Keeps a set of 64-bit ids as a vector of blocks, each covering 1024 ids, in ascending order of
 * start and with no empty block among them. Single ids are found by binary search over the blocks,
 * while the set operations walk two block vectors side by side. Copies share their blocks, and a
 * block is duplicated only when one holder is about to write it. The id count may be marked
 * unknown and is then added up when next asked for. Mutating calls raise m_changeCount, by which
 * an iterator sees that its cached ids are stale.
 */
#include "store/VxRidList.h"

#include <algorithm>
#include <charconv>

#include "platform/Class.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "store/StoreClasses.h"
#include "store/VxLockedRidList.h"
#include "store/VxRidVarint.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

// The class also brings the list's keyed-archive coders with it (a locked list has its own).
QUILLAN_DEFINE_CLASS(
    VxRidList, platform::Object, [] { return Ref<platform::Object>(new VxRidList()); },
    [](platform::Class& c) {
      registerStoreArchiveCoders(
          &c, "VxRidList",
          [](platform::KeyedArchiver& coder, const platform::Object& o) {
            static_cast<const VxRidList&>(o).encodeWithCoder(coder);
          },
          [](platform::KeyedUnarchiver& coder) -> Value {
            Ref<VxRidList> l = VxRidList::createWithCoder(coder);
            // Damage is reported to the coder, not passed off as an empty list.
            if (!l) coder.fail("damaged VxRidList");
            return l ? Value(l) : Value();
          });
      // Archived blocks of older lists need the block's decoder.
      (void)VxRidArray::staticClass();
    })

namespace {

using Blocks = std::vector<Ref<VxRidArray>>;

// First index in [lo, hi) whose block starts at or after `start` (hi when none). Probes
// 1, 2, 4, ... blocks ahead, then searches the last gap, so a merge skips a run of
// unmatched blocks in logarithmic time and a near neighbour in constant time.
size_t skipTo(const Blocks& v, size_t lo, size_t hi, uint64_t start) {
  if (lo >= hi || v[lo]->start() >= start) return lo;
  size_t bound = 1;
  while (lo + bound < hi && v[lo + bound]->start() < start) bound <<= 1;
  // The probe at lo + bound / 2 was seen to start too low, so the search begins one past it. With
  // lo 0 and the wanted block at index 5, the probes 1, 2 and 4 fall short and 8 stops the loop,
  // which leaves 5 to 7 to search; the answer is 8 if all three are too low.
  auto first = v.begin() + static_cast<ptrdiff_t>(lo + bound / 2 + 1);
  auto last = v.begin() + static_cast<ptrdiff_t>(std::min(lo + bound, hi));
  return static_cast<size_t>(
      std::lower_bound(first, last, start, [](const Ref<VxRidArray>& b, uint64_t s) { return b->start() < s; }) -
      v.begin());
}

// Appends the decimal text of `v`.
void appendDecimal(std::string& s, uint64_t v) {
  // A 64-bit number has at most 20 decimal digits, so the buffer suffices and the conversion
  // result needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, r.ptr);
}

// The integer value of a piece of text as the platform reads one: leading white space,
// an optional sign, then digits up to the first other character; 0 without digits;
// saturated on overflow.
int64_t integerValueOf(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r' || t[i] == '\v' || t[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  uint64_t v = 0;
  // The negative side reaches one further than the positive: 2^63 against 2^63 - 1.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    v = v * 10 + static_cast<uint64_t>(t[i] - '0');
    if (v > limit) {
      v = limit;
      break;
    }
  }
  // Negating while still unsigned gives the right bits even for 2^63, whose positive value does
  // not fit int64_t.
  return negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

// Calls f(id) for every member of an array, set or dictionary (its keys) of numbers.
template <class F>
void forEachNumber(const Value& numbers, F&& f) {
  // A value of another kind, nil included, has no numbers to visit, so callers treat it as an
  // empty set.
  if (auto* a = numbers.arrayIf()) {
    for (const Value& v : *a) f(v.unsignedLongLongValue());
  } else if (auto* s = numbers.setIf()) {
    for (const Value& v : *s) f(v.unsignedLongLongValue());
  } else if (auto* d = numbers.dictionaryIf()) {
    for (const auto& kv : *d) f(kv.first.unsignedLongLongValue());
  }
}

}  // namespace

// Holds the list an operation reads as its argument: the list itself, or a copy when it
// is a locked list (taken under its lock) or the receiver itself (so the merge never
// reads what it writes).
class RidListArgument {
 public:
  RidListArgument(const VxRidList* receiver, const VxRidList* other) : list_(other) {
    if (!other) return;
    // The copy shares its blocks with the receiver. The merges therefore meet identical pointers
    // and settle those blocks without reading their bits.
    hold_ = other == receiver ? other->copy() : other->_argumentSnapshot();
    // list_ points into hold_, so the snapshot lives exactly as long as this argument object.
    if (hold_) list_ = hold_.get();
  }
  const VxRidList* get() const { return list_; }
  const VxRidList* operator->() const { return list_; }
  explicit operator bool() const { return list_ != nullptr; }

 private:
  Ref<VxRidList> hold_;
  const VxRidList* list_;
};

VxRidList::VxRidList() = default;

VxRidList::~VxRidList() = default;

// --- Making lists ------------------------------------------------------------------------

Ref<VxRidList> VxRidList::listFromNumbers(const Value& numbers) {
  if (auto l = numbers.objectAs<VxRidList>()) return l->copy();
  // Sorted first, so that every id lands in the last block.
  std::vector<uint64_t> rids;
  rids.reserve(numbers.count());
  forEachNumber(numbers, [&](uint64_t r) { rids.push_back(r); });
  std::sort(rids.begin(), rids.end());
  Ref<VxRidList> list = platform::makeRef<VxRidList>();
  Blocks& blocks = list->m_ridArrays;
  blocks.reserve(64);
  // Because of the sorting, a new id is in the last block's range or above it. For 5, 5, 2000 the
  // first 5 opens block 0, the second changes nothing and is not counted, and 2000 opens block
  // 1024, which gives a count of 2.
  for (uint64_t r : rids) {
    if (blocks.empty() || !blocks.back()->inRange(r)) {
      blocks.push_back(blockForRid(r));
      ++list->m_ridCount;
    } else if (blocks.back()->setRid(r)) {
      ++list->m_ridCount;
    }
  }
  return list;
}

Ref<VxRidList> VxRidList::listFromNumbers(const VxRidList* list) {
  // A null list gives a new empty one, so the caller gets a list in either case.
  return list ? list->copy() : platform::makeRef<VxRidList>();
}

Ref<VxRidList> VxRidList::listFromNumbers(const platform::IndexSet& indexes) {
  Ref<VxRidList> list = platform::makeRef<VxRidList>();
  list->setRidsUsingIndexSet(indexes);
  // setRid marked the list dirty while filling it, but a list just made has no change to save.
  list->m_isDirty = false;
  return list;
}

// Copies the ids and the count, known or not. The dirty mark and the lookup hint stay behind, as
// they describe the original object.
Ref<VxRidList> VxRidList::copy() const {
  Ref<VxRidList> c = platform::makeRef<VxRidList>();
  c->m_ridCount = m_ridCount;
  c->m_ridArrays = m_ridArrays;  // shared until written
  return c;
}

// --- Counts ------------------------------------------------------------------------------

uint64_t VxRidList::count() const {
  // The sum is kept in m_ridCount, so this const method writes to the list and later calls are
  // cheap until a merge makes the count unknown again.
  if (m_ridCount == kVxUnknownRidCount) {
    uint64_t n = 0;
    for (const auto& b : m_ridArrays) n += b->count();
    m_ridCount = n;
  }
  return m_ridCount;
}

// Asks the blocks and not the count, which may be unknown. This is right only as long as no empty
// block stays in the list.
bool VxRidList::isEmpty() const { return m_ridArrays.empty(); }

void VxRidList::empty() {
  ++m_changeCount;
  if (!m_ridArrays.empty()) m_isDirty = true;  // a list that was dirty stays dirty
  m_ridArrays.clear();
  m_ridCount = 0;
}

void VxRidList::subtractFromCount(uint64_t n) {
  if (m_ridCount == kVxUnknownRidCount) return;
  // Taking away more than the count holds shows that the count was wrong, so it becomes unknown
  // and is recounted later: 5 from 3 gives unknown, not a wrapped number.
  m_ridCount = n > m_ridCount ? kVxUnknownRidCount : m_ridCount - n;
}

// --- Blocks --------------------------------------------------------------------------------

VxRidArray* VxRidList::mutableBlock(size_t i) {
  Ref<VxRidArray>& b = m_ridArrays[i];
  // A retain count of 1 means that this list alone holds the block. Otherwise a private copy takes
  // over the slot, and the other holders keep the old bits. Code that writes a block in place must
  // come through here or through combineInto.
  if (b->retainCount() != 1) b = b->copy();
  return b.get();
}

Ref<VxRidArray> VxRidList::blockForRid(uint64_t rid) {
  // Clearing the low ten bits rounds down to the block start: 2500 becomes 2048.
  Ref<VxRidArray> b = platform::makeRef<VxRidArray>(rid & ~uint64_t{VxRidArray::kRidsPerArray - 1});
  b->setRid(rid);
  return b;
}

uint64_t VxRidList::_arrayCount() const { return m_ridArrays.size(); }

Ref<VxRidArray> VxRidList::_arrayAtIndex(uint64_t index) const {
  // The block itself is handed out, not a copy. While the caller holds it, its retain count is
  // above 1, so a write by this list goes to a copy.
  return index < m_ridArrays.size() ? m_ridArrays[index] : nullptr;
}

// Answers the index of the block covering rid or, when there is none, the index where such a block
// belongs. Callers must therefore check the range of the block they get. With blocks at 0, 2048
// and 4096, id 1500 gives 1, the place to insert block 1024.
uint64_t VxRidList::_findOffset(uint64_t rid) const {
  uint64_t n = m_ridArrays.size(), h = m_lastOffsetFoundAt;
  // The last hit is tried first, as neighbouring ids tend to share a block. The hint may be out of
  // date after an erase or insert; it then only splits the search at a less useful place, or is
  // ignored when past the end.
  if (h < n) {
    int64_t c = m_ridArrays[h]->rangeCompare(rid);
    if (c == 0) return h;
    return c > 0 ? _findOffsetFromLowToHigh(rid, 0, h) : _findOffsetFromLowToHigh(rid, h + 1, n);
  }
  return _findOffsetFromLowToHigh(rid, 0, n);
}

uint64_t VxRidList::_findOffsetFromLowToHigh(uint64_t rid, uint64_t low, uint64_t high) const {
  high = std::min<uint64_t>(high, m_ridArrays.size());
  low = std::min(low, high);
  while (low < high) {
    uint64_t mid = low + (high - low) / 2;
    int64_t c = m_ridArrays[mid]->rangeCompare(rid);
    if (c == 0) {
      m_lastOffsetFoundAt = mid;
      return mid;
    }
    // A positive comparison means that the block lies above rid, so the search goes on below it.
    if (c > 0)
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

void VxRidList::_addArray(Ref<VxRidArray> array) {
  ++m_changeCount;
  // An empty block would break the rule that a list holds no empty block: it adds nothing.
  if (!array || array->isEmpty()) return;
  uint64_t i = _findOffset(array->start());
  // A range that is already present is left as it is: the new block is neither merged nor swapped
  // in.
  if (i < m_ridArrays.size() && m_ridArrays[i]->inRange(array->start())) return;
  if (array->start() % VxRidArray::kRidsPerArray != 0) {
    // A block whose start is no multiple of 1024 would overlap the blocks beside it, which
    // every lookup and merge counts on never to happen: its ids join one by one instead.
    array->forEachRid([this](uint64_t rid) {
      setRid(rid);
      return true;
    });
    return;
  }
  if (m_ridArrays.empty()) m_ridArrays.reserve(64);
  // The count is read before the insert moves the block reference away.
  addToCount(array->count());
  m_ridArrays.insert(m_ridArrays.begin() + static_cast<ptrdiff_t>(i), std::move(array));
  m_isDirty = true;
}

Ref<VxRidArray> VxRidList::extractLastRidArray() {
  ++m_changeCount;
  if (m_ridArrays.empty()) return nullptr;
  // The caller receives the block whole, possibly still shared with a copy of this list. Null
  // tells it that the list is used up.
  Ref<VxRidArray> last = std::move(m_ridArrays.back());
  m_ridArrays.pop_back();
  m_isDirty = true;
  subtractFromCount(last->count());
  return last;
}

// --- Single ids ----------------------------------------------------------------------------

bool VxRidList::setRid(uint64_t rid) {
  // Raised even when the id proves to be present already, which costs an iterator no more than a
  // fresh look at its block.
  ++m_changeCount;
  uint64_t i = _findOffset(rid);
  if (i < m_ridArrays.size() && m_ridArrays[i]->inRange(rid)) {
    // Tested before mutableBlock, so that setting a present id does not duplicate a shared block.
    if (m_ridArrays[i]->isSet(rid)) return false;
    mutableBlock(i)->setRid(rid);
  } else {
    if (m_ridArrays.empty()) m_ridArrays.reserve(64);
    m_ridArrays.insert(m_ridArrays.begin() + static_cast<ptrdiff_t>(i), blockForRid(rid));
  }
  addToCount(1);
  m_isDirty = true;
  return true;
}

bool VxRidList::clearRid(uint64_t rid) {
  ++m_changeCount;
  uint64_t i = _findOffset(rid);
  // The search may give a neighbouring block that does not cover rid; this relies on such a block
  // answering that the id is not set.
  if (i >= m_ridArrays.size() || !m_ridArrays[i]->isSet(rid)) return false;
  VxRidArray* b = mutableBlock(i);
  b->clearRid(rid);
  // A block that lost its last id must go at once: isEmpty, isSubsetOf and isEqual draw
  // conclusions from the number of blocks alone.
  if (b->isEmpty()) m_ridArrays.erase(m_ridArrays.begin() + static_cast<ptrdiff_t>(i));
  subtractFromCount(1);
  m_isDirty = true;
  return true;
}

bool VxRidList::isSet(uint64_t rid) const {
  uint64_t i = _findOffset(rid);
  return i < m_ridArrays.size() && m_ridArrays[i]->isSet(rid);
}

// An empty list answers 0, and so does a list that starts with id 0; isEmpty tells them apart.
uint64_t VxRidList::firstRid() const {
  uint64_t r = 0;
  for (const auto& b : m_ridArrays) {
    if (b->firstRid(&r)) return r;
  }
  return 0;
}

uint64_t VxRidList::lastRid() const {
  uint64_t r = 0;
  for (auto it = m_ridArrays.rbegin(); it != m_ridArrays.rend(); ++it) {
    if ((*it)->lastRid(&r)) return r;
  }
  return 0;
}

// --- Set operations ------------------------------------------------------------------------
//
// The merges walk both block arrays with two indexes and skip runs of unmatched blocks
// with skipTo, which always moves forward: every step advances at least one index, so a
// walk ends whatever the blocks hold. Blocks of the receiver are compacted in place; a
// block shared with another list is copied before it is written.

void VxRidList::andRids(const VxRidList* otherList) {
  ++m_changeCount;
  RidListArgument other(this, otherList);
  // An intersection with nothing, a null list included, is empty.
  if (!other || other->m_ridArrays.empty() || m_ridArrays.empty()) {
    empty();
    return;
  }
  const Blocks& b = other->m_ridArrays;
  Blocks& a = m_ridArrays;
  const size_t nA = a.size(), nB = b.size();
  // i reads our blocks, j the other's, and w is the next slot for a kept block. Since w never
  // passes i, nothing unread is overwritten. With ours at 0, 1024, 3072 and the other's at 1024,
  // 2048, block 0 is skipped, 1024 moves to slot 0 if ids remain in it, and the erase drops the
  // rest.
  size_t i = 0, j = 0, w = 0;
  bool paired = false;
  while (i < nA && j < nB) {
    uint64_t sa = a[i]->start(), sb = b[j]->start();
    if (sa < sb) {
      size_t k = skipTo(a, i + 1, nA, sb);
      // These blocks have no partner and go whole, so a known count can be kept exact by
      // subtracting them. An unknown count saves the work of counting them.
      if (m_ridCount != kVxUnknownRidCount) {
        for (; i < k; ++i) subtractFromCount(a[i]->count());
      }
      i = k;
      m_isDirty = true;
    } else if (sa == sb) {
      // One shared block on both sides is its own intersection and stays untouched. Otherwise the
      // combined result tells whether any id is left.
      bool keep = a[i].get() == b[j].get() || VxRidArray::combineInto(a[i], *b[j], VxRidArray::Combine::And);
      paired = true;
      ++j;
      if (keep) {
        if (w != i) a[w] = std::move(a[i]);
        ++w;
      }
      ++i;
    } else {
      j = skipTo(b, j + 1, nB, sa);
    }
  }
  if (i < nA || w != i) m_isDirty = true;
  if (i < nA) paired = true;  // the rest goes: the count is recounted
  a.erase(a.begin() + static_cast<ptrdiff_t>(w), a.end());
  if (paired) {
    // The paired blocks may have lost some of their ids, and how many was not tracked.
    m_ridCount = kVxUnknownRidCount;
    m_isDirty = true;
  }
}

void VxRidList::orRids(const VxRidList* otherList) {
  ++m_changeCount;
  RidListArgument other(this, otherList);
  if (!other || other->m_ridArrays.empty()) return;
  const Blocks& b = other->m_ridArrays;
  Blocks& a = m_ridArrays;
  const size_t nA = a.size(), nB = b.size();
  size_t i = 0, j = 0;
  // Blocks may overlap by any number of ids, so the count becomes unknown after a union, even for
  // a block that both lists share.
  auto unite = [&](size_t ia, const Ref<VxRidArray>& bb) {
    if (a[ia].get() != bb.get()) VxRidArray::combineInto(a[ia], *bb, VxRidArray::Combine::Or);
    m_ridCount = kVxUnknownRidCount;
    m_isDirty = true;
  };
  auto adopt = [&](Blocks& into, const Ref<VxRidArray>& bb) {
    // Exact, because this list had no block in that range.
    addToCount(bb->count());
    into.push_back(bb);  // shared until one of the lists writes it
    m_isDirty = true;
  };
  // In place while every block of the other meets one of ours.
  while (i < nA && j < nB) {
    uint64_t sa = a[i]->start(), sb = b[j]->start();
    if (sa < sb) {
      i = skipTo(a, i + 1, nA, sb);
    } else if (sa == sb) {
      unite(i++, b[j++]);
    } else {
      // The other list has a block that belongs in front of ours. Inserting such blocks one at a
      // time would shift the tail each time, so the second phase builds a new array.
      break;
    }
  }
  if (j == nB) return;
  // What is left of the other list lies above our last block and can be appended in order.
  if (i == nA) {
    a.reserve(nA + (nB - j));
    for (; j < nB; ++j) adopt(a, b[j]);
    return;
  }
  // Blocks go in between ours: merge into a new array.
  Blocks out;
  out.reserve(std::max<size_t>(64, nA + (nB - j)));
  // The first phase has finished with these blocks. With ours at 0, 3072 and the other's at 1024,
  // 2048, 3072, it stops at i = 1, j = 0; block 0 moves over here, 1024 and 2048 are adopted, and
  // 3072 is united.
  for (size_t k = 0; k < i; ++k) out.push_back(std::move(a[k]));
  while (i < nA && j < nB) {
    uint64_t sa = a[i]->start(), sb = b[j]->start();
    if (sa < sb) {
      for (size_t k = skipTo(a, i + 1, nA, sb); i < k; ++i) out.push_back(std::move(a[i]));
    } else if (sa == sb) {
      // Uniting writes to slot i, so it must come before the block is moved out.
      unite(i, b[j++]);
      out.push_back(std::move(a[i++]));
    } else {
      for (size_t k = skipTo(b, j + 1, nB, sa); j < k; ++j) adopt(out, b[j]);
    }
  }
  // At most one of these two tails has blocks left, so the order of starts holds.
  for (; i < nA; ++i) out.push_back(std::move(a[i]));
  for (; j < nB; ++j) adopt(out, b[j]);
  a.swap(out);
}

void VxRidList::diffRids(const VxRidList* otherList) {
  ++m_changeCount;
  RidListArgument other(this, otherList);
  if (!other || other->m_ridArrays.empty() || m_ridArrays.empty()) return;
  const Blocks& b = other->m_ridArrays;
  Blocks& a = m_ridArrays;
  const size_t nA = a.size(), nB = b.size();
  size_t i = 0, j = 0, w = 0;
  auto keep = [&](size_t k) {
    if (w != k) a[w] = std::move(a[k]);
    ++w;
  };
  while (i < nA && j < nB) {
    uint64_t sa = a[i]->start(), sb = b[j]->start();
    if (sa < sb) {
      for (size_t k = skipTo(a, i + 1, nA, sb); i < k; ++i) keep(i);
    } else if (sa == sb) {
      // A block minus itself is empty, so a shared block is dropped without reading its bits. This
      // is also how a list subtracted from itself ends up empty.
      bool any = a[i].get() != b[j].get() && VxRidArray::combineInto(a[i], *b[j], VxRidArray::Combine::Diff);
      if (any) keep(i);
      ++i;
      ++j;
      m_ridCount = kVxUnknownRidCount;
      m_isDirty = true;
    } else {
      j = skipTo(b, j + 1, nB, sa);
    }
  }
  // Nothing in the other list reaches these blocks, so they stay whole.
  for (; i < nA; ++i) keep(i);
  a.erase(a.begin() + static_cast<ptrdiff_t>(w), a.end());
}

void VxRidList::andNumbers(const Value& numbers) {
  if (auto l = numbers.objectAs<VxRidList>()) {
    andRids(l.get());
  } else {
    // An intersection needs the whole other set at once, so the numbers become a list first; nil
    // becomes an empty list and thereby empties this one.
    andRids(listFromNumbers(numbers).get());
  }
}

void VxRidList::andNumbers(const platform::IndexSet& indexes) { andRids(listFromNumbers(indexes).get()); }

void VxRidList::orNumbers(const Value& numbers) {
  if (auto l = numbers.objectAs<VxRidList>()) {
    orRids(l.get());
  } else {
    forEachNumber(numbers, [&](uint64_t r) { setRid(r); });
  }
}

void VxRidList::diffNumbers(const Value& numbers) {
  if (auto l = numbers.objectAs<VxRidList>()) {
    diffRids(l.get());
  } else if (!isEmpty()) {
    forEachNumber(numbers, [&](uint64_t r) { clearRid(r); });
  }
}

// --- Comparisons -----------------------------------------------------------------------------

bool VxRidList::isSubsetOf(const VxRidList* otherList) const {
  if (otherList == this) return true;
  RidListArgument other(this, otherList);
  // A null list contains nothing, not even the empty list, while an empty list is a subset of each
  // list that exists.
  if (!other) return false;
  const Blocks& b = other->m_ridArrays;
  // No block is empty, so each of ours needs a partner and having more blocks settles the answer.
  if (m_ridArrays.size() > b.size()) return false;
  // Compared only when both counts are known, since counting could cost more than the walk it
  // saves.
  if (m_ridCount != kVxUnknownRidCount && other->m_ridCount != kVxUnknownRidCount && count() > other->count())
    return false;
  size_t j = 0;
  for (const auto& a : m_ridArrays) {
    // The search starts at j itself, not after it, because the first step has not looked at that
    // block yet.
    j = skipTo(b, j, b.size(), a->start());
    if (j == b.size() || b[j]->start() != a->start()) return false;
    if (a.get() != b[j].get() && !a->isSubsetOf(*b[j])) return false;
  }
  return true;
}

bool VxRidList::overlapsWith(const VxRidList* otherList) const {
  RidListArgument other(this, otherList);
  if (!other || other->m_ridArrays.empty() || m_ridArrays.empty()) return false;
  const Blocks& a = m_ridArrays;
  const Blocks& b = other->m_ridArrays;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    uint64_t sa = a[i]->start(), sb = b[j]->start();
    if (sa < sb) {
      i = skipTo(a, i + 1, a.size(), sb);
    } else if (sa > sb) {
      j = skipTo(b, j + 1, b.size(), sa);
    } else {
      // A shared block holds at least one id, so the same pointer on both sides is an overlap.
      if (a[i].get() == b[j].get() || a[i]->overlapsWith(*b[j])) return true;
      ++i;
      ++j;
    }
  }
  return false;
}

bool VxRidList::isEqual(const platform::Object* object) const {
  auto* list = dynamic_cast<const VxRidList*>(object);
  if (!list) return false;
  if (list == this) return true;
  RidListArgument other(this, list);
  const Blocks& b = other->m_ridArrays;
  // The cheap tests go first: lists that differ at either end or in block count are told apart
  // without comparing bits.
  if (firstRid() != other->firstRid() || lastRid() != other->lastRid() || m_ridArrays.size() != b.size()) return false;
  for (size_t k = b.size(); k-- > 0;) {
    if (m_ridArrays[k].get() != b[k].get() && !m_ridArrays[k]->isEqual(b[k].get())) return false;
  }
  return true;
}

size_t VxRidList::hash() const {
  // Built from values that isEqual compares too, so equal lists hash alike. Ids in the middle play
  // no part: {1,5,9} and {1,7,9} share a hash. A list used as a key must not change, as its hash
  // may change with it.
  uint64_t h = firstRid() * 0x9E3779B97F4A7C15ull ^ lastRid() ^ (m_ridArrays.size() << 40);
  return static_cast<size_t>(h);
}

// --- Filling from other forms ---------------------------------------------------------------

void VxRidList::setRidsUsingIndexSet(const platform::IndexSet& indexes) {
  indexes.forEachIndex([&](uint64_t r) { setRid(r); });
}

void VxRidList::setRidsUsingList(const std::string& text) {
  std::string_view rest(text);
  while (true) {
    size_t comma = rest.find(',');
    int64_t v = integerValueOf(rest.substr(0, comma));
    // Negative numbers are passed over: "12, 7,-3" adds 12 and 7. A piece without digits reads as
    // 0, so an empty text adds id 0.
    if (v >= 0) setRid(static_cast<uint64_t>(v));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

// --- Conversions ------------------------------------------------------------------------------

platform::ValueSet VxRidList::asSetOfNumbers() const {
  platform::ValueSet s;
  s.reserve(count());
  for (const auto& b : m_ridArrays) b->appendToSetOfNumbers(s);
  return s;
}

platform::ValueArray VxRidList::asArrayOfNumbers() const {
  platform::ValueArray a;
  a.reserve(count());
  for (const auto& b : m_ridArrays) b->appendToArrayOfNumbers(a);
  return a;
}

platform::IndexSet VxRidList::asIndexSet() const {
  platform::IndexSet s;
  for (const auto& b : m_ridArrays) b->appendToIndexSet(s);
  return s;
}

std::string VxRidList::asCommaSeparatedString() const {
  std::string s;
  s.reserve(1000);
  bool first = true;
  for (const auto& b : m_ridArrays) {
    b->forEachRid([&](uint64_t r) {
      if (!first) s += ',';
      first = false;
      appendDecimal(s, r);
      return true;
    });
  }
  return s;
}

std::vector<platform::ValueArray> VxRidList::asArrayOfLimitedArraysOfNumbers(uint64_t limit) const {
  // Blocks are not split, so a chunk must have room for a full one; smaller limits are raised to
  // 1024.
  const uint64_t L = std::max<uint64_t>(limit, VxRidArray::kRidsPerArray);
  uint64_t left = count();
  std::vector<platform::ValueArray> chunks(1);
  chunks.back().reserve(std::min(L, left));
  for (const auto& b : m_ridArrays) {
    platform::ValueArray& last = chunks.back();
    size_t before = last.size();
    b->appendToArrayOfNumbers(last);
    left -= std::min<uint64_t>(left, last.size() - before);
    // Closes the chunk when a full block might no longer fit, which keeps each chunk within L.
    // With limit 2000, a chunk of 900 ids stays open and one of 1000 is closed. The last chunk may
    // therefore be empty, and an empty list gives one empty chunk.
    if (L < last.size() + VxRidArray::kRidsPerArray) {
      chunks.emplace_back().reserve(std::min(L, left));
    }
  }
  return chunks;
}

std::string VxRidList::description() const {
  std::string s;
  for (const auto& b : m_ridArrays) s += b->description();
  return s + asCommaSeparatedString();
}

// --- Dirty mark ----------------------------------------------------------------------------

bool VxRidList::isDirty() const { return m_isDirty; }

void VxRidList::setIsDirty(bool dirty) { m_isDirty = dirty; }

// --- Byte form -----------------------------------------------------------------------------

platform::Bytes VxRidList::encodeAsData() const {
  // An empty list has a known count whatever was stored. Otherwise an unknown count is written as
  // it is, which saves counting here and is recognised again by setStoredCount.
  if (m_ridArrays.empty()) m_ridCount = 0;
  platform::Bytes data;
  data.reserve(3 + 64 * m_ridArrays.size());
  ridvarint::append(data, kRidListEncodingVersion);
  ridvarint::append(data, m_ridCount);
  ridvarint::append(data, m_ridArrays.size());
  for (const auto& b : m_ridArrays) b->appendToData(data);
  return data;
}

bool VxRidList::appendStoredBlock(Ref<VxRidArray> b, uint64_t& total) {
  uint64_t start = b->start();
  // Starts must be aligned and strictly ascending, because every later search depends on it; a
  // breach makes the caller reject the whole list.
  if (start % VxRidArray::kRidsPerArray != 0) return false;
  if (!m_ridArrays.empty() && start <= m_ridArrays.back()->start()) return false;
  uint32_t bits = b->bitCount();
  // The bits are the truth: a stored count that disagrees with them is replaced, while an unknown
  // one is left unknown.
  if (b->countField() != kVxUnknownRidCount && b->countField() != bits) b->countRidsNow();
  total += bits;
  // A stored block without ids is accepted but not kept, so the list still holds no empty block.
  if (bits) m_ridArrays.push_back(std::move(b));
  return true;
}

void VxRidList::setStoredCount(uint64_t stored, uint64_t total) {
  // The stored number only decides whether the count is known; its value comes from the bits.
  // Stored 7 with 5 ids found gives 5.
  m_ridCount = stored == kVxUnknownRidCount ? stored : total;
}

Ref<VxRidList> VxRidList::createWithData(std::span<const uint8_t> data) {
  const uint8_t* p = data.data();
  const uint8_t* end = p + data.size();
  uint64_t version, storedCount, n;
  if (!ridvarint::read(&p, end, &version) || version != kRidListEncodingVersion) return nullptr;
  if (!ridvarint::read(&p, end, &storedCount) || !ridvarint::read(&p, end, &n)) return nullptr;
  // Every record takes two bytes at least: a larger block count cannot be right.
  if (n > static_cast<uint64_t>(end - p) / 2) return nullptr;
  Ref<VxRidList> list = platform::makeRef<VxRidList>();
  list->m_ridArrays.reserve(std::max<uint64_t>(n, 64));
  uint64_t total = 0;
  for (uint64_t k = 0; k < n; ++k) {
    Ref<VxRidArray> b = VxRidArray::createWithBytes(&p, end);
    if (!b || !list->appendStoredBlock(std::move(b), total)) return nullptr;
  }
  // Bytes left over mean that the data is not one whole list, so nothing is returned, not even the
  // blocks already read.
  if (p != end) return nullptr;
  list->setStoredCount(storedCount, total);
  return list;
}

Ref<VxRidList> VxRidList::createWithData(const Value& data) {
  // No stored value is an empty list, whereas a value of the wrong type is an error and gives
  // null.
  if (data.isNil()) return platform::makeRef<VxRidList>();
  if (!data.isData()) return nullptr;
  return createWithData(std::span<const uint8_t>(data.bytes()));
}

// --- Keyed archive ---------------------------------------------------------------------------

void VxRidList::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeObjectForKey(Value::data(encodeAsData()), "data");
}

Ref<VxRidList> VxRidList::createWithCoder(platform::KeyedUnarchiver& coder) {
  // The key alone selects the format. Data that is present but unreadable gives null without
  // falling back to the older form.
  if (coder.containsValueForKey("data")) {
    std::optional<platform::Bytes> data = coder.decodeBytesForKey("data");
    return data ? createWithData(std::span<const uint8_t>(*data)) : nullptr;
  }
  // Older archives: the count and the archived blocks.
  uint64_t storedCount = static_cast<uint64_t>(coder.decodeIntegerForKey("count"));
  Value blocks = coder.decodeObjectForKey("array");
  if (coder.failed() || !(blocks.isNil() || blocks.isArray())) return nullptr;
  Ref<VxRidList> list = platform::makeRef<VxRidList>();
  uint64_t total = 0;
  for (const Value& v : blocks.arrayValue()) {
    Ref<VxRidArray> b = v.objectAs<VxRidArray>();
    // A copy is added because appendStoredBlock may correct the block's count, and the unarchived
    // object may have other holders.
    if (!b || !list->appendStoredBlock(b->copy(), total)) return nullptr;
  }
  list->setStoredCount(storedCount, total);
  return list;
}

// --- VxIdSequence ------------------------------------------------------------------------------

uint64_t VxRidList::idSequenceCount() const { return count(); }

void VxRidList::forEachIdInSequence(const std::function<bool(uint64_t id)>& visit) const { forEachId(visit); }

// --- Iterator steps ------------------------------------------------------------------------------

bool VxRidList::_iterNextRid(IterPosition& pos, uint64_t* out) const { return iterNextRidHere(pos, out); }

void VxRidList::_iterGotoRid(IterPosition& pos, uint64_t rid) const { iterGotoRidHere(pos, rid); }

void VxRidList::iterGotoRidHere(IterPosition& pos, uint64_t rid) const {
  // Zero is handled apart because rid - 1 would wrap round to the largest id.
  if (rid == 0) {
    pos = IterPosition{};
    return;
  }
  pos.m_atBegin = false;
  // The place is kept as the last id returned, so standing on rid - 1 makes rid the first
  // candidate. For 1024 with blocks 0 and 1024, the index is 0 and the last id 1023; the next step
  // finds nothing more in block 0 and goes on to the second block.
  pos.m_lastRid = rid - 1;
  pos.m_arrayIndex = _findOffset(rid - 1);
  pos.m_atEnd = pos.m_arrayIndex >= m_ridArrays.size();
}

bool VxRidList::iterNextRidHere(IterPosition& pos, uint64_t* out) const {
  // The first round may find the place out of date and repair it; the second then reads from the
  // repaired place.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (pos.m_atEnd) return false;
    const size_t n = m_ridArrays.size();
    uint64_t i = pos.m_arrayIndex;
    // The index holds if its block covers the last id, or if that id would still be looked for
    // there. If block 1024 is erased from 0, 1024, 2048 after id 1030 was returned, index 1 now
    // means 2048 and is still right. If a block goes in before ours, the test fails and the place
    // is found again.
    if (i < n && (m_ridArrays[i]->inRange(pos.m_lastRid) || _findOffset(pos.m_lastRid) == i)) {
      const VxRidArray& b = *m_ridArrays[i];
      bool found = pos.m_atBegin ? b.firstRid(out) : b.nextRidAfterRid(out, pos.m_lastRid);
      while (!found && ++i < n) found = m_ridArrays[i]->firstRid(out);
      if (!found) {
        pos.m_arrayIndex = n;
        // The end is remembered, so ids added later are not returned until the iterator is moved.
        pos.m_atEnd = true;
        return false;
      }
      pos.m_arrayIndex = i;
      pos.m_lastRid = *out;
      pos.m_atBegin = false;
      return true;
    }
    // The list changed so that the last id's block is elsewhere: find the place again.
    if (pos.m_atBegin) {
      iterGotoRidHere(pos, 0);
      pos.m_atEnd = n == 0;
    } else if (pos.m_lastRid == UINT64_MAX) {
      // No id lies above the largest one, and adding 1 would wrap to 0 and start the walk over.
      pos.m_atEnd = true;
    } else {
      // Going to the last id plus 1 restores the same last id with a fresh block index.
      iterGotoRidHere(pos, pos.m_lastRid + 1);
    }
  }
  return false;
}

}  // namespace JVMB_QUILLA
