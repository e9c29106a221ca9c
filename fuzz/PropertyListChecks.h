#pragma once
// The checks of the two property-list targets: whatever the reader accepts, each writer
// either refuses with a reason or writes bytes that read back and write again the same.

#include "fuzz/FuzzSupport.h"
#include "platform/PropertyList.h"

namespace fuzz {

inline void checkPropertyList(std::span<const uint8_t> bytes) {
  using platform::PropertyList;
  std::string error;
  platform::Value v = PropertyList::read(bytes, nullptr, &error);
  require(!v.isNil() || !error.empty(), "a refusal without a reason");
  if (v.isNil()) return;
  require(v.depth() <= PropertyList::kMaxDepth, "a value nested deeper than the limit");
  require(v.treeSize() <= PropertyList::expansionLimit(bytes.size()), "a value expanding beyond the limit");
  for (PropertyList::Format f : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
    std::string why;
    std::optional<platform::Bytes> written = PropertyList::write(v, f, &why);
    if (!written) {
      require(!why.empty(), "a write refused without a reason");
      continue;
    }
    platform::Value back = PropertyList::read(*written, nullptr, &why);
    require(!back.isNil(), "a written property list that does not read back");
    require(PropertyList::write(back, f) == written, "a written property list that does not write again the same");
  }
}

}  // namespace fuzz
