#pragma once
// VxTriValueFlags: up to 32 flags that are each unknown, true or false. Mask arguments are
// 64 bits wide; only the low 32 take effect.
//
// Threading: no lock; its owner guards it.
//
//   VxTriValueFlags f;
//   f.setValueForFlag(false, 4);   // known, NO

#include <cstdint>

#include "platform/Object.h"

namespace JVMB_QUILLA {

class VxTriValueFlags : public platform::Object {
  QUILLAN_CLASS
 public:
  VxTriValueFlags() = default;
  ~VxTriValueFlags() override;

  // YES when any bit of the mask is known.
  bool knowValueForFlag(uint64_t mask) const;
  // YES when any bit of the mask has value 1.
  bool valueForFlag(uint64_t mask) const;
  // The mask's value bits set (YES) or cleared (NO); either way they become known.
  void setValueForFlag(bool value, uint64_t mask);
  // The mask's bits become unknown; their value bits stay.
  void setToUnknownForFlag(uint64_t mask);
  // A new object with both words copied.
  platform::Ref<VxTriValueFlags> copy() const;

 private:
  uint32_t _flagIsSet = 0;
  uint32_t _flags = 0;
};

}  // namespace JVMB_QUILLA
