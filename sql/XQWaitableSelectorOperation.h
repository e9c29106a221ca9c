#pragma once
// XQWaitableSelectorOperation: a selector operation that a caller can wait for. Its run
// signals its own latch when it is over, so waitUntilDone() returns once the operation
// has run; a queue's barrier is one with no target, which only signals.
//
// Thread safety: waitUntilDone() is for one waiting thread, and never the worker of the
// queue that holds the operation (it would wait for itself).
//
//   auto barrier = platform::makeRef<XQWaitableSelectorOperation>(nullptr, "", platform::Value());
//   queue->addOperation(barrier);
//   barrier->waitUntilDone();   // everything added before it has run

#include "sql/XQLatchTrigger.h"
#include "sql/XQSelectorOperation.h"

namespace JVMB_QUILLA {

class XQWaitableSelectorOperation : public XQSelectorOperation {
  QUILLAN_CLASS
 public:
  XQWaitableSelectorOperation(platform::Ref<platform::Object> target, std::string selector, platform::Value object);

  // The selector operation's run, then a signal of the latch; the signal is sent also
  // when the run raises, so that no waiter is left waiting, and the failure travels on.
  void run() override;

  // Returns once run() has finished (at once when it already has). Consumes the signal:
  // a second wait blocks until the operation runs again.
  void waitUntilDone();

 private:
  platform::Ref<XQLatchTrigger> _trigger;
};

}  // namespace JVMB_QUILLA
