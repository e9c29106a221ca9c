#pragma once
// WZPlaceNameSelect: the select of place-name criteria. The places live in
// the properties file and the table that ties them to versions in the library file, so it
// finds its place ids with a query of its own while it renders, then renders one statement
// over the place-for-version table that binds them ("select distinct versionId from
// WZPlaceForVersion where placeId in (#?)"). Names come from stored queries:
// they are bound, never written into the SQL.
//
// Threading: built on one thread, then only read; rendering looks the places up afresh.
//
//   auto s = WZPlaceNameSelect::selectForQualifierFirstValue(23, Value("Par"));
//   Ref<VxRidList> ids = s->matchingVersionIdsLimitedToFromDatabase(nullptr, db);

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"
#include "query/WZSelect.h"

namespace QZN {

class WZWhereClause;
class WZWherePredicate;

// The versions whose places have a name matching a condition on the place-name table.
class WZPlaceNameSelect : public WZSelect {
  QUILLAN_CLASS
 public:
  WZPlaceNameSelect();
  ~WZPlaceNameSelect() override;

  static Ref<WZPlaceNameSelect> selectPlaceNamesLike(const Ref<WZWherePredicate>& predicate);
  // A text criterion on place names: 23-28, 31 and 32 a like select of the (decomposed)
  // text, inverted for 24, 26, 31 and 32; 29 and 30 the versions without and with a place;
  // nil for the others and without a value.
  static Ref<WZSelect> selectForQualifierFirstValue(int64_t qualifier, const Value& firstValue);

  const Ref<WZWhereClause>& placesLike() const { return _placesLike; }
  void setPlacesLike(Ref<WZWhereClause> clause) { _placesLike = std::move(clause); }
  const Ref<WZSelect>& versionIdsForPlaceIdsQuery() const { return _versionIdsForPlaceIdsQuery; }
  void setVersionIdsForPlaceIdsQuery(Ref<WZSelect> s) { _versionIdsForPlaceIdsQuery = std::move(s); }

  // The version query binding the ids of the places with a matching name (an empty set
  // when none matches); nil without a condition. The limit is applied by the base class.
  std::optional<std::string> queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
      platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList* limit,
      WZDatabase* database) const override;
  std::string descriptionWithIndent(int64_t level) const override;

 private:
  Ref<WZSelect> _versionIdsForPlaceIdsQuery;
  Ref<WZWhereClause> _placesLike;
};

}  // namespace QZN
