/*
 * Wraps the inherited run so that the latch is signalled on both ways out, by return and by
 * exception, which is what releases a caller blocked in waitUntilDone().
 */
#include "sql/XQWaitableSelectorOperation.h"

#include "platform/Class.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(XQWaitableSelectorOperation, XQSelectorOperation, nullptr, nullptr)

XQWaitableSelectorOperation::XQWaitableSelectorOperation(platform::Ref<platform::Object> target, std::string selector,
                                                         platform::Value object)
    : XQSelectorOperation(std::move(target), std::move(selector), std::move(object)),
      _trigger(platform::makeRef<XQLatchTrigger>()) {}

void XQWaitableSelectorOperation::run() {
  try {
    XQSelectorOperation::run();
  } catch (...) {
    _trigger->signal();
    throw;
  }
  // Comes after the run, so a woken waiter finds result() already set.
  _trigger->signal();
}

void XQWaitableSelectorOperation::waitUntilDone() { _trigger->wait(); }

}  // namespace JVMB_QUILLA
