/*
 * Performs a named method on a target, at once or through an operation made for later. The three
 * immediate variants gather their arguments into one array and meet in perform(), which does the
 * lookup; they differ only in what they do with the answer. The queued path stores target,
 * selector and arguments in a VxSelectorOperation, whose main() comes back through the same
 * variants. The lookup and the argument limit therefore apply when the operation runs, not when it
 * is queued.
 */
#include "sql/VxSelector.h"

#include <cstdio>

#include "sql/VxSelectorOperation.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxSelector, platform::Object, nullptr, nullptr)

namespace {
// Tied to the four-element array built for perform() and to the four slots of VxSelectorOperation;
// raising it alone would let the span in perform() reach past the array.
constexpr uint64_t kMaxArguments = 4;
}

VxSelector::VxSelector(std::string selector, platform::Ref<VxMessageOptions> messageOptions)
    : _selector(std::move(selector)), _messageOptions(std::move(messageOptions)) {}

platform::Value VxSelector::perform(platform::Object* target, const platform::Value* args) const {
  if (!target) return platform::Value();
  uint64_t n = _messageOptions ? _messageOptions->numberOfArguments() : 0;
  const platform::Class* cls = target->getClass();
  // The count is checked before the span is formed, because args points at four values only.
  if (!cls->respondsTo(_selector) || n > kMaxArguments) return platform::Value();
  bool found = false;
  platform::Value answer = platform::performMethod(*target, _selector, std::span(args, n), &found);
  // found tells a method that answered nil from no method at all; without it, a nil answer would
  // wrongly fall through to the getter. Getters take no arguments, so with n = 1 the lookup ends
  // here.
  if (found || n != 0) return answer;
  const platform::Class::Getter* getter = cls->getter(_selector);
  return getter ? getter->fn(*target) : platform::Value();
}

platform::Value VxSelector::performIdSelectorOnObjectArg1Arg2Arg3Arg4(platform::Object* target,
                                                                      const platform::Value& arg1,
                                                                      const platform::Value& arg2,
                                                                      const platform::Value& arg3,
                                                                      const platform::Value& arg4) const {
  // perform() needs the arguments side by side to make a span of the first n; the unused ones stay
  // in the array unread.
  const platform::Value args[] = {arg1, arg2, arg3, arg4};
  return perform(target, args);
}

bool VxSelector::performBoolSelectorOnObjectArg1Arg2Arg3Arg4(platform::Object* target, const platform::Value& arg1,
                                                             const platform::Value& arg2, const platform::Value& arg3,
                                                             const platform::Value& arg4) const {
  return performIdSelectorOnObjectArg1Arg2Arg3Arg4(target, arg1, arg2, arg3, arg4).boolValue();
}

void VxSelector::performVoidSelectorOnObjectArg1Arg2Arg3Arg4(platform::Object* target, const platform::Value& arg1,
                                                             const platform::Value& arg2, const platform::Value& arg3,
                                                             const platform::Value& arg4) const {
  performIdSelectorOnObjectArg1Arg2Arg3Arg4(target, arg1, arg2, arg3, arg4);
}

void VxSelector::asycPerformSelectorOnQueueForTargetWithObjects(platform::OperationQueue* queue,
                                                                const platform::Ref<platform::Object>& target,
                                                                const platform::Value& object,
                                                                std::initializer_list<platform::Value> moreObjects) {
  if (!queue || !target) return;
  // moreObjects lives only for this call. Its values are copied into the operation's slots here,
  // before the operation is queued.
  platform::Ref<VxSelectorOperation> op = newSelectorOperationForTargetWithObjectAdditionalObjects(
      target, object, std::span<const platform::Value>(moreObjects.begin(), moreObjects.size()));
  if (op) queue->addOperation(op);
}

void VxSelector::asycPerformSelectorOnQueueForTarget(platform::OperationQueue* queue,
                                                     const platform::Ref<platform::Object>& target) {
  asycPerformSelectorOnQueueForTargetWithObjects(queue, target, platform::Value());
}

platform::Ref<VxSelectorOperation> VxSelector::newSelectorOperationForTargetWithObjectAdditionalObjects(
    const platform::Ref<platform::Object>& target, const platform::Value& object,
    std::span<const platform::Value> additionalObjects) {
  if (!target) return nullptr;
  uint64_t n = _messageOptions ? _messageOptions->numberOfArguments() : 0;
  // The operation holds a reference to this selector, so the selector must itself be owned by a
  // Ref. Since target is not nil here, the factory does return an operation.
  platform::Ref<VxSelectorOperation> op =
      VxSelectorOperation::createWithTargetSelector(target, platform::Ref<VxSelector>(this));
  // The priority is read once, so a later setSelectorPriority() affects only operations made after
  // it.
  op->setQueuePriority(selectorPriority());
  // Slots start out nil, so skipping a nil argument gives the same result as storing it. With n =
  // 3 and one further object, slots 0 and 1 are filled and slot 2 stays nil.
  if (n >= 1 && !object.isNil()) op->setArgumentAtIndex(object, 0);
  // Argument i - 1 comes from the (i - 2)-th further object; a short list leaves nil.
  for (uint64_t i = 2; i <= n && i - 2 < additionalObjects.size(); ++i)
    if (!additionalObjects[i - 2].isNil()) op->setArgumentAtIndex(additionalObjects[i - 2], i - 1);
  return op;
}

std::string VxSelector::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<" + getClass()->name() + ": " + address + "> " + _selector;
}

const std::vector<std::string>& VxSelector::argumentKeys() {
  // Built once, on the first call, and then shared. The eight keys do not widen what perform()
  // accepts, which is four arguments.
  static const std::vector<std::string> keys = {"arg1", "arg2", "arg3", "arg4", "arg5", "arg6", "arg7", "arg8"};
  return keys;
}

}  // namespace JVMB_QUILLA
