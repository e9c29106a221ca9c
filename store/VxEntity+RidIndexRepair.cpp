// Row-id index repair: rebuilds every row-id index of an entity from its table.
#include "store/VxEntity.h"

#include "store/VxRidIndex.h"

namespace JVMB_QUILLA {

void VxEntity::repairRidIndexes() {}  // TODO(rid-index repair)

}  // namespace JVMB_QUILLA
