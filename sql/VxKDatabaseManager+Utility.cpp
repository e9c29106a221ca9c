// Query conveniences of the connection: one query, column 0 of the first row as a single
// value, column 0 of every row as an array or a set, or columns 0 and 1 as a dictionary.

#include "sql/VxKDatabaseManager.h"

namespace JVMB_QUILLA {

using platform::Value;
using platform::ValueArray;

// TODO(query conveniences): every member below answers its no-row value.
Value VxKDatabaseManager::arrayOfStringsForQueryWithArgs(const VxKSqlSource&, const Value&) { return {}; }
Value VxKDatabaseManager::setOfStringsForQueryWithArgs(const VxKSqlSource&, const Value&) { return {}; }
Value VxKDatabaseManager::setOfNumbersForQueryWithArgs(const VxKSqlSource&, const Value&) { return {}; }
Value VxKDatabaseManager::setOfDatesForQueryWithArgs(const VxKSqlSource&, const Value&) { return {}; }
Value VxKDatabaseManager::dictionaryWithKeySelectorValueSelectorForQueryWithArgs(ColumnGetter, ColumnGetter,
                                                                                 const VxKSqlSource&,
                                                                                 const Value&) {
  return {};
}
Value VxKDatabaseManager::dictionaryOfStringsForQueryWithArgs(const VxKSqlSource&, const Value&) { return {}; }
Value VxKDatabaseManager::dictionaryOfDatesForQueryWithArgs(const VxKSqlSource&, const Value&) { return {}; }
std::optional<platform::Date> VxKDatabaseManager::dateForQueryVarArgs(const VxKSqlSource&, const ValueArray&) {
  return {};
}
std::optional<platform::Bytes> VxKDatabaseManager::dataForQueryVarArgs(const VxKSqlSource&, const ValueArray&) {
  return {};
}
Value VxKDatabaseManager::numberForQueryVarArgs(const VxKSqlSource&, const ValueArray&) { return {}; }
std::optional<std::string> VxKDatabaseManager::stringForQueryVarArgs(const VxKSqlSource&, const ValueArray&) {
  return {};
}
double VxKDatabaseManager::doubleForQueryVarArgs(const VxKSqlSource&, const ValueArray&) { return 0.0; }
bool VxKDatabaseManager::boolForQueryVarArgs(const VxKSqlSource&, const ValueArray&) { return false; }
int64_t VxKDatabaseManager::intForQueryVarArgs(const VxKSqlSource&, const ValueArray&) { return -1; }
int64_t VxKDatabaseManager::longLongForQueryVarArgs(const VxKSqlSource&, const ValueArray&) { return -1; }
int64_t VxKDatabaseManager::longForQueryVarArgs(const VxKSqlSource&, const ValueArray&) { return -1; }

}  // namespace JVMB_QUILLA
