#include "store/VxModelPredicate.h"

#include "store/VxModelFilterPending.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxModelPredicate, platform::Object, nullptr, nullptr)

VxModelPredicate::VxModelPredicate(platform::Ref<VxFieldDef> fieldDef)
    : _fieldDef(std::move(fieldDef)) {}

VxModelPredicate::VxModelPredicate(platform::Ref<VxFieldDef> fieldDef, int32_t predicateType)
    : _predicateType(predicateType), _fieldDef(std::move(fieldDef)) {}

VxModelPredicate::VxModelPredicate(platform::Ref<VxFieldDef> fieldDef, int32_t predicateType,
                                   int64_t argIndex)
    : _predicateType(predicateType),
      _bindType(kBindArgument),
      _fieldDef(std::move(fieldDef)),
      _argIndex(argIndex) {}

VxModelPredicate::VxModelPredicate(platform::Ref<VxFieldDef> fieldDef, int32_t predicateType,
                                   const platform::Value& bindValue)
    : _predicateType(predicateType), _fieldDef(std::move(fieldDef)), _bindValue(bindValue) {}

VxModelPredicate::~VxModelPredicate() = default;

platform::Ref<VxModelPredicate> VxModelPredicate::copy() const {
  return nullptr;  // TODO(filter language)
}

void VxModelPredicate::setFieldDef(platform::Ref<VxFieldDef> fieldDef) {
  _fieldDef = std::move(fieldDef);
}

std::string VxModelPredicate::fieldName() const { return {}; }  // TODO(filter language)

bool VxModelPredicate::canUseRidIndex() const { return false; }  // TODO(filter language)

std::string VxModelPredicate::descriptionWithIndent(int64_t) const { return {}; }

std::string VxModelPredicate::description() const { return descriptionWithIndent(0); }

}  // namespace JVMB_QUILLA
