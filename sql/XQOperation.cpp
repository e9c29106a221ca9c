/*
 * Gives the base operation a run() that throws, with a message built from the receiver's class
 * name, the selector and the address.
 */
#include "sql/XQOperation.h"

#include <cstdio>
#include <string>

#include "platform/Class.h"
#include "platform/Exception.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(XQOperation, platform::Object, nullptr, nullptr)

void XQOperation::run() { raiseUnrecognizedSelector(*this, "run"); }

void XQOperation::raiseUnrecognizedSelector(const platform::Object& receiver, std::string_view selector) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&receiver));
  // A receiver of class Flush and the selector "run" give "-[Flush run]: unrecognized selector
  // sent to instance " and the address.
  throw platform::Exception(platform::kInvalidArgumentException,
                            "-[" + receiver.getClass()->name() + " " + std::string(selector) +
                                "]: unrecognized selector sent to instance " + address);
}

}  // namespace JVMB_QUILLA
