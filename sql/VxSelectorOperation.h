#pragma once
// VxSelectorOperation: an operation that performs a VxSelector on a target with up to
// four arguments, the way VxSelector queues its performs.
//
// main() picks the perform by the options' return kind (nothing, BOOL, else an object)
// and keeps the answer (gKTrue or gKFalse for BOOL); a platform exception raised by the
// perform is swallowed.
//
// Threading: set the arguments before the operation is queued; the queue's thread runs it.
//
//   auto op = VxSelectorOperation::createWithTargetSelector(target, selector);
//   op->setArgumentAtIndex("name", 0);
//   queue->addOperation(op);

#include <array>
#include <cstdint>

#include "platform/Class.h"
#include "platform/Operation.h"
#include "platform/Value.h"
#include "sql/VxSelector.h"

namespace JVMB_QUILLA {

class VxSelectorOperation : public platform::Operation {
  QUILLAN_CLASS
 public:
  // Nil when the target or the selector is nil.
  [[nodiscard]] static platform::Ref<VxSelectorOperation> createWithTargetSelector(
      platform::Ref<platform::Object> target, platform::Ref<VxSelector> selector);

  // Keeps `argument` in slot `index` (replacing what was there); indexes above 3 are ignored.
  void setArgumentAtIndex(const platform::Value& argument, uint64_t index);

  void main() override;

 private:
  VxSelectorOperation(platform::Ref<platform::Object> target, platform::Ref<VxSelector> selector)
      : _selector(std::move(selector)), _target(std::move(target)) {}

  const platform::Ref<VxSelector> _selector;
  const platform::Ref<platform::Object> _target;
  std::array<platform::Value, 4> _args;
  platform::Value _result;  // the answer of the last run; no accessor
};

}  // namespace JVMB_QUILLA
