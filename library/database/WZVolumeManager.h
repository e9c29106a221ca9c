#pragma once
// WZVolumeManager: the process-wide watcher of mounted disks, which matches the mounted
// volumes to a library's volume records so that each record is online or offline.
//
// Threading: the shared instance may be used from any thread.
//
//   WZVolumeManager::sharedInstance().updateAllVolumesForDatabase(db.get());

#include "platform/Object.h"

namespace QZN {

class WZDatabase;

class WZVolumeManager : public platform::Object {
 public:
  // +sharedInstance: the process-wide manager, made on first use.
  static WZVolumeManager& sharedInstance();

  // updateAllVolumesForDatabase: marks every volume record of `database` (nil: the default
  // database) online or offline against the mounted volumes.
  // TODO(volume manager): the mounted-volume records and the status of each volume; does
  // nothing until then.
  void updateAllVolumesForDatabase(WZDatabase* database);
};

}  // namespace QZN
