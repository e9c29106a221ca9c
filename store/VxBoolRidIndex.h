#pragma once
// VxBoolRidIndex: the row-id index of a boolean field, with the two keys "1" and "0".
//
// Threading: as VxRidIndex.
//
//   auto flagged = boolIndex->indexForBoolValue(true);

#include <cstdint>

#include "store/VxRidIndex.h"

namespace JVMB_QUILLA {

class VxBoolRidIndex : public VxRidIndex {
  QUILLAN_CLASS
 public:
  using VxRidIndex::VxRidIndex;
  ~VxBoolRidIndex() override;

  static std::string convertBoolValueToIndexKey(bool value);  // "1" or "0"
  // A copy of the list under "1" or "0" (as indexForValue); never made here.
  Ref<VxRidList> indexForBoolValue(bool value) const;
  // Stores a copy of the list (an empty list for nil), marked dirty.
  void setIndexForBoolValue(VxRidList* list, bool value);
  // Under the lock: sets the id in one list and clears it from the other; a missing list is
  // not made and is skipped.
  void setReturnIdForValue(uint64_t modelId, bool value);
  // The number of ids in the "1" list (0 when missing).
  uint64_t count() const;
};

}  // namespace JVMB_QUILLA
