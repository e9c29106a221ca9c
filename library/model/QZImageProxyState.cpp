// New thumbnail states for versions.
#include "library/model/QZImageProxyState.h"

#include "library/model/WZVersion.h"
#include "store/VxDatabase.h"

namespace QZN {

using platform::Ref;
using platform::Value;

Ref<QZImageProxyState> QZImageProxyState::createForVersion(const WZVersion* version) {
  if (!version) return nullptr;
  return createForVersionIdVersionUuidPersistInDatabase(version->modelIdAsNumber(), version->uuid(),
                                                        version->isPersisted(), version->database().get());
}

Ref<QZImageProxyState> QZImageProxyState::createForVersionIdVersionUuidPersistInDatabase(
    const Value& versionId, const Value& versionUuid, bool persist, JVMB_QUILLA::VxDatabase* database) {
  if (versionUuid.isNil()) return nullptr;
  // A nil id takes the next model id of the table's entity in that database.
  Ref<QZImageProxyState> state = VxModel::createWithModelIdInDatabase<QZImageProxyState>(Value(), database);
  if (!state) return nullptr;
  state->cacheVersionId(versionId);
  state->cacheVersionUuid(versionUuid);
  state->cacheThumbnailRendered(0);
  if (persist) state->persist();
  return state;
}

}  // namespace QZN
