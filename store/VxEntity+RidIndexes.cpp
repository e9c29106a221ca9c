// The entity side of row-id indexes: loading them after the open, saving them before
// every commit.
#include "sql/VxLockedDictionary.h"
#include "store/VxEntity.h"
#include "store/VxRidIndex.h"

namespace JVMB_QUILLA {

void VxEntity::willSaveDatabase() {
  if (Ref<VxRidIndexDictionary> indexes = ridIndexes())
    for (const Ref<VxRidIndex>& index : indexes->allValues()) index->saveIndex();
}

void VxEntity::didOpenDatabase() {
  if (Ref<VxRidIndexDictionary> indexes = ridIndexes())
    for (const Ref<VxRidIndex>& index : indexes->allValues()) index->loadIndex();
}

}  // namespace JVMB_QUILLA
