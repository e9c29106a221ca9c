#pragma once
// VxValueSelector: reads one named getter from many objects in a row, as the entity
// queries, the model base, the row-id indexes and the in-memory filters read field values
// by name.
//
// The first target that declares the getter fixes the selector's kind (object, BOOL,
// 32-bit integer) or it is "self"; getters of other kinds (64-bit integers, doubles) do
// not resolve and answer nil, and each call tries again. Every read then looks the getter
// up in the target's own class and converts its answer by that getter's declared kind, so
// targets of mixed classes each answer their own value: BOOL as gKTrue or gKFalse, 32-bit
// integers as numbers (signed or unsigned as declared).
//
// Threading: any thread may use a value selector; resolution needs no lock (two threads
// resolving at once reach the same kind).
//
//   VxValueSelector sel("isInTrash");
//   platform::Value v = sel.valueFromTarget(model);   // gKTrue or gKFalse

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Class.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "sql/VxConstants.h"

namespace JVMB_QUILLA {

// The name of the value selector that answers the target itself.
inline constexpr const char* VxSelf = "self";

class VxValueSelector : public platform::Object {
  QUILLAN_CLASS
 public:
  // Resolution kinds.
  static constexpr int32_t kUnresolved = 0;
  static constexpr int32_t kObject = 1;
  static constexpr int32_t kBool = 2;
  static constexpr int32_t kInt32 = 3;
  static constexpr int32_t kSelf = 4;

  explicit VxValueSelector(std::string selectorName) : _selectorName(std::move(selectorName)) {}

  // Resolves on `target` unless already resolved; answers whether the selector is
  // resolved. NO (nothing kept) when the target lacks the getter or its kind is not
  // supported.
  bool setupForTarget(const platform::Object* target);

  // The getter's value on `target`, or nil (nil target, unresolved, or a target whose
  // class lacks the getter or declares it with an unsupported kind).
  platform::Value valueFromTarget(const platform::Ref<platform::Object>& target);
  template <class U>
  platform::Value valueFromTarget(const platform::Ref<U>& target) {
    return valueFromTarget(platform::Ref<platform::Object>(target));
  }
  // An object value is read as its object; other values answer nil.
  platform::Value valueFromTarget(const platform::Value& target) { return valueFromTarget(target.object()); }

  // For callers that read many targets of one class: the getter valueFromTarget reads on
  // targets of `target`'s class (resolving on `target` as valueFromTarget does), null
  // when it answers nil for them or the selector answers the target itself ("self").
  const platform::Class::Getter* getterForTarget(const platform::Object* target);
  // valueFromTarget's answer for a target whose getter is `getter`.
  static platform::Value valueFromGetter(const platform::Class::Getter& getter, const platform::Object& target);
  bool answersSelf() const { return _selectorName == VxSelf; }

  // The set of the non-nil values over `objects` (Refs or object values, any range), or
  // nil when there is none.
  template <class Range>
  platform::Value valuesFromObjects(const Range& objects) {
    platform::Value values;
    for (const auto& target : objects) {
      platform::Value v = valueFromTarget(target);
      if (!v.isNil()) values.mutableSet().insert(std::move(v));
    }
    return values;
  }

 private:
  const std::string _selectorName;
  std::atomic<int32_t> _returnType{kUnresolved};
};

}  // namespace JVMB_QUILLA
