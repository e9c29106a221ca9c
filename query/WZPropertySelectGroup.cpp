// Property select groups: one statement over the properties file, after the string selection.
#include "query/WZPropertySelectGroup.h"

#include "library/database/WZDatabase.h"
#include "platform/Class.h"
#include "query/WZBindingVariable.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxRidList;
using platform::makeRef;
using platform::Ref;
using platform::Value;

// Runs a group of property criteria in up to two database passes. When a string selection is set,
// the first pass fills a list of string ids. The second renders the combined statement, with that
// list handed over as a binding variable, and collects the version ids. Both passes use the same
// property database and the same canceler.
QUILLAN_DEFINE_CLASS(WZPropertySelectGroup, WZSelectGroup, nullptr, nullptr)

WZPropertySelectGroup::~WZPropertySelectGroup() = default;

Ref<WZPropertySelectGroup> WZPropertySelectGroup::groupWithCombineSubQueries(
    int32_t combine, const std::vector<Ref<WZSelect>>& subQueries) {
  return makeRef<WZPropertySelectGroup>(combine, subQueries);
}

Ref<VxRidList> WZPropertySelectGroup::matchingVersionIdsLimitedToFromDatabase(const VxRidList* limit,
                                                                              WZDatabase* database) {
  auto result = makeRef<VxRidList>();
  if (limit && limit->isEmpty()) return result;
  Ref<JVMB_QUILLA::VxKDatabaseManager> properties = database ? database->propertyDatabaseManager() : nullptr;
  if (!properties) return result;
  WZBindingVariables variables;
  if (_stringSelectionSelect) {
    platform::ValueArray values;
    // The string select gets variables of its own, so whatever it sets does not reach the main
    // statement.
    WZBindingVariables own;
    auto strings = makeRef<VxRidList>();
    if (std::optional<std::string> sql =
            _stringSelectionSelect->queryWithBindingValuesBindingVariablesFromDatabase(values, own, database))
      database->insertIntoRidListFromDatabaseMgrCancelerIdsForQueryWithArgs(
          strings.get(), properties.get(), canceler().get(), *sql, Value::array(values));
    // The list is set even when the string select rendered no SQL, so the main statement gets an
    // empty list and not a missing variable. It must be in place before the rendering below, which
    // is given these variables.
    variables[kMatchingStringIdsVarName] = Value(strings);
  }
  platform::ValueArray values;
  std::optional<std::string> sql =
      queryWithBindingValuesBindingVariablesLimitedToFromDatabase(values, variables, limit, database);
  if (sql)
    database->insertIntoRidListFromDatabaseMgrCancelerIdsForQueryWithArgs(result.get(), properties.get(),
                                                                          canceler().get(), *sql, Value::array(values));
  // The intersection holds the result to the limit exactly, however loosely the statement applied
  // it: limit 3, 9 and rows 3, 5, 9 give 3, 9.
  if (limit) result->andRids(limit);
  return result;
}

std::string WZPropertySelectGroup::descriptionWithIndent(int64_t level) const {
  std::string text = WZSelectGroup::descriptionWithIndent(level);
  if (_stringSelectionSelect)
    text +=
        WZWherePredicate::indentForLevel(level) + "String Selection Select:" + _stringSelectionSelect->description();
  return text;
}

}  // namespace QZN
