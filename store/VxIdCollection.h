#pragma once
// The id collections that entity operations take in a Value: an array or a set of id
// numbers, or a VxRidList held as an object. These helpers walk any of them the same way.
//
//   vxForEachIdNumber(ids, [&](const Value& id) { use(id); return true; });

#include <cstddef>
#include <functional>

#include "platform/Value.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

// The row-id list held by `ids`, or null when it holds none.
inline platform::Ref<VxRidList> vxRidListOf(const platform::Value& ids) {
  return ids.isObject() ? ids.objectAs<VxRidList>() : nullptr;
}

// The number of ids in `ids`; 0 for nil and for anything that is no id collection.
inline uint64_t vxIdCount(const platform::Value& ids) {
  if (auto list = vxRidListOf(ids)) return list->count();
  return ids.isArray() || ids.isSet() ? ids.count() : 0;
}

// Calls `visit` with every id of `ids` in enumeration order (a list's ids ascending, as
// unsigned numbers) until it answers false. Nil members of an array are skipped.
inline void vxForEachIdNumber(const platform::Value& ids, const std::function<bool(const platform::Value& id)>& visit) {
  if (auto list = vxRidListOf(ids)) {
    list->forEachId([&](uint64_t id) { return visit(platform::Value(id)); });
  } else if (const auto* array = ids.arrayIf()) {
    for (const auto& id : *array)
      if (!id.isNilOrNull() && !visit(id)) return;
  } else if (const auto* set = ids.setIf()) {
    for (const auto& id : *set)
      if (!id.isNilOrNull() && !visit(id)) return;
  }
}

}  // namespace JVMB_QUILLA
