#include "sql/VxKPreparedSql.h"

#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxKPreparedSql, platform::Object, nullptr, nullptr)

Ref<VxKPreparedSql> VxKSqlSource::statementOn(const Ref<VxKDatabaseManager>& db) const {
  if (!_isText) return _statement;
  return platform::makeRef<VxKPreparedSql>(db, _text, false);
}

VxKPreparedSql::VxKPreparedSql(Ref<VxKDatabaseManager> db, std::string sql, bool)
    : _DB(std::move(db)), _sql(std::move(sql)) {}  // TODO(statement core): preparation

VxKPreparedSql::~VxKPreparedSql() = default;

uint64_t VxKPreparedSql::numberOfArguments() const { return 0; }  // TODO(statement core)
uint64_t VxKPreparedSql::countBindPoints(const VxKSqlSource&) { return 0; }  // TODO(statement core)
Value VxKPreparedSql::gatherArgsForSqlVarArgs(const VxKSqlSource&, const platform::ValueArray&) {
  return Value();  // TODO(statement core)
}
Value VxKPreparedSql::gatherArgsFromVarArgs(const platform::ValueArray&) const {
  return Value();  // TODO(statement core)
}
bool VxKPreparedSql::expandSqlForArgs(const Value&) { return false; }  // TODO(statement core)
bool VxKPreparedSql::prepare() { return false; }                       // TODO(statement core)
int64_t VxKPreparedSql::bindArguments(const Value&) { return 25; }     // TODO(statement core)
Ref<VxKResultSet> VxKPreparedSql::queryWithArgsCanceler(const Value&, VxKCanceler*) {
  return nullptr;  // TODO(statement core)
}
Ref<VxKResultSet> VxKPreparedSql::queryWithArgs(const Value& args) {
  return queryWithArgsCanceler(args, nullptr);
}
bool VxKPreparedSql::updateWithArgs(const Value&) { return false; }  // TODO(statement core)
void VxKPreparedSql::close() {}                                      // TODO(statement core)
void VxKPreparedSql::reprepareSql() {}                               // TODO(statement core)
void VxKPreparedSql::finalizeSql() {}                                // TODO(statement core)
void VxKPreparedSql::finalizeSqlNoLock() {}                          // TODO(statement core)
std::string VxKPreparedSql::questionMarkList(uint64_t) { return ""; }          // TODO(statement core)
std::string VxKPreparedSql::generateQuestionMarkList(uint64_t) { return ""; }  // TODO(statement core)
std::string VxKPreparedSql::escapeLikeSpecialChars(const std::string& t) { return t; }  // TODO(statement core)
std::string VxKPreparedSql::description() const { return ""; }  // TODO(statement core)
Ref<VxKPreparedSql> VxKPreparedSql::statementForRun() { return Ref<VxKPreparedSql>(this); }
int VxKPreparedSql::startRun(const Value&) { return 21; }  // TODO(statement core)
void VxKPreparedSql::endRun() {}

}  // namespace JVMB_QUILLA
