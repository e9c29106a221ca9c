/*
 * Resolves a getter name once to a kind, then reads it from target after target. The stored kind
 * only says that the selector is resolved and whether it answers the target itself. The getter is
 * looked up again in each target's class, and its own declared kind decides the conversion.
 */
#include "sql/VxValueSelector.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxValueSelector, platform::Object, nullptr, nullptr)

namespace {
using Kind = platform::Class::Kind;

// The resolution kind of a getter of declared kind `k`; unresolved when unsupported.
int32_t resolutionKind(Kind k) {
  switch (k) {
    case Kind::Object:
      return VxValueSelector::kObject;
    case Kind::Bool:
      return VxValueSelector::kBool;
    case Kind::Int32:
    case Kind::UInt32:
      return VxValueSelector::kInt32;
    default:
      return VxValueSelector::kUnresolved;
  }
}
}  // namespace

bool VxValueSelector::setupForTarget(const platform::Object* target) {
  // Once resolved, the target is not looked at, so true does not promise that this target has the
  // getter; callers check their own look-up for null.
  if (_returnType.load(std::memory_order_acquire) != kUnresolved) return true;
  int32_t kind = kUnresolved;
  if (_selectorName == VxSelf) {
    kind = kSelf;
  } else if (target) {
    if (const platform::Class::Getter* g = target->getClass()->getter(_selectorName)) kind = resolutionKind(g->kind);
  }
  if (kind == kUnresolved) return false;
  _returnType.store(kind, std::memory_order_release);
  return true;
}

platform::Value VxValueSelector::valueFromTarget(const platform::Ref<platform::Object>& target) {
  if (!target || !setupForTarget(target.get())) return platform::Value();
  // This must come before the look-up, because "self" resolves without asking the class for a
  // getter.
  if (_returnType.load(std::memory_order_acquire) == kSelf) return platform::Value(target);
  // The target's own getter, so that each class answers with its own implementation.
  const platform::Class::Getter* g = target->getClass()->getter(_selectorName);
  return g ? valueFromGetter(*g, *target) : platform::Value();
}

const platform::Class::Getter* VxValueSelector::getterForTarget(const platform::Object* target) {
  if (!target || !setupForTarget(target) || _returnType.load(std::memory_order_acquire) == kSelf) return nullptr;
  const platform::Class::Getter* g = target->getClass()->getter(_selectorName);
  // A later target may declare the same name with an unsupported kind, so the kind is checked here
  // even though the selector is resolved.
  return g && resolutionKind(g->kind) != kUnresolved ? g : nullptr;
}

platform::Value VxValueSelector::valueFromGetter(const platform::Class::Getter& g, const platform::Object& target) {
  switch (g.kind) {
    case Kind::Object:
      return g.fn(target);
    case Kind::Bool:
      return g.fn(target).boolValue() ? gKTrue : gKFalse;
    case Kind::Int32:
      return platform::Value(g.fn(target).intValue());
    // Resolution treats both 32-bit kinds alike, but the read keeps them apart: 4000000000 must
    // not come back as a negative number.
    case Kind::UInt32:
      return platform::Value(g.fn(target).unsignedIntValue());
    default:
      return platform::Value();
  }
}

}  // namespace JVMB_QUILLA
