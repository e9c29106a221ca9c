/*
 * Carries a target, a selector and four argument slots until main() performs the selector. The
 * options' return kind picks the variant, while the selector itself decides how many of the slots
 * are used.
 */
#include "sql/VxSelectorOperation.h"

#include "platform/Exception.h"
#include "sql/VxConstants.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxSelectorOperation, platform::Operation, nullptr, nullptr)

platform::Ref<VxSelectorOperation> VxSelectorOperation::createWithTargetSelector(platform::Ref<platform::Object> target,
                                                                                 platform::Ref<VxSelector> selector) {
  if (!target || !selector) return nullptr;
  return platform::Ref<VxSelectorOperation>(new VxSelectorOperation(std::move(target), std::move(selector)));
}

void VxSelectorOperation::setArgumentAtIndex(const platform::Value& argument, uint64_t index) {
  // The bound is the slot array's size, so an argument for index 4 is dropped without a sign to
  // the caller.
  if (index < _args.size()) _args[index] = argument;
}

void VxSelectorOperation::main() {
  const platform::Ref<VxMessageOptions>& options = _selector->messageOptions();
  // Nil options count as returning an object, in line with VxSelector, which takes them to mean no
  // arguments.
  int32_t kind = options ? options->returnType() : VxMessageOptions::kReturnsObject;
  try {
    switch (kind) {
      case VxMessageOptions::kReturnsNothing:
        _selector->performVoidSelectorOnObjectArg1Arg2Arg3Arg4(_target.get(), _args[0], _args[1], _args[2], _args[3]);
        break;
      case VxMessageOptions::kReturnsBool:
        _result = _selector->performBoolSelectorOnObjectArg1Arg2Arg3Arg4(_target.get(), _args[0], _args[1], _args[2],
                                                                         _args[3])
                      ? gKTrue
                      : gKFalse;
        break;
      // Also takes kinds that are not listed above. The void case leaves _result untouched, and so
      // does a perform that raises, since the assignment is never reached.
      default:
        _result =
            _selector->performIdSelectorOnObjectArg1Arg2Arg3Arg4(_target.get(), _args[0], _args[1], _args[2], _args[3]);
    }
  } catch (const platform::Exception&) {
    // A failure of the perform is swallowed.
  }
}

}  // namespace JVMB_QUILLA
