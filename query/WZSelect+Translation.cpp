// The translation of stored queries into select trees.
#include "query/WZSelect.h"
#include "query/WZWhereClause.h"

namespace QZN {

// TODO(translation): filters into groups of their subqueries' selects.
platform::Ref<WZSelect> WZSelect::selectFromFilter(WZMultiItemQuery*) { return nullptr; }

// TODO(translation): criteria by their type.
platform::Ref<WZSelect> WZSelect::selectFromSingleItemQuery(WZSingleItemQuery*) { return nullptr; }

// TODO(date criteria): relative dates, date values, periods and loose components.
platform::Ref<WZSelect> WZSelect::dateSelectFromSingleItemQuery(WZSingleItemQuery*) { return nullptr; }

// TODO(date criteria): one step of the lexicographic comparison.
void WZSelect::addRelativeSelectForKeyPathComparatorValueToRelativeSelectsUsingEqualitySelects(
    const std::string&, const std::string&, const platform::Value&, std::vector<platform::Ref<WZSelect>>&,
    std::vector<platform::Ref<WZSelect>>&) {}

}  // namespace QZN
