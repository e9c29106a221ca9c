#pragma once
// WZPlaceNameSelect and WZPlaceUuidSelect: the selects of place criteria. The places live in
// the properties file and the table that ties them to versions in the library file, so each
// finds its place ids with a query of its own while it renders, then renders one statement
// over the place-for-version table that binds them ("select distinct versionId from
// WZPlaceForVersion where placeId in (#?)"). Names and uuids come from stored queries:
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

// The versions attached to given places, by uuid.
class WZPlaceUuidSelect : public WZSelect {
  QUILLAN_CLASS
 public:
  WZPlaceUuidSelect();
  ~WZPlaceUuidSelect() override;

  // Members that are not texts are left out.
  static Ref<WZPlaceUuidSelect> selectPlacesForPlaceUuids(const platform::ValueArray& uuids);
  // 25 and 26 with a value (an array of uuids, or one): the versions in those places, for 26
  // the others; nil for the rest.
  static Ref<WZSelect> selectForQualifierFirstValue(int64_t qualifier, const Value& firstValue);

  const std::vector<std::string>& placeUuids() const { return _placeUuids; }
  void setPlaceUuids(std::vector<std::string> uuids) { _placeUuids = std::move(uuids); }
  const Ref<WZSelect>& versionIdsForPlaceIdsQuery() const { return _versionIdsForPlaceIdsQuery; }
  void setVersionIdsForPlaceIdsQuery(Ref<WZSelect> s) { _versionIdsForPlaceIdsQuery = std::move(s); }

  // The version query binding the ids of the places of the uuids (uuids without a place
  // left out); nil without uuids.
  std::optional<std::string> queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
      platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList* limit,
      WZDatabase* database) const override;
  std::string descriptionWithIndent(int64_t level) const override;

 private:
  Ref<WZSelect> _versionIdsForPlaceIdsQuery;
  std::vector<std::string> _placeUuids;
};

}  // namespace QZN
