// The translation of stored queries into select trees.
#include "query/WZSelect.h"
#include "query/WZWhereClause.h"

namespace QZN {

// TODO(translation): filters into groups of their subqueries' selects.
platform::Ref<WZSelect> WZSelect::selectFromFilter(WZMultiItemQuery*) { return nullptr; }

// TODO(translation): criteria by their type.
platform::Ref<WZSelect> WZSelect::selectFromSingleItemQuery(WZSingleItemQuery*) { return nullptr; }

// TODO(stored queries): the criterion's qualifier, values and dateFromDateOffset into
// dateSelectForQualifierFirstValueSecondValue, then its setIsValid.
platform::Ref<WZSelect> WZSelect::dateSelectFromSingleItemQuery(WZSingleItemQuery*) { return nullptr; }

// TODO(any-text search): keywords, places, persons and text properties.
platform::Ref<WZSelect> WZSelect::anyTextSelectForTypeQualifierSearchValue(int32_t, int64_t, const platform::Value&) {
  return nullptr;
}

// TODO(any-text search): the number condition.
platform::Ref<WZWhereClause> WZSelect::anyTextNumberSearch(const platform::Value&) { return nullptr; }

}  // namespace QZN
