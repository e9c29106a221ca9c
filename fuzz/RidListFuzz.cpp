// The stored form of row-id lists: whatever reads writes the same ids back.
#include "fuzz/FuzzSupport.h"
#include "store/VxRidList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using JVMB_QUILLA::VxRidList;
  platform::Ref<VxRidList> list = VxRidList::createWithData(fuzz::bytesOf(data, size));
  if (!list) return 0;
  platform::Bytes written = list->encodeAsData();
  platform::Ref<VxRidList> back = VxRidList::createWithData(std::span<const uint8_t>(written));
  fuzz::require(back && back->isEqual(list.get()), "a written list that does not read back the same");
  fuzz::require(back->encodeAsData() == written, "a written list that does not write again the same");
  return 0;
}
