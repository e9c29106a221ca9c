#include "store/VxModelIdMapper.h"

#include "platform/Class.h"

#include "sql/VxLockedDictionary.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxModelIdMapper, platform::Object,
                     [] { return Ref<platform::Object>(platform::makeRef<VxModelIdMapper>()); }, nullptr)

VxModelIdMapper::VxModelIdMapper() {
  m_modelIdMap = VxLockedDictionary<std::string, Ref<VxModelIdMap>>::dictionary();
}
VxModelIdMapper::~VxModelIdMapper() = default;
Ref<VxModelIdMap> VxModelIdMapper::modelIdMapForClass(const platform::Class*) { return nullptr; }  // TODO(model companions)
void VxModelIdMapper::addMappingForModelIdToModelIdForClass(const Value&, const Value&, const platform::Class*) {
  // TODO(model companions)
}
Value VxModelIdMapper::convertModelIdForClass(const Value&, const platform::Class*) { return Value(); }  // TODO(model companions)

}  // namespace JVMB_QUILLA
