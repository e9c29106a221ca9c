// The openable model: while open, writes of fields with a change mask collect the masks.
#include "store/VxOpenableModel.h"

namespace JVMB_QUILLA {

using platform::Ref;

QUILLAN_DEFINE_CLASS(
    VxOpenableModel, VxUuidModel, [] { return Ref<platform::Object>(platform::makeRef<VxOpenableModel>()); }, nullptr)

VxOpenableModel::VxOpenableModel() = default;
VxOpenableModel::~VxOpenableModel() = default;

bool VxOpenableModel::isOpen() const { return flagSet(kOpenFlag); }

void VxOpenableModel::setIsOpen(bool open) { setModelFlagToForFlag(open, kOpenFlag); }

// A model that is not persisted, or whose entity lacks open/close support, silently stays closed.
void VxOpenableModel::open() {
  if (isOpen() || !isPersisted()) return;
  Ref<VxEntity> entity = databaseEntity();
  if (!entity || !entity->supportsOpenClose()) return;
  setIsOpen(true);
}

void VxOpenableModel::includeInOpenChanges(uint64_t mask) {
  platform::MutexLock g(_spinlock);
  // Masks accumulate: 0x1 followed by 0x4 leaves 0x5.
  _openChangesMask |= mask;
}

// Leaves the flag and the mask alone; setToClosed clears them. Without an entity the model stays
// open.
void VxOpenableModel::close() {
  if (!isOpen()) return;
  if (Ref<VxEntity> entity = databaseEntity()) entity->updateModel(this);
}

uint64_t VxOpenableModel::setToClosed() {
  if (!isOpen()) return 0;
  platform::MutexLock g(_spinlock);
  // Tested again under the lock: of two threads that both passed the first test, one takes the
  // mask and the other gets 0.
  if (!flagSet(kOpenFlag)) return 0;
  uint64_t mask = _openChangesMask;
  _openChangesMask = 0;
  setModelFlagLocked(false, kOpenFlag);
  return mask;
}

}  // namespace JVMB_QUILLA
