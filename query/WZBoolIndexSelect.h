#pragma once
// WZBoolIndexSelect: a select of "modelId" from "WZVersion" on "isFlagged" or "isHidden",
// answered from the list of versions with the flag set: the version table's row-id index of
// the field, else the admin blob "flaggedVersionIds" / "hiddenVersionIds".
//
// Threading: as WZSelect.
//
//   auto flagged = WZSelect::selectFromTableWherePredicate<WZBoolIndexSelect>("modelId", "WZVersion",
//       WZWherePredicate::predicateWithKeyComparatorValue("isFlagged", "=", Value(1)));

#include "query/WZSelect.h"

namespace QZN {

class WZBoolIndexSelect : public WZSelect {
  QUILLAN_CLASS
 public:
  using WZSelect::WZSelect;
  ~WZBoolIndexSelect() override;

  // A new list; nil for a key or a condition it does not answer.
  Ref<VxRidList> matchingVersionIdsLimitedToFromDatabase(const VxRidList* limit, WZDatabase* database) override;
  // The versions with the flag set; nil when the database keeps no such list.
  static Ref<VxRidList> versionIdsWithFlag(const std::string& key, WZDatabase* database);
};

}  // namespace QZN
