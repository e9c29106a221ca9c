#pragma once
// WZNullAtEndSortDescriptor: a sort rule over a key path whose missing values sort after
// the present ones, ascending and descending alike. Missing is nil, and also the null
// placeholder, which has no comparison of its own; two missing values are equal, so a
// stable sort keeps their order and the next rule decides.
//
//   auto byDate = makeRef<WZNullAtEndSortDescriptor>("imageDate", false);
//   SortDescriptor::sortArrayUsingDescriptors(versions, {byDate});   // newest first, undated last
//
// Thread safety: immutable; may be used from any thread.

#include <string>

#include "platform/Class.h"
#include "platform/SortDescriptor.h"

namespace QZN {

class WZNullAtEndSortDescriptor : public platform::SortDescriptor {
  QUILLAN_CLASS
 public:
  WZNullAtEndSortDescriptor(std::string key, bool ascending, std::string selector = "compare")
      : SortDescriptor(std::move(key), ascending, std::move(selector)) {}

  // Both values present: the comparison, negated when descending; only a's value missing:
  // 1; only b's: -1; both: 0.
  int compareObjectToObject(const platform::Value& a, const platform::Value& b) const override;
};

}  // namespace QZN
