// Plain select nodes: SQL text, evaluation into row-id lists, values and descriptions.
#include "query/WZSelect.h"

#include <cinttypes>
#include <cstdio>

#include "library/database/WZDatabase.h"
#include "library/database/WZRatingIndexAccess.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "query/WZWhereClause.h"
#include "sql/VxKCanceler.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxEntity.h"
#include "store/VxFieldDef.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxEntity;
using JVMB_QUILLA::VxRidList;
using platform::makeRef;
using platform::Ref;
using platform::Value;

// Turns one column, one table and an optional condition into a single "select distinct" statement,
// runs it on the database manager of the table's entity, and collects the result as a row-id list
// or as a typed set of column values. Both evaluations render the text first, which also fills the
// values to bind, and wait for outstanding writes before querying. Values and variables are locals
// of each evaluation, so repeated runs share nothing but the node's fields.
QUILLAN_DEFINE_CLASS(WZSelect, platform::Object, nullptr, nullptr)

WZSelect::WZSelect(std::string selectColumn, std::string table, Ref<WZWhereClause> whereClause)
    : _selectColumn(std::move(selectColumn)), _table(std::move(table)), _whereClause(std::move(whereClause)) {}

WZSelect::WZSelect() = default;
WZSelect::~WZSelect() = default;

// A null predicate gives a null clause, not an empty one: the statement then has no condition and
// selects every row, whereas a clause that renders nothing suppresses the statement.
Ref<WZWhereClause> WZSelect::clauseOfPredicate(const Ref<WZWherePredicate>& predicate) {
  return predicate ? WZWhereClause::andClause({predicate}) : nullptr;
}

void WZSelect::setWhereClause(Ref<WZWhereClause> where) { _whereClause = std::move(where); }

void WZSelect::setCanceler(Ref<JVMB_QUILLA::VxKCanceler> canceler) { _canceler = std::move(canceler); }

// The window covers the span, not the exact ids: a limit of 3, 7 and 20 gives "between 3 and 20",
// which also admits 5. Callers that need the exact limit must intersect afterwards.
std::string WZSelect::idWindow(const std::string& column, const VxRidList& limit) {
  // Ids are 64-bit: the window's ends are written in full.
  char bounds[64];
  // The longest text fits: 9 characters for " between ", 20 for each number, 5 for " and ", 1 for
  // the parenthesis and the terminator make 56 of 64.
  std::snprintf(bounds, sizeof bounds, " between %" PRIu64 " and %" PRIu64 ")", limit.firstRid(), limit.lastRid());
  return "(" + column + bounds;
}

std::optional<std::string> WZSelect::queryWithBindingValuesBindingVariablesLimitedToFromDatabase(
    platform::ValueArray& bindingValues, WZBindingVariables& variables, const VxRidList* limit,
    WZDatabase* database) const {
  std::optional<std::string> where;
  if (_whereClause) {
    where = _whereClause->queryWithBindingValuesBindingVariablesFromDatabase(bindingValues, variables, database);
    // A condition that renders nothing must not widen into every row.
    if (!where) return std::nullopt;
  }
  std::string text = "select distinct " + _selectColumn + " from " + _table;
  if (limit) {
    // The bounds are written as digits, not placeholders, so putting the window ahead of the
    // condition keeps the bound values in placeholder order.
    text += " where " + idWindow(_selectColumn, *limit);
    if (where) text += " and " + *where;
  } else if (where) {
    text += " where " + *where;
  }
  return text + "\n";
}

Ref<VxEntity> WZSelect::entityForQuery(WZDatabase* database) const {
  if (!database) return nullptr;
  Ref<VxEntity> entity = database->entityForTable(_table);
  return entity ? entity : database->versionEntity();
}

// Fills the list in place. Without a database, entity or connection the list stays as it was, so
// the caller sees no matches rather than an error.
void WZSelect::insertIdsForQuery(VxRidList* list, const std::string& sql, const platform::ValueArray& values,
                                 WZDatabase* database) const {
  Ref<VxEntity> entity = entityForQuery(database);
  if (!entity) return;
  // Must come before the query, or rows still waiting to be written could be missing from the
  // result.
  entity->waitForOutstandingWrites();
  Ref<JVMB_QUILLA::VxKDatabaseManager> connection = entity->databaseMgr();
  if (!connection) return;
  database->insertIntoRidListFromDatabaseMgrCancelerIdsForQueryWithArgs(list, connection.get(), _canceler.get(), sql,
                                                                        Value::array(values));
}

Ref<VxRidList> WZSelect::matchingVersionIdsLimitedToFromDatabase(const VxRidList* limit, WZDatabase* database) {
  auto list = makeRef<VxRidList>();
  // An empty list has no first or last id to build a window from, so this must precede the
  // rendering.
  if (limit && limit->isEmpty()) return list;
  platform::ValueArray values;
  WZBindingVariables variables;
  std::optional<std::string> sql =
      queryWithBindingValuesBindingVariablesLimitedToFromDatabase(values, variables, limit, database);
  if (!sql) {
    platform::consoleLog("WZSelect: no SQL for the condition of " + description() + "; no version matches");
    return list;
  }
  insertIdsForQuery(list.get(), *sql, values, database);
  // Removes the ids that lie inside the window but not in the limit, such as 5 for a limit of 3, 7
  // and 20.
  if (limit) list->andRids(limit);
  return list;
}

Value WZSelect::matchingObjectsFromDatabase(WZDatabase* database) const {
  platform::ValueArray values;
  WZBindingVariables variables;
  std::optional<std::string> sql = queryWithBindingValuesBindingVariablesFromDatabase(values, variables, database);
  if (!sql) return Value();
  Ref<VxEntity> entity = entityForQuery(database);
  if (!entity) return Value();
  entity->waitForOutstandingWrites();
  Ref<JVMB_QUILLA::VxKDatabaseManager> connection = entity->databaseMgr();
  if (!connection) return Value();
  // The column's field type picks the call that reads the rows. A type not listed here runs no
  // query at all.
  switch (entity->typeForField(_selectColumn)) {
    case JVMB_QUILLA::kIntegerPrimaryKey:
    case JVMB_QUILLA::kIntegerAsNumber:
    case JVMB_QUILLA::kInteger:
    case JVMB_QUILLA::kBool:
    case JVMB_QUILLA::kDecimal:
    case JVMB_QUILLA::kDecimalAsNumber:
      return connection->setOfNumbersForQueryWithArgs(*sql, Value::array(values));
    case JVMB_QUILLA::kTimestamp:
    case JVMB_QUILLA::kTimestampAsTimeInterval:
      return connection->setOfDatesForQueryWithArgs(*sql, Value::array(values));
    case JVMB_QUILLA::kVarchar:
    case JVMB_QUILLA::kVarcharPrimaryKey:
      return connection->setOfStringsForQueryWithArgs(*sql, Value::array(values));
    default:
      return Value();
  }
}

std::optional<std::string> WZSelect::combineAsString(int32_t combine) {
  switch (combine) {
    case 0:
      return "intersect";
    case 1:
      return "union";
    case 2:
      return "except";
    default:
      return std::nullopt;
  }
}

// Copies in both cases because the result belongs to the caller, who may change it in place; the
// limit and the rating index's list must stay unaffected.
Ref<VxRidList> WZSelect::copyOfLimitOrAllVersions(const VxRidList* limit, WZDatabase* database) {
  if (limit) return limit->copy();
  Ref<WZRatingIndexAccess> ratings = database ? database->ratingIndex() : nullptr;
  Ref<VxRidList> all = ratings ? ratings->allVersionIds() : nullptr;
  return all ? all->copy() : makeRef<VxRidList>();
}

// Uses the clause's description instead of its SQL, so it needs no database or bound values and
// still works for logging a condition that rendered no SQL.
std::string WZSelect::descriptionWithIndent(int64_t level) const {
  std::string text = WZWherePredicate::indentForLevel(level) + "select distinct " + _selectColumn + " from " + _table;
  if (_whereClause) text += " where " + _whereClause->description();
  return text + "\n";
}

}  // namespace QZN
