#pragma once
// WZVersionUuidSelect: the version ids whose uuids its column, table and where clause
// select ("select distinct v.modelId from WZVersion v where v.uuid in (...)"). Its table,
// which may have no entity, picks the connection.
//
// Threading: as WZSelect.
//
//   auto adjusted = WZSelect::selectFromTableWhere<WZVersionUuidSelect>("versionUuid", "WZImageAdjustment", where);

#include "query/WZSelect.h"

namespace QZN {

class WZVersionUuidSelect : public WZSelect {
  QUILLAN_CLASS
 public:
  using WZSelect::WZSelect;
  ~WZVersionUuidSelect() override;

  std::optional<std::string> queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
      platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList* limit,
      WZDatabase* database) const override;
  std::string descriptionWithIndent(int64_t level) const override;
};

}  // namespace QZN
