// Entity definition: fields, special columns, indexes, table creation, the in-memory
// filter registry, the type tables and the hooks.
#include "store/VxEntity.h"

#include "sql/VxKDatabaseManager.h"
#include "sql/VxLockedDictionary.h"
#include "sql/VxLockedSet.h"
#include "store/VxLockedRidList.h"
#include "store/VxModel.h"
#include "store/VxModelFilter.h"
#include "store/VxRidIndex.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidIter.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxEntity, platform::Object, nullptr, nullptr)

VxEntity::VxEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager, VxDatabase* database)
    : _database(database), _databaseManager(std::move(databaseManager)), _tableName(std::move(tableName)) {
  initialize();
  _inMemoryFilters = VxFilterDictionary::dictionary();
  _entityMemoryFilters = VxFilterDictionary::dictionary();
  _commonQueries = VxStatementCache::dictionary();
  _commonDistinctQueries = VxStatementCache::dictionary();
  _commonUpdates = VxStatementCache::dictionary();
  _commonModifies = VxStatementCache::dictionary();
  _commonMultiUpdates = VxStatementCache::dictionary();
  _commonDeletes = VxStatementCache::dictionary();
  _reusableStrings = VxLockedSet<platform::Value>::set();
  _cachedModelsByUuid = VxLockedDictionary<std::string, Ref<VxModel>>::dictionary();
  _cachedModelsById = VxLockedDictionary<uint64_t, Ref<VxModel>>::dictionary();
  _cachedModelIdList = platform::makeRef<VxLockedRidList>();
}

VxEntity::~VxEntity() = default;

Ref<VxEntity> VxEntity::createWithTableNameForDatabaseManager(std::string, Ref<VxKDatabaseManager>) {
  return nullptr;  // TODO(entity definition)
}

void VxEntity::initialize() {}

void VxEntity::addFieldWithTypeOptionsChangeMask(const std::string&, int32_t, int32_t, uint64_t) {
  // TODO(entity definition)
}
void VxEntity::addDerivedFieldWithType(const std::string&, int32_t) {}  // TODO(entity definition)
void VxEntity::addMultiColumnIndexUnique(const std::vector<std::string>&, bool) {}  // TODO(entity definition)
void VxEntity::setRidIndexEntity(Ref<VxRidIndexEntity> e) { _ridIndexEntity = std::move(e); }
void VxEntity::addRidIndexForField(const std::string&) {}  // TODO(entity definition)
void VxEntity::setModelClass(const platform::Class* c) { _modelClass = c; }  // TODO(entity definition)

Ref<VxFieldDef> VxEntity::fieldDefForField(const std::string&) const { return nullptr; }  // TODO(entity definition)
std::vector<Ref<VxFieldDef>> VxEntity::fieldDefsForFields(const std::vector<std::string>&) const {
  return {};  // TODO(entity definition)
}
int32_t VxEntity::typeForField(const std::string&) const { return 0; }  // TODO(entity definition)
std::vector<int32_t> VxEntity::fieldTypesForFields(const std::vector<std::string>&) const {
  return {};  // TODO(entity definition)
}
bool VxEntity::hasIndexForField(const std::string&) const { return false; }  // TODO(entity definition)
uint64_t VxEntity::changeMaskForField(const std::string&) const { return 0; }  // TODO(entity definition)
std::vector<std::string> VxEntity::autoLoadFields() const { return {}; }  // TODO(entity definition)
std::string VxEntity::allFieldsList() { return {}; }  // TODO(entity definition)
std::string VxEntity::autoLoadFieldList() { return {}; }  // TODO(entity definition)
Ref<VxRidIndex> VxEntity::ridIndexForFieldName(const std::string&) const { return nullptr; }  // TODO(entity definition)

std::optional<std::string> VxEntity::stringForSqlType(int32_t) { return std::nullopt; }  // TODO(entity definition)
std::optional<std::string> VxEntity::sqlTypeStringForSqlType(int32_t) { return std::nullopt; }  // TODO(entity definition)
std::optional<std::string> VxEntity::classForSqlType(int32_t) { return std::nullopt; }  // TODO(entity definition)
std::optional<std::string> VxEntity::readerForSqlType(int32_t) { return std::nullopt; }  // TODO(entity definition)
std::optional<std::string> VxEntity::indexedReaderForSqlType(int32_t) { return std::nullopt; }  // TODO(entity definition)
bool VxEntity::needRetainForSqlType(int32_t) { return false; }  // TODO(entity definition)

bool VxEntity::createTableIfMissing() { return false; }  // TODO(entity definition)
int64_t VxEntity::createIndexOnColumnNamesUnique(const std::vector<std::string>&, bool) {
  return 0;  // TODO(entity definition)
}

Ref<VxModelFilter> VxEntity::registerEntityMemoryFilterForWhere(const std::string&) {
  return nullptr;  // TODO(entity definition)
}
Ref<VxModelFilter> VxEntity::entityMemoryFilterForWhere(const std::string&) const {
  return nullptr;  // TODO(entity definition)
}
Ref<VxModelFilter> VxEntity::inMemoryFilterForWhere(const std::string&) { return nullptr; }  // TODO(entity definition)

std::string VxEntity::description() const { return _tableName; }  // TODO(entity definition)
bool VxEntity::_logErrors() const { return _databaseManager && _databaseManager->logErrors(); }

void VxEntity::setupIntrospection() {}
void VxEntity::updateModel(VxModel*) {}
void VxEntity::reportCachedSql() {}
void VxEntity::whereUsed(const std::string&) {}
Value VxEntity::loadInfoDictionariesFromResultSet(VxKResultSet*) { return Value(); }
std::vector<std::string> VxEntity::infoDictionaryColumns() { return {}; }

}  // namespace JVMB_QUILLA
