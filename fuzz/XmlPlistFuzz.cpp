// XML property lists: the reader and, for what it accepts, both writers.
#include "fuzz/PropertyListChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 6 && fuzz::textOf(data, 6) == "bplist") return -1;  // the binary target covers these
  fuzz::checkPropertyList(fuzz::bytesOf(data, size));
  return 0;
}
