// Binary property lists: the reader and, for what it accepts, both writers.
#include "fuzz/PropertyListChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || fuzz::textOf(data, 8) != "bplist00") return -1;  // the XML target covers the rest
  fuzz::checkPropertyList(fuzz::bytesOf(data, size));
  return 0;
}
