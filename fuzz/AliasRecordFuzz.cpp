// Alias records, as a library keeps them for files outside it: whatever reads writes back
// bytes that read as the same record.
#include "fuzz/FuzzSupport.h"
#include "platform/AliasRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::AliasRecord;
  std::optional<AliasRecord> record = AliasRecord::fromBytes(fuzz::bytesOf(data, size));
  if (!record) return 0;
  (void)record->absolutePath();
  std::optional<platform::Bytes> written = record->toBytes();
  fuzz::require(written.has_value(), "a record read that cannot be written");
  std::optional<AliasRecord> back = AliasRecord::fromBytes(std::span<const uint8_t>(*written));
  fuzz::require(back == record, "a written record that does not read back the same");
  fuzz::require(back->toBytes() == written, "a written record that does not write again the same");
  return 0;
}
