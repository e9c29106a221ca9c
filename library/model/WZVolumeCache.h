#pragma once
// WZVolumeCache: what the open library learns about the disks of its referenced masters:
// the mount path of each volume and the sets of offline and online volume records.
//
// Threading: any thread. The path map is a locked dictionary; the two sets are guarded by
// the cache's own lock, never held across a query.
//
//   auto online = db->volumeCache()->volumesOffline(false);   // nullopt: none (first time)

#include <mutex>
#include <optional>
#include <string>

#include "platform/Object.h"
#include "sql/VxLockedDictionary.h"
#include "store/VxModelCollections.h"

namespace QZN {

class WZDatabase;

class WZVolumeCache : public platform::Object {
  QUILLAN_CLASS
 public:
  // initWithDatabase: an empty path map and no sets; the database is not retained.
  explicit WZVolumeCache(WZDatabase* database);
  ~WZVolumeCache() override;

  // The mount path of the volume, or nullopt.
  std::optional<std::string> volumePathForUuid(const std::string& uuid) const;
  // An empty uuid does nothing; a nullopt path removes the uuid's path.
  void setVolumePathForUuid(const std::optional<std::string>& path, const std::string& uuid);

  // The volume records whose "isOffline" is `offline`. The first request fetches them and
  // answers what it fetched (nullopt when nothing); later requests answer the stored set
  // (empty after an empty fetch) until clearOnlineOfflineCache.
  std::optional<JVMB_QUILLA::VxModelSet> volumesOffline(bool offline);
  // Forgets both sets; the next request fetches again.
  void clearOnlineOfflineCache();

 private:
  WZDatabase* m_database;
  platform::Ref<JVMB_QUILLA::VxLockedDictionary<std::string, std::string>> m_paths;
  std::mutex m_lock;  // guards the two sets
  std::optional<JVMB_QUILLA::VxModelSet> m_offline;
  std::optional<JVMB_QUILLA::VxModelSet> m_online;
};

}  // namespace QZN
