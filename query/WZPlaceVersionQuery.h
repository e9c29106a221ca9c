#pragma once
// The statement template the place selects share: the versions of given place ids
// ("select distinct versionId from WZPlaceForVersion where placeId in (#?)"), the ids bound
// by the owner after the template's own values.

#include <optional>
#include <string>

#include "library/entities/WZPlaceForVersionEntity.h"
#include "platform/Value.h"
#include "query/WZSelect.h"
#include "query/WZWhereClause.h"
#include "query/WZWherePredicate.h"

namespace QZN {

// "select distinct versionId from WZPlaceForVersion where placeId in (#?)", the ids bound by
// the owner.
inline platform::Ref<WZSelect> placeVersionQuery() {
  return WZSelect::selectFromTableWherePredicate(
      WZPlaceForVersionVersionId, WZPlaceForVersionTableName,
      WZWherePredicate::predicateWithKeyPredicateType(WZPlaceForVersionPlaceId, WZWherePredicate::kInList));
}

// Renders the version query and binds the place ids after its own values.
inline std::optional<std::string> renderPlaceVersionQuery(const platform::Ref<WZSelect>& query,
                                                          platform::ValueSet placeIds,
                                                          platform::ValueArray& bindingValues,
                                                          WZBindingVariables& variables, WZDatabase* database) {
  if (!query) return std::nullopt;
  platform::ValueArray values;
  std::optional<std::string> text =
      query->queryWithBindingValuesBindingVariablesFromDatabase(values, variables, database);
  if (!text) return std::nullopt;
  values.push_back(platform::Value::set(std::move(placeIds)));
  bindingValues.insert(bindingValues.end(), values.begin(), values.end());
  return text;
}

inline std::string placeVersionQueryDescription(const platform::Ref<WZSelect>& query, int64_t level) {
  return WZWherePredicate::indentForLevel(level) + (query ? query->descriptionWithIndent(0) : std::string("\n"));
}

}  // namespace QZN
