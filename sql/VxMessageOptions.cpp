/*
 * Answers message descriptors from a table of shared instances built on the first valid lookup, or
 * makes separate ones on request.
 */
#include "sql/VxMessageOptions.h"

#include <array>

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxMessageOptions, platform::Object, nullptr, nullptr)

namespace {
constexpr int32_t kReturnKinds = 3;
// Zero arguments count too, so each row has 4 + 1 = 5 slots.
constexpr uint64_t kMaxArguments = 4;
using Tables = std::array<std::array<platform::Ref<VxMessageOptions>, kMaxArguments + 1>, kReturnKinds>;

// The static's initialization runs once even when threads race here; later calls only read, so no
// lock is needed.
const Tables& sharedTables() {
  // Made once and never destroyed: the shared instances live for the process.
  static const Tables* tables = [] {
    auto* t = new Tables;
    for (int32_t kind = 0; kind < kReturnKinds; ++kind)
      for (uint64_t n = 0; n <= kMaxArguments; ++n) (*t)[kind][n] = platform::makeRef<VxMessageOptions>(kind, n);
    return t;
  }();
  return *tables;
}
}  // namespace

platform::Ref<VxMessageOptions> VxMessageOptions::messageOptionsForCountReturnType(uint64_t count, int32_t returnType) {
  // Guards both table indexes; the kind is signed, so -1 needs its own test.
  if (count > kMaxArguments || returnType < 0 || returnType >= kReturnKinds) return nullptr;
  return sharedTables()[returnType][count];
}

platform::Ref<VxMessageOptions> VxMessageOptions::newMessageOptionsForCountReturnType(uint64_t count,
                                                                                      int32_t returnType) {
  // The constructor takes the kind first, the reverse of this function's order.
  return platform::makeRef<VxMessageOptions>(returnType, count);
}

}  // namespace JVMB_QUILLA
