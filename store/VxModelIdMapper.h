#pragma once
// VxModelIdMapper: old model ids to new ones, per model class, for copying records between
// databases.
//
// Threading: the maps are locked dictionaries; a class's map is made once, under a lock.
//
//   VxModelIdMapper m;
//   m.addMappingForModelIdToModelIdForClass(Value(5), Value(105), Note::staticClass());

#include "platform/Class.h"
#include "platform/Locks.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace JVMB_QUILLA {

template <class K, class V>
class VxLockedDictionary;

using VxModelIdMap = VxLockedDictionary<platform::Value, platform::Value>;  // old id -> new id

class VxModelIdMapper : public platform::Object {
  QUILLAN_CLASS
 public:
  VxModelIdMapper();
  ~VxModelIdMapper() override;

  // The class's map (old id number -> new id number), made on first use.
  platform::Ref<VxModelIdMap> modelIdMapForClass(const platform::Class* modelClass) EXCLUDES(m_makeMapLock);
  // Nothing when either id is nil; a later mapping of the same old id replaces it.
  void addMappingForModelIdToModelIdForClass(const platform::Value& oldId, const platform::Value& newId,
                                             const platform::Class* modelClass);
  // Nil for a nil or unmapped id.
  platform::Value convertModelIdForClass(const platform::Value& modelId, const platform::Class* modelClass);

 private:
  // Model class (by its registered name) -> VxLockedDictionary.
  platform::Ref<VxLockedDictionary<std::string, platform::Ref<VxModelIdMap>>> m_modelIdMap;
  platform::Mutex m_makeMapLock;  // a class's map is made once
};

}  // namespace JVMB_QUILLA
