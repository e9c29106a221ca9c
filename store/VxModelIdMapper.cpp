/*
 * Records which new model id replaced an old one, in a separate map for each model class. Both
 * adding and converting go through modelIdMapForClass(), which creates a class's map on first use.
 */
#include "store/VxModelIdMapper.h"

#include "platform/Class.h"
#include "sql/VxLockedDictionary.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(
    VxModelIdMapper, platform::Object, [] { return Ref<platform::Object>(platform::makeRef<VxModelIdMapper>()); },
    nullptr)

VxModelIdMapper::VxModelIdMapper() { m_modelIdMap = VxLockedDictionary<std::string, Ref<VxModelIdMap>>::dictionary(); }

VxModelIdMapper::~VxModelIdMapper() = default;

Ref<VxModelIdMap> VxModelIdMapper::modelIdMapForClass(const platform::Class* modelClass) {
  if (!modelClass) return nullptr;
  // Classes are told apart by their registered names.
  if (Ref<VxModelIdMap> map = m_modelIdMap->objectForKey(modelClass->name())) return map;
  // The second lookup under the lock is essential: two threads may both have missed above, and
  // without it the later one would replace the other's map and lose its mappings.
  platform::MutexLock g(m_makeMapLock);
  Ref<VxModelIdMap> map = m_modelIdMap->objectForKey(modelClass->name());
  if (!map) {
    map = VxModelIdMap::dictionary();
    m_modelIdMap->setObjectForKey(map, modelClass->name());
  }
  return map;
}

void VxModelIdMapper::addMappingForModelIdToModelIdForClass(const Value& oldId, const Value& newId,
                                                            const platform::Class* modelClass) {
  if (oldId.isNil() || newId.isNil()) return;
  if (Ref<VxModelIdMap> map = modelIdMapForClass(modelClass)) map->setObjectForKey(newId, oldId);
}

// Follows one step only: with A mapped to B and B to C, converting A gives B.
Value VxModelIdMapper::convertModelIdForClass(const Value& modelId, const platform::Class* modelClass) {
  if (modelId.isNil()) return Value();
  Ref<VxModelIdMap> map = modelIdMapForClass(modelClass);
  return map ? map->objectForKey(modelId) : Value();
}

}  // namespace JVMB_QUILLA
