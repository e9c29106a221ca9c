/*
 * Provides the root class descriptor and the default type check and description, which go through
 * the virtual getClass() and so follow an object's dynamic type.
 */
#include "platform/Object.h"

#include <cstdio>

#include "platform/Class.h"

namespace platform {

Object::~Object() = default;

const Class* Object::staticClass() {
  // The static initializer runs once, even with concurrent first calls.
  static const Class* c = [] {
    auto* k = new Class("Object", nullptr, nullptr);
    Class::registerClass(k);
    return k;
  }();
  return c;
}

const Class* Object::getClass() const { return staticClass(); }

bool Object::isKindOfClass(const Class* cls) const { return getClass()->isSubclassOf(cls); }

std::string Object::description() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, ": %p>", static_cast<const void*>(this));
  return "<" + getClass()->name() + buf;
}

}  // namespace platform
