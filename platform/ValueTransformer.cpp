// The registry of value transformers.
#include "platform/ValueTransformer.h"

#include <map>
#include <utility>

#include "platform/Locks.h"

namespace platform {

namespace {

struct Registry {
  Mutex lock;
  // The transparent std::less<> lets find take a string_view directly, with no temporary string.
  std::map<std::string, Ref<ValueTransformer>, std::less<>> byName GUARDED_BY(lock);
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: lookups may run during exit
  return *r;
}

}  // namespace

Ref<ValueTransformer> ValueTransformer::valueTransformerForName(std::string_view name) {
  Registry& r = registry();
  MutexLock g(r.lock);
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second;
}

void ValueTransformer::setValueTransformerForName(Ref<ValueTransformer> transformer, std::string name) {
  Registry& r = registry();
  // Declared outside the locked block, so the replaced or removed transformer is released after
  // the mutex is free; a destructor that uses the registry then does not find it held.
  Ref<ValueTransformer> old;
  {
    MutexLock g(r.lock);
    auto it = r.byName.find(name);
    // Leaves an empty Ref in the map, which is overwritten or erased below under the same lock.
    if (it != r.byName.end()) old = std::move(it->second);
    if (transformer)
      r.byName[std::move(name)] = std::move(transformer);
    else if (it != r.byName.end())
      r.byName.erase(it);
  }
}

}  // namespace platform
