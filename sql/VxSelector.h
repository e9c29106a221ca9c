#pragma once
// VxSelector: a selector bound to its message options, performed on a target chosen at
// run time, at once or as a VxSelectorOperation on an operation queue.
//
// The selector is a name that the target's class declares (platform/Class.h): a method
// taking as many arguments as the options say, or, for no arguments, a getter. Each
// perform looks the name up afresh in the target's own class; a nil target, a target
// that does not respond, or more than four arguments answer nil, NO or nothing.
//
// Threading: immutable apart from its priority; performs may run on any thread, queued
// ones on the queue's threads.
//
//   auto sel = platform::makeRef<VxSelector>("refreshName",
//                  VxMessageOptions::messageOptionsForCountReturnType(0, 1));
//   sel->asycPerformSelectorOnQueueForTarget(queue.get(), volume);

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "platform/Class.h"
#include "platform/Object.h"
#include "platform/OperationQueue.h"
#include "platform/Value.h"
#include "sql/VxMessageOptions.h"

namespace JVMB_QUILLA {

class VxSelectorOperation;

class VxSelector : public platform::Object {
  QUILLAN_CLASS
 public:
  // Keeps the selector and a reference to the options (nil options mean no arguments);
  // priority 0.
  VxSelector(std::string selector, platform::Ref<VxMessageOptions> messageOptions);

  const std::string& selector() const { return _selector; }
  const platform::Ref<VxMessageOptions>& messageOptions() const { return _messageOptions; }
  int64_t selectorPriority() const { return _selectorPriority.load(std::memory_order_relaxed); }
  void setSelectorPriority(int64_t priority) { _selectorPriority.store(priority, std::memory_order_relaxed); }

  // --- Performing at once, with the first n of the four arguments (n from the options).
  // The caller picks the variant that matches the method's return kind.

  platform::Value performIdSelectorOnObjectArg1Arg2Arg3Arg4(platform::Object* target, const platform::Value& arg1 = {},
                                                            const platform::Value& arg2 = {},
                                                            const platform::Value& arg3 = {},
                                                            const platform::Value& arg4 = {}) const;
  bool performBoolSelectorOnObjectArg1Arg2Arg3Arg4(platform::Object* target, const platform::Value& arg1 = {},
                                                   const platform::Value& arg2 = {}, const platform::Value& arg3 = {},
                                                   const platform::Value& arg4 = {}) const;
  void performVoidSelectorOnObjectArg1Arg2Arg3Arg4(platform::Object* target, const platform::Value& arg1 = {},
                                                   const platform::Value& arg2 = {}, const platform::Value& arg3 = {},
                                                   const platform::Value& arg4 = {}) const;

  // --- Queueing.

  // Queues the perform on `target` with `object` as argument 0 and `moreObjects` as the
  // arguments after it; nothing when the queue or the target is nil.
  void asycPerformSelectorOnQueueForTargetWithObjects(platform::OperationQueue* queue,
                                                      const platform::Ref<platform::Object>& target,
                                                      const platform::Value& object,
                                                      std::initializer_list<platform::Value> moreObjects = {});
  // The same with no arguments (serves selectors of at most one argument, which is nil).
  void asycPerformSelectorOnQueueForTarget(platform::OperationQueue* queue,
                                           const platform::Ref<platform::Object>& target);
  // A new operation for `target`, at this selector's priority: `object` becomes argument 0
  // and the i-th of `additionalObjects` argument i + 1, up to the options' count; nil
  // arguments stay unset, and a list shorter than the count leaves the rest nil. Nil for
  // a nil target.
  platform::Ref<VxSelectorOperation> newSelectorOperationForTargetWithObjectAdditionalObjects(
      const platform::Ref<platform::Object>& target, const platform::Value& object,
      std::span<const platform::Value> additionalObjects);

  // "<VxSelector: 0x...> name".
  std::string description() const override;

  // The keys "arg1" to "arg8".
  static const std::vector<std::string>& argumentKeys();

 protected:
  // Only in a Ref: queued performs keep a reference to their selector.
  ~VxSelector() override = default;

 private:
  // The perform shared by the three variants; nil when nothing responds.
  platform::Value perform(platform::Object* target, const platform::Value* args) const;

  const std::string _selector;
  const platform::Ref<VxMessageOptions> _messageOptions;
  std::atomic<int64_t> _selectorPriority{0};
};

}  // namespace JVMB_QUILLA
