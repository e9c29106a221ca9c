// Keyed archives with the store's decoders: whatever decodes archives again into an archive
// that decodes.
#include "fuzz/FuzzSupport.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "store/StoreClasses.h"

// libFuzzer calls this once before the first input, so the store's classes are registered before
// any archive is decoded.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  JVMB_QUILLA::registerStoreClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::KeyedUnarchiver;
  KeyedUnarchiver::Result r = KeyedUnarchiver::unarchiveTopLevelObject(fuzz::bytesOf(data, size));
  fuzz::require(r.status == KeyedUnarchiver::Status::Decoded || !r.error.empty(), "a refusal without a reason");
  if (r.status != KeyedUnarchiver::Status::Decoded) return 0;
  std::string error;
  // A decoded root may still be refused by the archiver, but only with a message in error; the
  // input then ends here without a second decode.
  std::optional<platform::Bytes> again = platform::KeyedArchiver::archivedDataWithRootObject(r.root, &error);
  if (!again) {
    fuzz::require(!error.empty(), "an archive refused without a reason");
    return 0;
  }
  KeyedUnarchiver::Result back = KeyedUnarchiver::unarchiveTopLevelObject(*again);
  // This asks only that the new archive decodes; back.root is not compared with r.root.
  fuzz::require(back.status == KeyedUnarchiver::Status::Decoded, "a written archive that does not decode");
  return 0;
}
