#pragma once
// JVMediaObjectArray: the mutable array of a group's media objects. Groups may share one
// array (a group showing exactly what another shows): objects added through either group
// appear in both.
//
// Thread safety: every member may be called from any thread; objects() answers a copy.

#include <mutex>
#include <vector>

#include "host/Export.h"
#include "host/JVMediaObject.h"

class QHOST_API JVMediaObjectArray : public platform::Object {
 public:
  using Objects = std::vector<platform::Ref<JVMediaObject>>;

  JVMediaObjectArray() = default;
  explicit JVMediaObjectArray(Objects objects) : objects_(std::move(objects)) {}

  Objects objects() const;
  size_t count() const;
  void setObjects(Objects objects);
  void addObjects(const Objects& objects);

 private:
  mutable std::mutex mu_;
  Objects objects_;  // guarded by mu_
};
