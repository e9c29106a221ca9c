#pragma once
// Helpers of the lists of entries kept in ascending order of their order numbers: the
// manual sort orders' entries and the stacks' members.
//
// Threading: the helpers read the lists through their locked snapshots and the entries
// through their own locked getters; any thread may call them.
//
//   std::vector<Ref<WZStackEntry>> members = wzEntriesOf<WZStackEntry>(rows);
//   wzSortByOrderNumber(members);

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "sql/VxLockedArray.h"
#include "sql/VxLockedCollection.h"
#include "store/VxModelCollections.h"

namespace QZN {

// The records of class E among the rows.
template <class E>
std::vector<platform::Ref<E>> wzEntriesOf(const std::optional<JVMB_QUILLA::VxModelSet>& rows) {
  std::vector<platform::Ref<E>> entries;
  if (rows)
    for (const auto& row : *rows)
      if (platform::Ref<E> entry = platform::refCast<E>(row)) entries.push_back(entry);
  return entries;
}

// Sorts ascending by order number; equal numbers keep their order.
template <class E>
void wzSortByOrderNumber(std::vector<platform::Ref<E>>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const platform::Ref<E>& a, const platform::Ref<E>& b) {
    return a->orderNumber() < b->orderNumber();
  });
}

// A position of `entry`'s order number by binary search, or kVxNotFound. With equal order
// numbers in the list it is the position of some entry of that number, not necessarily
// `entry`.
template <class E>
size_t wzIndexOfEntryByOrderNumber(const platform::Ref<JVMB_QUILLA::VxLockedArray<platform::Ref<E>>>& list,
                                   const E* entry) {
  if (!list || !entry) return JVMB_QUILLA::kVxNotFound;
  JVMB_QUILLA::VxSnapshot<platform::Ref<E>> entries = list->snapshot();
  uint64_t number = entry->orderNumber();
  size_t low = 0, high = entries->size();
  while (low != high) {
    size_t middle = (low + high) / 2;
    uint64_t at = (*entries)[middle]->orderNumber();
    if (number < at)
      high = middle;
    else if (number == at)
      return middle;
    else
      low = middle + 1;
  }
  return JVMB_QUILLA::kVxNotFound;
}

// The position of `entry` itself: the binary search, and where it lands on another entry
// of the same number, the entry's own position.
template <class E>
size_t wzPositionOfEntry(const platform::Ref<JVMB_QUILLA::VxLockedArray<platform::Ref<E>>>& list,
                         const platform::Ref<E>& entry) {
  if (!list || !entry) return JVMB_QUILLA::kVxNotFound;
  size_t found = wzIndexOfEntryByOrderNumber(list, entry.get());
  if (found != JVMB_QUILLA::kVxNotFound && list->objectAtIndex(found).get() == entry.get()) return found;
  return list->indexOfObjectIdenticalTo(entry);
}

// "  <entry>\n" per entry, `notLoaded` for a nil list, `none` for an empty one.
template <class E>
std::string wzDescribeEntries(const platform::Ref<JVMB_QUILLA::VxLockedArray<platform::Ref<E>>>& list,
                              const char* notLoaded, const char* none) {
  if (!list) return notLoaded;
  if (list->count() == 0) return none;
  std::string out;
  for (const platform::Ref<E>& entry : *list) out += "  " + entry->description() + "\n";
  return out;
}

}  // namespace QZN
