// The R*Tree side table of bounding boxes.
#include "store/VxRTreeIndexEntity.h"

#include "sql/VxKDatabaseManager.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxRTreeIndexEntity, VxEntity, nullptr, nullptr)

VxRTreeIndexEntity::VxRTreeIndexEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager,
                                       VxDatabase* database)
    : VxEntity(std::move(tableName), std::move(databaseManager), database) {
  // TODO(r-tree table)
}
VxRTreeIndexEntity::~VxRTreeIndexEntity() = default;

void VxRTreeIndexEntity::updateRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(
    const Value&, double, double, double, double) {
  // TODO(r-tree table)
}
void VxRTreeIndexEntity::createRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitudeScaleFactor(
    const Value&, double, double, double, double, int64_t) {
  // TODO(r-tree table)
}
void VxRTreeIndexEntity::createRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(
    const Value&, double, double, double, double) {
  // TODO(r-tree table)
}
bool VxRTreeIndexEntity::createTableIfMissing() { return false; }  // TODO(r-tree table)
void VxRTreeIndexEntity::addRTreeMinFieldNameMaxFieldName(const std::string&, const std::string&) {}  // TODO(r-tree table)

}  // namespace JVMB_QUILLA
