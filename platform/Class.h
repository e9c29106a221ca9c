#pragma once
// Class: one descriptor per class of the object runtime.
//
// It names the class (the built name, e.g. "QZN_WZMultiItemQuery", where a class is found
// from a stored name), knows its superclass, makes instances through an optional factory,
// and declares the getters and methods that may be called by name. Only declared names
// respond, so stored data can never reach an undeclared member. Lookups walk from the
// receiver's own class up to its superclasses on every call: nothing resolved for one
// target is reused for another.
//
// Every class is described once, by the staticClass() that QUILLAN_DEFINE_CLASS writes;
// the descriptor enters the by-name registry the first time it is built. A layer that
// must be found by name calls its own register function at start-up, since a static
// library's self-registering objects are dropped by the linker.
//
//   QUILLAN_DEFINE_CLASS(Thing, platform::Object, [] { return platform::makeRef<Thing>(); },
//     [](platform::Class& c) {
//       c.addGetter<Thing>("count", platform::Class::Kind::Int32,
//                          [](const Thing& t) { return platform::Value(t.count()); });
//     })
//
// Thread safety: descriptors are built under a lock once and then only read.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Export.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace platform {

class QPLAT_API Class {
 public:
  // The declared kind of a getter's or method's answer.
  enum class Kind { Object, Bool, Int32, UInt32, Int64, UInt64, Double, Void };

  using Factory = std::function<Ref<Object>()>;
  using GetterFn = std::function<Value(const Object&)>;
  using MethodFn = std::function<Value(Object&, std::span<const Value>)>;

  struct Getter {
    std::string name;
    Kind kind;
    GetterFn fn;
  };
  struct Method {
    std::string name;  // the selector in code form, e.g. "setNameForKey"
    int arity;         // 0 to 4 Value arguments
    Kind kind;         // Object, Void or Bool
    MethodFn fn;
  };

  Class(std::string name, const Class* superclass, Factory factory);
  Class(const Class&) = delete;
  Class& operator=(const Class&) = delete;

  const std::string& name() const { return name_; }
  const Class* superclass() const { return super_; }
  // YES when this is cls or a subclass of it.
  bool isSubclassOf(const Class* cls) const;

  // A new instance, or null when the class has no factory.
  Ref<Object> create() const { return factory_ ? factory_() : nullptr; }
  bool hasFactory() const { return static_cast<bool>(factory_); }

  // The registered class of that name, or null.
  static const Class* named(std::string_view name);
  // Enters a class in the by-name registry (done by QUILLAN_DEFINE_CLASS).
  static void registerClass(const Class* cls);

  // Declared members, found in this class or its superclasses; null when undeclared.
  const Getter* getter(std::string_view name) const;
  const Method* method(std::string_view name) const;
  bool respondsTo(std::string_view name) const { return getter(name) || method(name); }

  // Declaration, while the descriptor is built.
  Class& addGetter(std::string name, Kind kind, GetterFn fn);
  template <class T, class F>
  Class& addGetter(std::string name, Kind kind, F f) {
    return addGetter(std::move(name), kind,
                     GetterFn([f](const Object& o) -> Value { return f(static_cast<const T&>(o)); }));
  }
  Class& addMethod(std::string name, int arity, Kind kind, MethodFn fn);
  template <class T, class F>
  Class& addMethod(std::string name, int arity, Kind kind, F f) {
    return addMethod(std::move(name), arity, kind,
                     MethodFn([f](Object& o, std::span<const Value> a) -> Value { return f(static_cast<T&>(o), a); }));
  }

 private:
  std::string name_;
  const Class* super_;
  Factory factory_;
  std::unordered_map<std::string, Getter> getters_;
  std::unordered_map<std::string, Method> methods_;
};

// Dynamic calls by name on an object. Each resolves against the object's own class.
// The value of a declared getter, or nil when none is declared.
QPLAT_API Value valueForGetter(const Object& target, std::string_view name);
// Calls a declared method with up to four arguments. *found is NO (and nil answered) when
// no method of that name and arity is declared.
QPLAT_API Value performMethod(Object& target, std::string_view name, std::span<const Value> args,
                              bool* found = nullptr);

}  // namespace platform

// Defines staticClass() and getClass() of `Cls`, whose superclass is `Super`.
// `factory` is a callable answering Ref<Object> (or nullptr for none); `declare` is a
// callable taking Class& that adds getters and methods (or nullptr for none).
#define QUILLAN_DEFINE_CLASS_NAMED(Cls, NameText, Super, factory, declare)                                  \
  const ::platform::Class* Cls::staticClass() {                                                             \
    static const ::platform::Class* c = [] {                                                                \
      auto* k = new ::platform::Class(NameText, Super::staticClass(), ::platform::Class::Factory(factory)); \
      ::platform::detail::runDeclare(*k, declare);                                                          \
      ::platform::Class::registerClass(k);                                                                  \
      return k;                                                                                             \
    }();                                                                                                    \
    return c;                                                                                               \
  }                                                                                                         \
  const ::platform::Class* Cls::getClass() const { return staticClass(); }

#define QUILLAN_DEFINE_CLASS(Cls, Super, factory, declare) \
  QUILLAN_DEFINE_CLASS_NAMED(Cls, #Cls, Super, factory, declare)

namespace platform::detail {
template <class F>
void runDeclare(Class& c, F&& f) {
  if constexpr (!std::is_same_v<std::decay_t<F>, std::nullptr_t>) f(c);
}
}  // namespace platform::detail
