// The volume cache.
#include "library/model/WZVolumeCache.h"

#include "library/database/WZDatabase.h"
#include "library/database/WZVolume.h"
#include "library/model/WZModel.h"
#include "store/VxModel.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelSet;

QUILLAN_DEFINE_CLASS(WZVolumeCache, platform::Object, nullptr, nullptr)

WZVolumeCache::WZVolumeCache(WZDatabase* database)
    : m_database(database), m_paths(JVMB_QUILLA::VxLockedDictionary<std::string, std::string>::dictionary()) {}

WZVolumeCache::~WZVolumeCache() = default;

std::optional<std::string> WZVolumeCache::volumePathForUuid(const std::string& uuid) const {
  return m_paths->objectForKey(uuid);
}

void WZVolumeCache::setVolumePathForUuid(const std::optional<std::string>& path, const std::string& uuid) {
  if (uuid.empty()) return;
  if (path)
    m_paths->setObjectForKey(*path, uuid);
  else
    m_paths->removeObjectForKey(uuid);
}

std::optional<VxModelSet> WZVolumeCache::volumesOffline(bool offline) {
  {
    // The lock covers just this look at the stored set and ends with the block, so the query below
    // runs without it and other threads can go on reading the other set.
    std::lock_guard<std::mutex> guard(m_lock);
    std::optional<VxModelSet>& stored = offline ? m_offline : m_online;
    if (stored) return stored;
  }
  // Two threads that both find nothing stored both run this query; the second check under the lock
  // decides whose set stays.
  std::optional<VxModelSet> fetched = VxModel::modelsFromDatabaseWhere(WZVolume::staticClass(), m_database,
                                                                       "isOffline=?", offline ? gWZTrue : gWZFalse);
  if (fetched && fetched->empty()) fetched.reset();
  std::lock_guard<std::mutex> guard(m_lock);
  std::optional<VxModelSet>& stored = offline ? m_offline : m_online;
  // A missing or empty result is stored as an empty set, not as nullopt. That marks the question
  // as asked, so a library with no offline volumes does not query again on each call.
  if (!stored) stored = fetched ? *fetched : VxModelSet{};  // the first to come back is kept
  return fetched;
}

void WZVolumeCache::clearOnlineOfflineCache() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_offline.reset();
  m_online.reset();
}

}  // namespace QZN
