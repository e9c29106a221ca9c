/*
 * Holds what a field test compares and with what, and prints it for logs. The constructors chain:
 * each one calls a simpler one and then adds the type, the argument index or the constant. The
 * value getter is derived from the field definition, so both are set together, at construction and
 * in setFieldDef. canUseRidIndex tells beforehand which tests an id list can answer.
 */
#include "store/VxModelPredicate.h"

#include <cstdio>

#include "sql/VxValueSelector.h"
#include "store/VxFieldDef.h"
#include "store/VxModelFilter.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxModelPredicate, platform::Object, nullptr, nullptr)

namespace {

// The getter that reads a field's value from a model.
platform::Ref<VxValueSelector> valueSelectorForField(const VxFieldDef* fieldDef) {
  if (!fieldDef) return nullptr;
  const std::string& name = fieldDef->fieldName();
  // Ids are read as numbers because a number never equals a text in the in-memory comparison.
  return platform::makeRef<VxValueSelector>(name == "modelId" ? "modelIdAsNumber" : name);
}

}  // namespace

// The getter is built from the member, as the parameter has been moved from by then; _fieldDef
// must therefore stay declared before _valueSelector.
VxModelPredicate::VxModelPredicate(platform::Ref<VxFieldDef> fieldDef)
    : _fieldDef(std::move(fieldDef)), _valueSelector(valueSelectorForField(_fieldDef.get())) {}

VxModelPredicate::VxModelPredicate(platform::Ref<VxFieldDef> fieldDef, int32_t predicateType)
    : VxModelPredicate(std::move(fieldDef)) {
  _predicateType = predicateType;
}

VxModelPredicate::VxModelPredicate(platform::Ref<VxFieldDef> fieldDef, int32_t predicateType, int64_t argIndex)
    : VxModelPredicate(std::move(fieldDef), predicateType) {
  _bindType = kBindArgument;
  _argIndex = argIndex;
}

// A bare integer as third argument selects the argument-index constructor instead, so a numeric
// constant must be wrapped, as in Value(0).
VxModelPredicate::VxModelPredicate(platform::Ref<VxFieldDef> fieldDef, int32_t predicateType,
                                   const platform::Value& bindValue)
    : VxModelPredicate(std::move(fieldDef), predicateType) {
  _bindValue = bindValue;
}

VxModelPredicate::~VxModelPredicate() = default;

platform::Ref<VxModelPredicate> VxModelPredicate::copy() const {
  // This constructor leaves the bind type constant and the index 0, so both are copied afterwards.
  auto p = platform::makeRef<VxModelPredicate>(_fieldDef, _predicateType, _bindValue);
  p->_bindType = _bindType;
  p->_argIndex = _argIndex;
  return p;
}

void VxModelPredicate::setFieldDef(platform::Ref<VxFieldDef> fieldDef) {
  _fieldDef = std::move(fieldDef);
  _valueSelector = valueSelectorForField(_fieldDef.get());
}

std::string VxModelPredicate::fieldName() const { return _fieldDef ? _fieldDef->fieldName() : std::string(); }

bool VxModelPredicate::canUseRidIndex() const {
  if (_predicateType == kNone || _predicateType == kLike || _predicateType == kNotLike) return false;
  if (!_fieldDef) return false;
  if (_fieldDef->ridIndex()) return true;
  // Without an index, only these two types have a binding that names the passing ids itself.
  return fieldName() == "modelId" && (_predicateType == kEqual || _predicateType == kIn);
}

std::string VxModelPredicate::descriptionWithIndent(int64_t level) const {
  static const char* const kForms[] = {
      " = ?",         " <> ?",    " like ? escape '\\'", " not like ? escape '\\'", " in (#?)",
      " not in (#?)", " is null", " is not null"};
  std::string s = VxModelFilter::indentForLevel(level);
  if (_predicateType >= 1 && _predicateType <= 8) {
    // The forms follow the type constants from 1: type 5 takes entry 4, " in (#?)".
    s += fieldName() + kForms[_predicateType - 1];
  } else {
    s += getClass()->name() + ": Invalid/Unknown predicate type (" + std::to_string(_predicateType) +
         ") with fieldDef of " + (_fieldDef ? _fieldDef->description() : std::string("(null)"));
  }
  if (_bindType == kBindArgument || _bindType == kBindList) {
    s += " binding to argument position " + std::to_string(_argIndex) + "\n";
  } else {
    s += " with constant binding: " + _bindValue.description() + "\n";
  }
  return s;
}

std::string VxModelPredicate::description() const { return descriptionWithIndent(0); }

}  // namespace JVMB_QUILLA
