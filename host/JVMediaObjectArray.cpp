/*
 * Guards a list of media objects with one mutex; callers iterate over a copy.
 */
#include "host/JVMediaObjectArray.h"

JVMediaObjectArray::Objects JVMediaObjectArray::objects() const {
  std::lock_guard lock(mu_);
  return objects_;
}

size_t JVMediaObjectArray::count() const {
  std::lock_guard lock(mu_);
  return objects_.size();
}

void JVMediaObjectArray::setObjects(Objects objects) {
  std::lock_guard lock(mu_);
  // The old objects end up in the parameter, which outlives the lock.
  objects_.swap(objects);
}

void JVMediaObjectArray::addObjects(const Objects& objects) {
  std::lock_guard lock(mu_);
  objects_.insert(objects_.end(), objects.begin(), objects.end());
}
