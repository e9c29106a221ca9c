#pragma once
// VxIdSequence: what the "#?" list placeholder binds besides arrays and sets: an ascending
// sequence of unsigned 64-bit ids with its count and a forward walk. The row-id list of
// the object store implements it; a Value of object kind whose object implements it binds
// as that list.

#include <cstdint>
#include <functional>

#include "platform/Object.h"

namespace JVMB_QUILLA {

class VxIdSequence {
 public:
  virtual ~VxIdSequence() = default;
  // Number of ids in the sequence.
  virtual uint64_t idSequenceCount() const = 0;
  // Calls `visit` with each id in ascending order until it answers false.
  virtual void forEachIdInSequence(const std::function<bool(uint64_t id)>& visit) const = 0;
};

}  // namespace JVMB_QUILLA
