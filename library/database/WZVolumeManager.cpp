// The volume manager.
#include "library/database/WZVolumeManager.h"

#include "library/database/WZDatabase.h"

namespace QZN {

WZVolumeManager& WZVolumeManager::sharedInstance() {
  static WZVolumeManager* manager = new WZVolumeManager;  // lives for the rest of the process
  return *manager;
}

void WZVolumeManager::updateAllVolumesForDatabase(WZDatabase*) {}

}  // namespace QZN
