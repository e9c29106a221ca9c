/*
 * Compares two objects by their values at one key path. Missing values are settled before the
 * direction is applied, so the negation for descending order reaches only a pair of present
 * values.
 */
#include "library/model/WZNullAtEndSortDescriptor.h"

#include "platform/KeyValue.h"

namespace QZN {

using platform::Value;

int WZNullAtEndSortDescriptor::compareObjectToObject(const Value& a, const Value& b) const {
  Value va = platform::valueForKeyPath(a, key());
  Value vb = platform::valueForKeyPath(b, key());
  const bool aMissing = va.isNilOrNull();
  const bool bMissing = vb.isNilOrNull();
  if (aMissing || bMissing) return aMissing == bMissing ? 0 : aMissing ? 1 : -1;
  int c = compareValues(va, vb);
  return ascending() ? c : -c;
}

QUILLAN_DEFINE_CLASS(WZNullAtEndSortDescriptor, platform::SortDescriptor, nullptr, nullptr)

}  // namespace QZN
