#pragma once
// IndexSet: the platform's set of unsigned indexes, held as sorted ranges that neither
// overlap nor touch. Adding in ascending order appends or extends the last range.
//
//   IndexSet s;
//   s.addIndexesInRange(10, 3);   // 10, 11, 12
//   s.addIndex(13);               // one range: 10..13
//
// Thread safety: none; a value type like the platform's other collections.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

class IndexSet {
 public:
  struct Range {
    uint64_t location = 0;
    uint64_t length = 0;
    uint64_t last() const { return location + length - 1; }
    bool operator==(const Range&) const = default;
  };

  IndexSet() = default;

  void addIndex(uint64_t index) { addIndexesInRange(index, 1); }
  // Adds location .. location + length - 1; nothing for a length of 0. A range that would
  // run past the largest index is cut there.
  void addIndexesInRange(uint64_t location, uint64_t length) {
    if (length == 0) return;
    if (length - 1 > UINT64_MAX - location) length = UINT64_MAX - location + 1;
    Range r{location, length};
    if (!ranges_.empty() && ranges_.back().location <= location) {
      Range& b = ranges_.back();
      if (b.last() == UINT64_MAX || location <= b.last() + 1) {
        uint64_t last = std::max(b.last(), r.last());
        b.length = last - b.location + 1;
        return;
      }
      ranges_.push_back(r);
      return;
    }
    // First range whose end reaches location - 1 (may merge), then swallow what r covers.
    auto it = std::lower_bound(ranges_.begin(), ranges_.end(), location,
                               [](const Range& x, uint64_t loc) { return loc > 0 && x.last() < loc - 1; });
    uint64_t first = location, last = r.last();
    auto end = it;
    while (end != ranges_.end() && (last == UINT64_MAX || end->location <= last + 1)) {
      first = std::min(first, end->location);
      last = std::max(last, end->last());
      ++end;
    }
    it = ranges_.erase(it, end);
    ranges_.insert(it, Range{first, last - first + 1});
  }

  bool containsIndex(uint64_t index) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), index,
                               [](uint64_t i, const Range& x) { return i < x.location; });
    return it != ranges_.begin() && index <= std::prev(it)->last();
  }
  uint64_t count() const {
    uint64_t n = 0;
    for (const Range& r : ranges_) n += r.length;
    return n;
  }
  bool isEmpty() const { return ranges_.empty(); }
  const std::vector<Range>& ranges() const { return ranges_; }

  // Calls f(index) for every index, ascending.
  template <class F>
  void forEachIndex(F&& f) const {
    for (const Range& r : ranges_) {
      for (uint64_t i = 0; i < r.length; ++i) f(r.location + i);
    }
  }

  bool operator==(const IndexSet&) const = default;

 private:
  std::vector<Range> ranges_;
};

}  // namespace platform
