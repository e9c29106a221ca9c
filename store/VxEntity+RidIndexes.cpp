// The entity side of row-id indexes: loading them after the open, saving them before
// every commit.
#include "store/VxEntity.h"

#include "sql/VxLockedDictionary.h"
#include "store/VxRidIndex.h"

namespace JVMB_QUILLA {

void VxEntity::willSaveDatabase() {}  // TODO(row-id indexes)
void VxEntity::didOpenDatabase() {}  // TODO(row-id indexes)

}  // namespace JVMB_QUILLA
