#pragma once
// WZInvertSelect: the ids of the limit (or of all versions) that its inner node does not
// match. It has no SQL text: an inversion exists only in evaluation.
//
// Threading: as WZSelect.
//
//   auto notFlagged = WZInvertSelect::invertSelect(flaggedSelect);

#include "query/WZSelect.h"

namespace QZN {

class WZInvertSelect : public WZSelect {
  QUILLAN_CLASS
 public:
  // initWithSelect: (the inner node may be nil).
  explicit WZInvertSelect(Ref<WZSelect> select);
  ~WZInvertSelect() override;
  static Ref<WZInvertSelect> invertSelect(Ref<WZSelect> select);

  const Ref<WZSelect>& select() const { return _select; }

  // Nil.
  std::optional<std::string> queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
      platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList* limit,
      WZDatabase* database) const override;
  // A copy of the limit, or of all versions, minus the inner node's ids.
  Ref<VxRidList> matchingVersionIdsLimitedToFromDatabase(const VxRidList* limit, WZDatabase* database) override;
  std::string descriptionWithIndent(int64_t level) const override;

 private:
  Ref<WZSelect> _select;
};

}  // namespace QZN
