// Query conveniences of the connection: one query, column 0 of the first row as a single
// value, column 0 of every row as an array or a set, or columns 0 and 1 as a dictionary.
// Every form closes its result set, also when a throwing connection raises inside.

#include <sqlite3.h>

#include "platform/Exception.h"
#include "sql/VxKDatabaseManager.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;
using platform::ValueArray;

// Collections

template <class Add>
Value VxKDatabaseManager::collect(const VxKSqlSource& sql, const Value& args, Value container, Add add) {
  // Shared loop of the array, set and dictionary forms. The caller fixes the kind of container and
  // `add` decides what each row contributes to it.
  Ref<VxKPreparedSql> statement = sql.statementOn(Ref<VxKDatabaseManager>(this));
  Ref<VxKResultSet> rs = statement ? statement->queryWithArgsCanceler(args, nullptr) : nullptr;
  // A source without a statement and a query without a result set give nil, the same answer as a
  // query without rows.
  if (!rs) return Value();
  try {
    while (rs->next()) add(*rs, container);
  } catch (const platform::Exception&) {
    // Answer what was gathered so far.
  }
  // Reached after a raise as well, because the handler above swallows it; the rows gathered before
  // the raise stay in the container.
  rs->close();
  // An empty container becomes nil, so callers test for nil and do not receive an empty
  // collection.
  return container.count() ? container : Value();
}

namespace {

// Adds a getter's answer for column 0 to an array or a set, skipping nil.
template <class Getter>
auto addColumn0(Getter getter) {
  // The getter is captured by value because the lambda outlives this call: collect() runs it once
  // per row later.
  return [getter](VxKResultSet& rs, Value& container) {
    Value v = (rs.*getter)(Value(0));
    if (v.isNil()) return;
    // A container that is not an array is taken to be a set, so this helper does not fit the
    // dictionary forms.
    if (container.isArray()) {
      container.mutableArray().push_back(std::move(v));
    } else {
      // A set keeps one of equal values: rows a, b, a give three members in an array but two here.
      container.mutableSet().insert(std::move(v));
    }
  };
}

}  // namespace

Value VxKDatabaseManager::arrayOfStringsForQueryWithArgs(const VxKSqlSource& sql, const Value& args) {
  // The array keeps the row order of the query, so an "order by" in the SQL carries through to the
  // answer.
  return collect(sql, args, Value::array(), addColumn0(&VxKResultSet::stringForColumnIndexNumber));
}

Value VxKDatabaseManager::setOfStringsForQueryWithArgs(const VxKSqlSource& sql, const Value& args) {
  return collect(sql, args, Value::set(), addColumn0(&VxKResultSet::stringForColumnIndexNumber));
}

Value VxKDatabaseManager::setOfNumbersForQueryWithArgs(const VxKSqlSource& sql, const Value& args) {
  return collect(sql, args, Value::set(), addColumn0(&VxKResultSet::numberForColumnIndexNumber));
}

Value VxKDatabaseManager::setOfDatesForQueryWithArgs(const VxKSqlSource& sql, const Value& args) {
  return collect(sql, args, Value::set(), addColumn0(&VxKResultSet::dateForColumnIndexNumber));
}

Value VxKDatabaseManager::dictionaryWithKeySelectorValueSelectorForQueryWithArgs(ColumnGetter keyGetter,
                                                                                 ColumnGetter valueGetter,
                                                                                 const VxKSqlSource& sql,
                                                                                 const Value& args) {
  // Capturing by reference is enough here, since collect() finishes all its calls before this
  // function returns.
  return collect(sql, args, Value::dictionary(), [&](VxKResultSet& rs, Value& container) {
    Value key = (rs.*keyGetter)(Value(0));
    Value value = (rs.*valueGetter)(Value(1));
    // A row lacking either side is skipped whole and does not remove an earlier entry: rows (a, 1)
    // and (a, NULL) leave a with 1.
    if (key.isNil() || value.isNil()) return;
    container.mutableDictionary()[std::move(key)] = std::move(value);  // a later row wins
  });
}

Value VxKDatabaseManager::dictionaryOfStringsForQueryWithArgs(const VxKSqlSource& sql, const Value& args) {
  return dictionaryWithKeySelectorValueSelectorForQueryWithArgs(&VxKResultSet::stringForColumnIndexNumber,
                                                                &VxKResultSet::stringForColumnIndexNumber, sql, args);
}

// Keys are read as text, as in the string form; only the getter for column 1 differs.
Value VxKDatabaseManager::dictionaryOfDatesForQueryWithArgs(const VxKSqlSource& sql, const Value& args) {
  return dictionaryWithKeySelectorValueSelectorForQueryWithArgs(&VxKResultSet::stringForColumnIndexNumber,
                                                                &VxKResultSet::dateForColumnIndexNumber, sql, args);
}

// Single values

template <class T, class Read>
T VxKDatabaseManager::singleValue(const VxKSqlSource& sql, const ValueArray& varArgs, T noRow, Read read) {
  // Shared path of the single value forms. `noRow` is the answer for a missing statement, a
  // missing result set, a query without rows and a raise, so callers cannot tell these cases
  // apart.
  Ref<VxKPreparedSql> statement = sql.statementOn(Ref<VxKDatabaseManager>(this));
  if (!statement) return noRow;
  // The statement gathers the loose arguments itself, because a "#?" placeholder takes a whole
  // list as one argument.
  Ref<VxKResultSet> rs = statement->queryWithArgs(statement->gatherArgsFromVarArgs(varArgs));
  if (!rs) return noRow;
  T answer = noRow;
  try {
    // Only the first row is stepped to; further rows are dropped when the result set closes.
    if (rs->next()) answer = read(*rs);
  } catch (const platform::Exception&) {
    answer = noRow;
  }
  rs->close();
  // The answer was read into its own variable before the close, so it does not depend on the row
  // still being current.
  return answer;
}

std::optional<platform::Date> VxKDatabaseManager::dateForQueryVarArgs(const VxKSqlSource& sql, const ValueArray& a) {
  // The template type is named outright because std::nullopt alone would not let the compiler
  // deduce the optional.
  return singleValue<std::optional<platform::Date>>(sql, a, std::nullopt,
                                                    [](VxKResultSet& rs) { return rs.dateForColumnIndex(0); });
}

std::optional<platform::Bytes> VxKDatabaseManager::dataForQueryVarArgs(const VxKSqlSource& sql, const ValueArray& a) {
  return singleValue<std::optional<platform::Bytes>>(sql, a, std::nullopt,
                                                     [](VxKResultSet& rs) { return rs.dataForColumnIndex(0); });
}

Value VxKDatabaseManager::numberForQueryVarArgs(const VxKSqlSource& sql, const ValueArray& a) {
  // Here "no row" is a nil Value, not an empty optional as in the date, data and string forms.
  return singleValue<Value>(sql, a, Value(), [](VxKResultSet& rs) { return rs.numberForColumnIndex(0); });
}

std::optional<std::string> VxKDatabaseManager::stringForQueryVarArgs(const VxKSqlSource& sql, const ValueArray& a) {
  return singleValue<std::optional<std::string>>(sql, a, std::nullopt,
                                                 [](VxKResultSet& rs) { return rs.stringForColumnIndex(0); });
}

double VxKDatabaseManager::doubleForQueryVarArgs(const VxKSqlSource& sql, const ValueArray& a) {
  // 0.0 is also a possible stored value, so this form suits queries where no row and zero mean the
  // same.
  return singleValue<double>(sql, a, 0.0, [](VxKResultSet& rs) { return rs.doubleForColumnIndex(0); });
}

bool VxKDatabaseManager::boolForQueryVarArgs(const VxKSqlSource& sql, const ValueArray& a) {
  // No row reads as false, which suits existence tests such as "select 1 from ... where ...".
  return singleValue<bool>(sql, a, false, [](VxKResultSet& rs) { return rs.boolForColumnIndex(0); });
}

int64_t VxKDatabaseManager::intForQueryVarArgs(const VxKSqlSource& sql, const ValueArray& a) {
  // -1 stands for no row or a failed query, which keeps a count of 0 distinct: "select count(*)"
  // on an empty table still has one row, holding 0. A stored -1 looks like no row.
  return singleValue<int64_t>(sql, a, -1, [](VxKResultSet& rs) { return rs.intForColumnIndex(0); });
}

int64_t VxKDatabaseManager::longLongForQueryVarArgs(const VxKSqlSource& sql, const ValueArray& a) {
  return singleValue<int64_t>(sql, a, -1, [](VxKResultSet& rs) { return rs.longLongForColumnIndex(0); });
}

int64_t VxKDatabaseManager::longForQueryVarArgs(const VxKSqlSource& sql, const ValueArray& a) {
  return singleValue<int64_t>(sql, a, -1, [](VxKResultSet& rs) { return rs.longForColumnIndex(0); });
}

}  // namespace JVMB_QUILLA
