// Row-id indexes: lists of ids keyed by a field value.
#include "store/VxRidIndex.h"

#include "sql/VxLockedDictionary.h"
#include "sql/VxValueSelector.h"
#include "store/VxModel.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxRidIndex, platform::Object, nullptr, nullptr)

VxRidIndex::VxRidIndex(std::string indexName, std::string returnsIdColumn, Ref<VxRidIndexEntity> indexEntity)
    : _indexName(std::move(indexName)), _returnsIdColumn(std::move(returnsIdColumn)),
      _indexEntity(std::move(indexEntity)) {
  // TODO(row-id indexes)
}
VxRidIndex::VxRidIndex(std::string indexName, Ref<VxRidIndexEntity> indexEntity)
    : VxRidIndex(std::move(indexName), VxModelId, std::move(indexEntity)) {}
VxRidIndex::~VxRidIndex() = default;

std::string VxRidIndex::convertValueToIndexKey(const Value&) const { return kRidIndexNullValue; }  // TODO(row-id indexes)
Value VxRidIndex::valueForModel(const VxModel*) const { return Value(); }  // TODO(row-id indexes)
uint64_t VxRidIndex::idForModel(const VxModel*) const { return 0; }  // TODO(row-id indexes)
Ref<VxRidList> VxRidIndex::indexForValue(const Value&) const { return nullptr; }  // TODO(row-id indexes)
Ref<VxRidList> VxRidIndex::indexForValueCreateIfMissing(const Value&, bool) { return nullptr; }  // TODO(row-id indexes)
void VxRidIndex::setIndexForValue(Ref<VxRidList>, const Value&) {}  // TODO(row-id indexes)
void VxRidIndex::dropIndexForValue(const Value&) {}  // TODO(row-id indexes)
bool VxRidIndex::isEmpty() const { return true; }  // TODO(row-id indexes)
void VxRidIndex::addToIndex(const VxModel*) {}  // TODO(row-id indexes)
void VxRidIndex::addToIndexForIdForValue(uint64_t, const Value&) {}  // TODO(row-id indexes)
void VxRidIndex::updateIndexForIdForValue(uint64_t, const Value&) {}  // TODO(row-id indexes)
void VxRidIndex::updateIndexForValue(const VxModel*, const Value&) {}  // TODO(row-id indexes)
void VxRidIndex::removeFromIndex(const VxModel*) {}  // TODO(row-id indexes)
void VxRidIndex::removeRidFromIndex(uint64_t) {}  // TODO(row-id indexes)
void VxRidIndex::removeRidsFromIndex(VxRidList*) {}  // TODO(row-id indexes)
void VxRidIndex::andRids(VxRidList*) {}  // TODO(row-id indexes)
void VxRidIndex::copyFromIndex(VxRidIndex*) {}  // TODO(row-id indexes)
void VxRidIndex::loadIndex() {}  // TODO(row-id indexes)
void VxRidIndex::saveIndex() {}  // TODO(row-id indexes)
void VxRidIndex::forceSaveIndex() {}  // TODO(row-id indexes)
std::string VxRidIndex::description() const { return {}; }  // TODO(row-id indexes)

}  // namespace JVMB_QUILLA
