#pragma once
// WZPlaceUuidSelect: the select of place criteria by uuid: the versions attached to given
// places. It loads the places of the uuids while it renders, then renders one statement over
// the place-for-version table that binds their ids. Uuids come from stored queries: they are
// bound, never written into the SQL; members that are no texts are left out.
//
// Threading: built on one thread, then only read; rendering looks the places up afresh.
//
//   auto s = WZPlaceUuidSelect::selectForQualifierFirstValue(26, Value(uuid));   // the others

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"
#include "query/WZSelect.h"

namespace QZN {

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
