/*
 * Keeps the process-wide table of classes by name and finds the members that may be called by
 * name. addGetter and addMethod fill a descriptor's own maps without a lock, so they must finish
 * before other threads use it; the name table has a reader-writer lock. valueForGetter and
 * performMethod start at the target's own class and run the first declaration met on the way up.
 */
#include "platform/Class.h"

#include <mutex>
#include <shared_mutex>

#include "platform/Exception.h"

namespace platform {

namespace {
struct Registry {
  std::shared_mutex mu;
  std::unordered_map<std::string, const Class*> byName;
};
Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: classes live for the process
  return *r;
}
}  // namespace

Class::Class(std::string name, const Class* superclass, Factory factory)
    : name_(std::move(name)), super_(superclass), factory_(std::move(factory)) {}

bool Class::isSubclassOf(const Class* cls) const {
  for (const Class* c = this; c; c = c->super_)
    if (c == cls) return true;
  return false;
}

const Class* Class::named(std::string_view name) {
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  auto it = r.byName.find(std::string(name));
  return it == r.byName.end() ? nullptr : it->second;
}

void Class::registerClass(const Class* cls) {
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  // Only the pointer is kept, so the descriptor must outlive the table. A second class of the same
  // name replaces the first.
  r.byName[cls->name()] = cls;
}

const Class::Getter* Class::getter(std::string_view name) const {
  std::string key(name);
  // The nearest declaration wins, so a subclass overrides its superclass.
  for (const Class* c = this; c; c = c->super_) {
    auto it = c->getters_.find(key);
    if (it != c->getters_.end()) return &it->second;
  }
  return nullptr;
}

const Class::Method* Class::method(std::string_view name) const {
  std::string key(name);
  for (const Class* c = this; c; c = c->super_) {
    auto it = c->methods_.find(key);
    if (it != c->methods_.end()) return &it->second;
  }
  return nullptr;
}

Class& Class::addGetter(std::string name, Kind kind, GetterFn fn) {
  // A separate key is needed because the assignment moves name away before the subscript is
  // evaluated.
  std::string key = name;
  getters_[key] = Getter{std::move(name), kind, std::move(fn)};
  return *this;
}

Class& Class::addMethod(std::string name, int arity, Kind kind, MethodFn fn) {
  if (arity < 0 || arity > 4) throw Exception("NSInvalidArgumentException", "methods take 0 to 4 arguments");
  std::string key = name;
  methods_[key] = Method{std::move(name), arity, kind, std::move(fn)};
  return *this;
}

Value valueForGetter(const Object& target, std::string_view name) {
  const Class::Getter* g = target.getClass()->getter(name);
  return g ? g->fn(target) : Value();
}

Value performMethod(Object& target, std::string_view name, std::span<const Value> args, bool* found) {
  const Class::Method* m = target.getClass()->method(name);
  // The arity must match exactly; a nearer method with another arity hides a superclass's match.
  if (!m || m->arity != static_cast<int>(args.size())) {
    if (found) *found = false;
    return Value();
  }
  if (found) *found = true;
  return m->fn(target, args);
}

}  // namespace platform
