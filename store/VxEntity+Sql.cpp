// Entity SQL text and statement caches: the generated texts, the six two-level caches,
// the insert statements, re-preparation and the shared texts.
#include "store/VxEntity.h"

#include "sql/VxKDatabaseManager.h"
#include "sql/VxLockedDictionary.h"
#include "sql/VxLockedSet.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

std::string VxEntity::selectPrefixForColumn(const std::string&) const { return {}; }  // TODO(entity SQL text)
std::string VxEntity::selectPrefixForColumns(const std::vector<std::string>&) const { return {}; }  // TODO(entity SQL text)
std::string VxEntity::selectDistinctPrefixForColumn(const std::string&) const { return {}; }  // TODO(entity SQL text)
Ref<VxKPreparedSql> VxEntity::sqlForSelectWhere(const std::string&, const std::string&) {
  return nullptr;  // TODO(entity SQL text)
}
Ref<VxKPreparedSql> VxEntity::sqlForSelectOfWhere(const std::vector<std::string>&, const std::string&) {
  return nullptr;  // TODO(entity SQL text)
}
Ref<VxKPreparedSql> VxEntity::sqlForSelectWhere(const std::string&) { return nullptr; }  // TODO(entity SQL text)
Ref<VxKPreparedSql> VxEntity::sqlForSelectDistinctWhere(const std::string&, const std::string&) {
  return nullptr;  // TODO(entity SQL text)
}
Ref<VxKPreparedSql> VxEntity::sqlForUpdateOfFieldWhere(const std::string&, const std::string&) {
  return nullptr;  // TODO(entity SQL text)
}
Ref<VxKPreparedSql> VxEntity::sqlForUpdateOfField(const std::string&) { return nullptr; }  // TODO(entity SQL text)
Ref<VxKPreparedSql> VxEntity::sqlForModifyOfFieldWhere(const std::string&, const std::string&) {
  return nullptr;  // TODO(entity SQL text)
}
Ref<VxKPreparedSql> VxEntity::sqlForModifyOfField(const std::string&) { return nullptr; }  // TODO(entity SQL text)
Ref<VxKPreparedSql> VxEntity::sqlForUpdateOf(const std::vector<std::string>&) { return nullptr; }  // TODO(entity SQL text)
Ref<VxKPreparedSql> VxEntity::sqlForDeleteWhere(const std::string&) { return nullptr; }  // TODO(entity SQL text)
Ref<VxKPreparedSql> VxEntity::persistModelSql() { return nullptr; }  // TODO(entity SQL text)
Ref<VxKPreparedSql> VxEntity::copyRecordSql() { return nullptr; }  // TODO(entity SQL text)
std::vector<std::string> VxEntity::persistFields() { return autoLoadFields(); }
void VxEntity::refreshPreparedSql() {}  // TODO(entity SQL text)
Value VxEntity::reusableString(const Value& text) { return text; }  // TODO(entity SQL text)

Ref<VxKPreparedSql> VxEntity::cachedQueryInDictionarySelectListWhereClause(const Ref<VxStatementCache>&,
                                                                           const std::string&,
                                                                           const std::string&) const {
  return nullptr;  // TODO(entity SQL text)
}
Ref<VxKPreparedSql> VxEntity::setCachedQueryInDictionarySelectListWhereClause(const std::string&,
                                                                              const Ref<VxStatementCache>&,
                                                                              const std::string&,
                                                                              const std::string&) {
  return nullptr;  // TODO(entity SQL text)
}

std::string VxEntity::makeList(const std::vector<std::string>&) { return {}; }  // TODO(entity SQL text)
std::string VxEntity::makeUpdateList(const std::vector<std::string>&) { return {}; }  // TODO(entity SQL text)
void VxEntity::addObjectOrNullToArray(const Value& object, platform::ValueArray& array) {
  array.push_back(object.isNil() ? Value::null() : object);
}
platform::ValueArray VxEntity::newLoadDataFromResultSetForFieldsWithDefs(VxKResultSet*,
                                                                         const std::vector<Ref<VxFieldDef>>&) {
  return {};  // TODO(entity SQL text)
}

}  // namespace JVMB_QUILLA
