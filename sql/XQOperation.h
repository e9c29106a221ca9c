#pragma once
// XQOperation: a unit of work for an XQOperationQueue. Subclasses override run(), which
// the queue's worker calls once; the queue holds a reference to the operation from the
// add until the end of the worker pass in which it ran (or until it is dropped unrun).
//
//   class Flush : public XQOperation { void run() override { ... } };
//   queue->addOperation(platform::makeRef<Flush>());
//
// An operation handles its own failures; the worker catches whatever escapes run() and
// goes on with the next operation.

#include <string_view>

#include "platform/Object.h"

namespace JVMB_QUILLA {

class XQOperation : public platform::Object {
  QUILLAN_CLASS
 public:
  // The unit of work. The base raises the platform's unrecognised-selector failure naming
  // "run": a subclass that does not override it is a programming error.
  virtual void run();

 protected:
  // Raises kInvalidArgumentException "-[<class> <selector>]: unrecognized selector sent to
  // instance <address>", as the platform does for a message nothing answers.
  [[noreturn]] static void raiseUnrecognizedSelector(const platform::Object& receiver, std::string_view selector);
};

}  // namespace JVMB_QUILLA
