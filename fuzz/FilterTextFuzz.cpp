// Filter texts: the tokenizer and parser of the in-memory filter language, and the SQL
// and descriptions of what they accept.
#include "fuzz/FuzzSupport.h"
#include "sql/VxKDatabaseManager.h"
#include "store/VxEntity.h"
#include "store/VxFieldDef.h"
#include "store/VxModelFilter.h"

namespace {

// A table with a field of every kind the parser tells apart.
class FilterEntity : public JVMB_QUILLA::VxEntity {
 public:
  FilterEntity() : VxEntity("T", nullptr, nullptr) {
    using namespace JVMB_QUILLA;
    addFieldWithType(VxModelId, kIntegerPrimaryKey);
    addFieldWithType("uuid", kVarchar);
    addFieldWithType("name", kVarchar);
    addFieldWithType("isInTrash", kBool);
    addFieldWithType("albumSubclass", kInteger);
    addFieldWithType("parentId", kIntegerAsNumber);
    addFieldWithType("amount", kDecimal);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::Ref<FilterEntity> entity = platform::makeRef<FilterEntity>();
  std::string where(fuzz::textOf(data, size));
  platform::Ref<JVMB_QUILLA::VxModelFilter> filter =
      JVMB_QUILLA::VxModelFilter::createFilterForEntityWhere(entity.get(), where);
  if (!filter) return 0;
  fuzz::require(!filter->sql().empty(), "an accepted text without SQL");
  (void)filter->description();
  return 0;
}
