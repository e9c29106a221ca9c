// The version record: its image-proxy states fetched on first use.
#include "library/model/WZVersion.h"

#include <mutex>

#include "library/model/QZImageProxyState.h"
#include "library/model/WZImageProxyState.h"
#include "store/VxDatabase.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using platform::Ref;

namespace {

// The state of `cls` for the version's uuid, from the version's database; nil when none.
template <class State>
Ref<State> fetchStateForVersion(const WZVersion& version) {
  platform::Value uuid = version.uuid();
  if (uuid.isNil()) return nullptr;
  Ref<JVMB_QUILLA::VxDatabase> database = version.database();
  return platform::refCast<State>(
      VxModel::anyModelFromDatabaseWhere(State::staticClass(), database.get(), "versionUuid=?", uuid));
}

}  // namespace

template <class State>
Ref<State> WZVersion::attachedOrFetchedState(Ref<State>& field) {
  if (Ref<State> state = wzLockedCopy(_spinlock, field)) return state;
  Ref<State> fetched = fetchStateForVersion<State>(*this);
  std::lock_guard<platform::SpinLock> g(_spinlock);
  if (!field) field = std::move(fetched);
  return field;
}

Ref<WZImageProxyState> WZVersion::imageProxyState() { return attachedOrFetchedState(m_imageProxyState); }

Ref<QZImageProxyState> WZVersion::ipImageProxyState() { return attachedOrFetchedState(m_ipImageProxyState); }

}  // namespace QZN
