#pragma once
// VxCombinedMask: a mutable box in which the change masks of one uuid are OR-ed.
//
// Threading: no lock; used by one query at a time.
//
//   auto m = platform::makeRef<VxCombinedMask>(1);
//   m->setMask(m->mask() | 4);

#include <cstdint>

#include "platform/Object.h"

namespace JVMB_QUILLA {

class VxCombinedMask : public platform::Object {
  QUILLAN_CLASS
 public:
  explicit VxCombinedMask(uint64_t mask) : _mask(mask) {}  // initWithMask:
  ~VxCombinedMask() override;
  uint64_t mask() const { return _mask; }
  void setMask(uint64_t mask) { _mask = mask; }

 private:
  uint64_t _mask;
};

}  // namespace JVMB_QUILLA
