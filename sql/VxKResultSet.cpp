#include "sql/VxKResultSet.h"

#include "sql/VxKDatabaseManager.h"
#include "sql/VxKPreparedSql.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxKResultSet, platform::Object, nullptr, nullptr)

// TODO(result sets): every member below answers its failure value.
VxKResultSet::VxKResultSet(Ref<VxKPreparedSql> sql, VxKCanceler* canceler)
    : _preparedSql(std::move(sql)), _canceler(canceler) {}
Ref<VxKResultSet> VxKResultSet::resultSetWithPreparedSqlCanceler(Ref<VxKPreparedSql> sql,
                                                                 VxKCanceler* canceler) {
  return Ref<VxKResultSet>(new VxKResultSet(std::move(sql), canceler));
}
Ref<VxKResultSet> VxKResultSet::resultSetWithPreparedSql(Ref<VxKPreparedSql> sql) {
  return resultSetWithPreparedSqlCanceler(std::move(sql), nullptr);
}
VxKResultSet::~VxKResultSet() = default;
void VxKResultSet::setPreparedSql(Ref<VxKPreparedSql> sql) { _preparedSql = std::move(sql); }
void VxKResultSet::setCanceler(Ref<VxKCanceler> c) { _canceler = std::move(c); }
std::string VxKResultSet::query() const { return ""; }
const std::unordered_map<std::string, int64_t>& VxKResultSet::columnNameToIndexMap() {
  return _columnNameToIndexMap;
}
int64_t VxKResultSet::columnIndexForName(const std::string&) { return -1; }
bool VxKResultSet::next() { return false; }
bool VxKResultSet::canceled() const { return _canceler && _canceler->canceled(); }
void VxKResultSet::close() {}
std::string VxKResultSet::description() const { return ""; }
Value VxKResultSet::numberWithLongLong(int64_t v) { return Value(v); }
void VxKResultSet::setupColumnNames() {}
int64_t VxKResultSet::intForColumnIndex(int64_t) const { return 0; }
int64_t VxKResultSet::longLongForColumnIndex(int64_t) const { return 0; }
int64_t VxKResultSet::longForColumnIndex(int64_t) const { return 0; }
double VxKResultSet::doubleForColumnIndex(int64_t) const { return 0; }
double VxKResultSet::timeIntervalForColumnIndex(int64_t) const { return 0; }
bool VxKResultSet::boolForColumnIndex(int64_t) const { return false; }
std::optional<std::string> VxKResultSet::stringForColumnIndex(int64_t) const { return {}; }
const char* VxKResultSet::bytesForColumnIndex(int64_t) const { return nullptr; }
std::optional<platform::Date> VxKResultSet::dateForColumnIndex(int64_t) const { return {}; }
Value VxKResultSet::doubleNumberForColumnIndex(int64_t) const { return {}; }
Value VxKResultSet::intNumberForColumnIndex(int64_t) const { return {}; }
Value VxKResultSet::numberForColumnIndex(int64_t) const { return {}; }
std::optional<platform::Bytes> VxKResultSet::dataForColumnIndex(int64_t) const { return {}; }
int64_t VxKResultSet::intForColumn(const std::string&) { return 0; }
int64_t VxKResultSet::longLongForColumn(const std::string&) { return 0; }
int64_t VxKResultSet::longForColumn(const std::string&) { return 0; }
double VxKResultSet::doubleForColumn(const std::string&) { return 0; }
double VxKResultSet::timeIntervalForColumn(const std::string&) { return 0; }
bool VxKResultSet::boolForColumn(const std::string&) { return false; }
std::optional<std::string> VxKResultSet::stringForColumn(const std::string&) { return {}; }
const char* VxKResultSet::bytesForColumn(const std::string&) { return nullptr; }
std::optional<platform::Date> VxKResultSet::dateForColumn(const std::string&) { return {}; }
Value VxKResultSet::numberForColumn(const std::string&) { return {}; }
std::optional<platform::Bytes> VxKResultSet::dataForColumn(const std::string&) { return {}; }
Value VxKResultSet::stringForColumnIndexNumber(const Value&) const { return {}; }
Value VxKResultSet::dateForColumnIndexNumber(const Value&) const { return {}; }
Value VxKResultSet::numberForColumnIndexNumber(const Value&) const { return {}; }
Value VxKResultSet::dataForColumnIndexNumber(const Value&) const { return {}; }

}  // namespace JVMB_QUILLA
