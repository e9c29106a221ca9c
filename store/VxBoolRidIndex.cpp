// The row-id index of a boolean field: the lists "1" and "0".
#include "store/VxBoolRidIndex.h"

#include "platform/Class.h"
#include "sql/VxLockedDictionary.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;

// Keeps a boolean field's row ids in the inherited key-to-list dictionary, one list per truth
// value. Whole lists go in and out as copies, while single-id changes edit the stored lists in
// place, with _spinlock guarding both.
QUILLAN_DEFINE_CLASS(VxBoolRidIndex, VxRidIndex, nullptr, nullptr)

VxBoolRidIndex::~VxBoolRidIndex() = default;

std::string VxBoolRidIndex::convertBoolValueToIndexKey(bool value) { return value ? "1" : "0"; }

Ref<VxRidList> VxBoolRidIndex::indexForBoolValue(bool value) const {
  // Held until the copy is done, because setReturnIdForValue edits this same list object in place.
  platform::MutexLock g(_spinlock);
  Ref<VxRidList> list = listForKeyLocked(convertBoolValueToIndexKey(value));
  return list ? list->copy() : nullptr;
}

void VxBoolRidIndex::setIndexForBoolValue(VxRidList* list, bool value) {
  // Copied and marked before locking, so the lock covers just the dictionary store.
  Ref<VxRidList> stored = list ? list->copy() : platform::makeRef<VxRidList>();
  stored->setIsDirty(true);
  platform::MutexLock g(_spinlock);
  if (_indexesByValue) _indexesByValue->setObjectForKey(stored, convertBoolValueToIndexKey(value));
}

void VxBoolRidIndex::setReturnIdForValue(uint64_t modelId, bool value) {
  platform::MutexLock g(_spinlock);
  // Only lists that exist are changed: a missing list stays missing.
  if (Ref<VxRidList> on = listForKeyLocked(convertBoolValueToIndexKey(value))) on->setRid(modelId);
  // Moving id 7 to false sets it in "0" and clears it from "1" under one lock.
  if (Ref<VxRidList> off = listForKeyLocked(convertBoolValueToIndexKey(!value))) off->clearRid(modelId);
}

uint64_t VxBoolRidIndex::count() const {
  platform::MutexLock g(_spinlock);
  Ref<VxRidList> yes = listForKeyLocked(convertBoolValueToIndexKey(true));
  // With 3 ids under "1" and 5 under "0" this gives 3.
  return yes ? yes->count() : 0;
}

}  // namespace JVMB_QUILLA
