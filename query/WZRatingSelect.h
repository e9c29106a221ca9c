#pragma once
// WZRatingSelect: a select of "modelId" from "WZVersion" on "mainRating", answered from the
// database's rating index (list operations on lists in memory; no statement runs). Every
// answer is a fresh list: the index's lists are never changed. A comparator it does not
// know falls back to the SQL of WZSelect.
//
// Threading: as WZSelect.
//
//   auto rated3 = WZSelect::selectFromTableWherePredicate<WZRatingSelect>("modelId", "WZVersion",
//       WZWherePredicate::predicateWithKeyComparatorValue("mainRating", ">=", Value(3)));

#include "query/WZSelect.h"

namespace QZN {

class WZRatingSelect : public WZSelect {
  QUILLAN_CLASS
 public:
  using WZSelect::WZSelect;
  ~WZRatingSelect() override;

  Ref<VxRidList> matchingVersionIdsLimitedToFromDatabase(const VxRidList* limit, WZDatabase* database) override;
};

}  // namespace QZN
