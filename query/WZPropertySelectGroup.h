#pragma once
// WZPropertySelectGroup: property selects combined into one statement over the properties
// file. A string selection (the ids of the interned texts that match) may run first; its
// list is bound wherever a member names the variable "matchingStringIds".
//
// Threading: as WZSelect.
//
//   auto group = WZPropertySelectGroup::groupWithCombineSubQueries(WZSelectGroup::kUnion, {});
//   group->setStringSelectionSelect(likeSelect);

#include "query/WZSelectGroup.h"

namespace QZN {

class WZPropertySelectGroup : public WZSelectGroup {
  QUILLAN_CLASS
 public:
  using WZSelectGroup::WZSelectGroup;
  ~WZPropertySelectGroup() override;

  static Ref<WZPropertySelectGroup> groupWithCombineSubQueries(int32_t combine,
                                                               const std::vector<Ref<WZSelect>>& subQueries);

  const Ref<WZSelect>& stringSelectionSelect() const { return _stringSelectionSelect; }
  void setStringSelectionSelect(Ref<WZSelect> select) { _stringSelectionSelect = std::move(select); }

  // Runs the string selection once (its ids under "matchingStringIds"), then the group's
  // statement, both on the properties file; within the limit.
  Ref<VxRidList> matchingVersionIdsLimitedToFromDatabase(const VxRidList* limit, WZDatabase* database) override;
  std::string descriptionWithIndent(int64_t level) const override;

 private:
  Ref<WZSelect> _stringSelectionSelect;
};

}  // namespace QZN
