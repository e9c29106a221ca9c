// A smart album's stored query data (a keyed archive of the query dictionary): whatever reads
// as a filter writes a dictionary that reads back as the same filter; copies and
// descriptions of it never fail.
#include "fuzz/FuzzSupport.h"
#include "platform/KeyedUnarchiver.h"
#include "query/QueryClasses.h"
#include "query/WZMultiItemQuery.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QZN::registerQueryClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::KeyedUnarchiver;
  using QZN::WZMultiItemQuery;
  KeyedUnarchiver::Result r = KeyedUnarchiver::unarchiveTopLevelObject(fuzz::bytesOf(data, size));
  if (r.status != KeyedUnarchiver::Status::Decoded || !r.root.isDictionary()) return 0;
  platform::Ref<WZMultiItemQuery> filter = WZMultiItemQuery::createWithInfoDictionary(r.root);
  if (!filter) return 0;
  platform::Value written = filter->infoDictionary();
  (void)filter->copy()->infoDictionary();
  (void)filter->descriptionForEnabledOnly(false);
  if (written.isNil()) return 0;
  platform::Ref<WZMultiItemQuery> back = WZMultiItemQuery::createWithInfoDictionary(written);
  fuzz::require(back != nullptr, "a written filter that does not read");
  // A value that is not equal to itself (a NaN) cannot compare.
  fuzz::require(!(written == written) || back->infoDictionary() == written, "a written filter that reads differently");
  return 0;
}
