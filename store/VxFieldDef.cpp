#include "store/VxFieldDef.h"

#include "platform/Class.h"

#include "store/VxEntity.h"
#include "store/VxRidIndex.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxFieldDef, platform::Object, nullptr, nullptr)

VxFieldDef::VxFieldDef(std::string fieldName, int32_t fieldType, int32_t fieldOptions, uint64_t changeMask)
    : _fieldName(std::move(fieldName)), _fieldType(fieldType), _fieldOptions(fieldOptions), _changeMask(changeMask) {}

VxFieldDef::~VxFieldDef() = default;

void VxFieldDef::setRidIndex(platform::Ref<VxRidIndex> index) { _ridIndex = std::move(index); }

void VxFieldDef::setupIntrospectionInEntity(VxEntity*) {}  // TODO(entity definition)

void VxFieldDef::checkIntrospectionInEntity(VxEntity*) {}  // TODO(entity definition)

std::string VxFieldDef::description() const { return _fieldName; }  // TODO(entity definition)

}  // namespace JVMB_QUILLA
