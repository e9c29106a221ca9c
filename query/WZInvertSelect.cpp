// Inverted selects: the limit, or all versions, minus the inner node's ids.
#include "query/WZInvertSelect.h"

#include "platform/Class.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxRidList;
using platform::Ref;

QUILLAN_DEFINE_CLASS(WZInvertSelect, WZSelect, nullptr, nullptr)

WZInvertSelect::WZInvertSelect(Ref<WZSelect> select) : _select(std::move(select)) {}

WZInvertSelect::~WZInvertSelect() = default;

Ref<WZInvertSelect> WZInvertSelect::invertSelect(Ref<WZSelect> select) {
  return platform::makeRef<WZInvertSelect>(std::move(select));
}

std::optional<std::string> WZInvertSelect::queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
    platform::ValueArray&, WZBindingVariables&, const VxRidList*, WZDatabase*) const {
  return std::nullopt;
}

// The inner node gets the same limit, as ids outside it could not change the result. With limit
// {1, 2, 3} and inner ids {2} the result is {1, 3}.
Ref<VxRidList> WZInvertSelect::matchingVersionIdsLimitedToFromDatabase(const VxRidList* limit, WZDatabase* database) {
  // Must be a list of its own, because the subtraction below changes it in place.
  Ref<VxRidList> result = copyOfLimitOrAllVersions(limit, database);
  if (_select) {
    // When the inner node answers nil, nothing is subtracted and the whole limit remains.
    if (Ref<VxRidList> inner = _select->matchingVersionIdsLimitedToFromDatabase(limit, database))
      result->diffRids(inner.get());
  }
  return result;
}

std::string WZInvertSelect::descriptionWithIndent(int64_t level) const {
  // The indent is already written, so the inner text starts at level 0 to follow on the same line.
  return WZWherePredicate::indentForLevel(level) +
         "INVERT: " + (_select ? _select->descriptionWithIndent(0) : std::string("(null)"));
}

}  // namespace QZN
