// The outside service's person: its class, its initializer and its recent change.
#include "library/model/WZFaceExternal.h"

#include "library/database/WZDatabase.h"

namespace QZN {

using JVMB_QUILLA::VxRecentChange;
using platform::Ref;

// The last argument is null where a class with named getters passes a registering function, so
// this class adds no getter for the face key, service or reference.
QUILLAN_DEFINE_CLASS(
    WZFaceExternal, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZFaceExternal>()); }, nullptr)

WZFaceExternal::WZFaceExternal() = default;

WZFaceExternal::~WZFaceExternal() = default;

// The model id passed is 0 on each call, so the id cannot tell two of these records apart.
Ref<WZFaceExternal> WZFaceExternal::createInDatabase(WZDatabase* database) {
  return JVMB_QUILLA::VxModel::createWithModelIdInDatabase<WZFaceExternal>(Value(int64_t{0}), database);
}

Ref<VxRecentChange> WZFaceExternal::recentChange() const { return wzLockedCopy(_spinlock, m_recentChange); }

void WZFaceExternal::setRecentChange(Ref<VxRecentChange> change) {
  wzLockedStore(_spinlock, m_recentChange, std::move(change));
}

}  // namespace QZN
