// The table that stores the row-id indexes of one entity.
#include "store/VxRidIndexEntity.h"

#include "sql/VxKDatabaseManager.h"
#include "sql/VxLockedDictionary.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxRidIndexEntity, VxEntity, nullptr, nullptr)

VxRidIndexEntity::VxRidIndexEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager,
                                   VxDatabase* database)
    : VxEntity(std::move(tableName), std::move(databaseManager), database) {
  // TODO(row-id indexes)
}
VxRidIndexEntity::~VxRidIndexEntity() = default;
Ref<VxKPreparedSql> VxRidIndexEntity::updateRidIndexSql() { return nullptr; }  // TODO(row-id indexes)
void VxRidIndexEntity::updateRidIndexIndexNameValue(VxRidList*, const std::string&, const std::string&) {}  // TODO(row-id indexes)
void VxRidIndexEntity::deleteForIndexName(const std::string&) {}  // TODO(row-id indexes)
void VxRidIndexEntity::deleteForIndexNameValue(const std::string&, const std::string&) {}  // TODO(row-id indexes)
Ref<VxRidIndexLists> VxRidIndexEntity::ridIndexesByValueForIndexName(const std::string&) {
  return nullptr;  // TODO(row-id indexes)
}

}  // namespace JVMB_QUILLA
