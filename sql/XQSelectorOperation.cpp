/*
 * Runs a method found by name on the target's class, with an argument list sized to that method's
 * arity, and keeps the answer only when the method is declared to return an object.
 */
#include "sql/XQSelectorOperation.h"

#include <cstdio>
#include <vector>

#include "platform/Class.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(XQSelectorOperation, XQOperation, nullptr, nullptr)

XQSelectorOperation::XQSelectorOperation(platform::Ref<platform::Object> target, std::string selector,
                                         platform::Value object)
    : _obj(std::move(target)), _sel(std::move(selector)), _arg(std::move(object)) {}

void XQSelectorOperation::run() {
  if (!_obj) return;
  const platform::Class::Method* method = _obj->getClass()->method(_sel);
  // Has to leave by throwing, since method is dereferenced right below.
  if (!method) raiseUnrecognizedSelector(*_obj, _sel);
  // The argument goes in the first place; further places of a longer method get nil.
  std::vector<platform::Value> args(static_cast<size_t>(method->arity));
  // With arity 0 the list is empty and the argument is left out; with arity 3 the call gets the
  // argument followed by two nils.
  if (!args.empty()) args[0] = _arg;
  platform::Value answer = platform::performMethod(*_obj, _sel, args);
  if (method->kind == platform::Class::Kind::Object) _result = std::move(answer);
}

std::string XQSelectorOperation::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<" + getClass()->name() + ":" + address + ": " + (_obj ? _obj->description() : std::string("(null)")) + " " +
         _sel + " " + _arg.description() + ">";
}

}  // namespace JVMB_QUILLA
