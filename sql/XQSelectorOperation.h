#pragma once
// XQSelectorOperation: an operation that sends one declared method, by name, to a target
// with one argument (see platform/Class.h for methods callable by name).
//
// Thread safety: made on one thread, run once on the queue's worker; result() may be read
// once the run is known to have finished (as XQWaitableSelectorOperation's wait tells).
//
//   auto op = platform::makeRef<XQSelectorOperation>(target, "reloadWith", platform::Value(3));
//   queue->addOperation(op);

#include <string>

#include "platform/Value.h"
#include "sql/XQOperation.h"

namespace JVMB_QUILLA {

class XQSelectorOperation : public XQOperation {
  QUILLAN_CLASS
 public:
  // initWithTarget:selector:object:. Keeps a reference to the target and the argument.
  // A nil target makes an operation that does nothing.
  XQSelectorOperation(platform::Ref<platform::Object> target, std::string selector, platform::Value object);

  // Nothing with a nil target. Otherwise sends the selector with the argument (a method
  // of no arguments gets none) and keeps the answer when the method answers an object;
  // other answers are dropped. A selector the target does not declare raises the
  // unrecognised-selector failure.
  void run() override;

  // The kept answer; nil until run, and nil for methods that answer no object.
  const platform::Value& result() const { return _result; }

  // "<class:address: target selector argument>".
  std::string description() const override;

 private:
  platform::Ref<platform::Object> _obj;
  std::string _sel;
  platform::Value _arg;
  platform::Value _result;
};

}  // namespace JVMB_QUILLA
