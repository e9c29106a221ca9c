// The "stringIds" of a character-index row (the stored list form, an older keyed archive of
// a list, or damage): a list always comes back; what is written back reads clean as the same
// ids; bytes of neither form read as an empty list that nothing overwrites.
#include "fuzz/FuzzSupport.h"
#include "library/entities/WZCharIndexEntity.h"
#include "store/StoreClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using QZN::WZCharIndexEntity;
  JVMB_QUILLA::registerStoreClasses();
  WZCharIndexEntity::StoredStringIds read =
      WZCharIndexEntity::stringIdsFromStoredBytes(platform::Bytes(data, data + size));
  fuzz::require(read.list != nullptr, "no list for a row");
  if (!read.decoded) {
    fuzz::require(read.list->isEmpty() && !read.dirty, "undecodable bytes read as ids or to be overwritten");
    return 0;
  }
  platform::Bytes written = read.list->encodeAsData();
  WZCharIndexEntity::StoredStringIds back = WZCharIndexEntity::stringIdsFromStoredBytes(written);
  fuzz::require(back.decoded && !back.dirty, "a written list that does not read as the stored form");
  fuzz::require(back.list->isEqual(read.list.get()), "a written list that does not read back the same ids");
  return 0;
}
