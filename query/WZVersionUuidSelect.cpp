// Version-uuid selects: version ids by the uuids another table's rows name.
#include "query/WZVersionUuidSelect.h"

#include "platform/Class.h"
#include "query/WZWhereClause.h"
#include "store/VxRidList.h"

namespace QZN {

QUILLAN_DEFINE_CLASS(WZVersionUuidSelect, WZSelect, nullptr, nullptr)

WZVersionUuidSelect::~WZVersionUuidSelect() = default;

std::optional<std::string> WZVersionUuidSelect::queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
    platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList* limit,
    WZDatabase* database) const {
  std::optional<std::string> where;
  if (whereClause()) {
    where = whereClause()->queryWithBindingValuesBindingVariablesFromDatabase(bindingValues, variables, database);
    // A clause that renders no text fails the whole select. Going on without it would take the
    // uuids of every row in the table, which is right only when there is no clause at all.
    if (!where) return std::nullopt;
  }
  // The inner select yields uuids and the outer one turns them into version ids. Column
  // versionUuid of table WZImageAdjustment gives "... v.uuid in (select distinct versionUuid from
  // WZImageAdjustment where ...)".
  std::string text = "select distinct v.modelId from WZVersion v where v.uuid in (select distinct " + selectColumn() +
                     " from " + table();
  if (where) text += " where " + *where;
  // The limit holds version ids, so it must stand outside the inner parentheses, on v.modelId. It
  // adds text but no entry to bindingValues.
  if (limit) return text + ") and " + idWindow("v.modelId", *limit) + "\n";
  return text + ")\n";
}

std::string WZVersionUuidSelect::descriptionWithIndent(int64_t level) const {
  return WZWherePredicate::indentForLevel(level) +
         "select distinct v.versonId from WZVersion v where v.uuid in (select distinct " + selectColumn() + " from " +
         table() + " where " + (whereClause() ? whereClause()->description() : std::string("(null)")) + ")\n";
}

}  // namespace QZN
