#pragma once
// VxMessageOptions: a message described by its return kind and its number of arguments.
//
// The fifteen shared instances (return kinds 0 to 2, 0 to 4 arguments) are made once and
// never released; everything else about an instance is fixed when it is made, so
// instances are shared by all threads.
//
//   Ref<VxMessageOptions> o = VxMessageOptions::messageOptionsForCountReturnType(1, 1);
//   VxSelector sel("refreshName", o);

#include <cstdint>

#include "platform/Class.h"
#include "platform/Object.h"

namespace JVMB_QUILLA {

class VxMessageOptions : public platform::Object {
  QUILLAN_CLASS
 public:
  // Return kinds.
  static constexpr int32_t kReturnsObject = 0;
  static constexpr int32_t kReturnsNothing = 1;
  static constexpr int32_t kReturnsBool = 2;

  // The shared instance for `count` arguments and `returnType`; nil when the count is
  // above 4 or the kind is not 0, 1 or 2.
  static platform::Ref<VxMessageOptions> messageOptionsForCountReturnType(uint64_t count, int32_t returnType);
  // A new, unshared instance; no range check.
  static platform::Ref<VxMessageOptions> newMessageOptionsForCountReturnType(uint64_t count, int32_t returnType);

  VxMessageOptions(int32_t returnType, uint64_t numberOfArguments)
      : m_returnType(returnType), m_numberOfArguments(numberOfArguments) {}

  int32_t returnType() const { return m_returnType; }
  uint64_t numberOfArguments() const { return m_numberOfArguments; }

 private:
  const int32_t m_returnType;
  const uint64_t m_numberOfArguments;
};

}  // namespace JVMB_QUILLA
