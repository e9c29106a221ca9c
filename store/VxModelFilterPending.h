#pragma once
// Until the entity, field definition, model, row-id list and value selector classes land,
// the filter sources see minimal stand-ins for them here, so that they build on their own.
// Each stand-in disappears by itself when the class's own header exists.

#include <string>

#include "platform/Class.h"
#include "platform/Object.h"
#include "platform/Value.h"

#if __has_include("store/VxFieldDef.h")
#include "store/VxFieldDef.h"
#else
namespace JVMB_QUILLA {  // TODO(entity definition)
class VxRidIndex : public platform::Object {};
inline constexpr int32_t kDecimal = 10;
inline constexpr int32_t kDerivedField = 4;
class VxFieldDef : public platform::Object {
 public:
  const std::string& fieldName() const { return name_; }
  int32_t fieldType() const { return 0; }
  int32_t fieldOptions() const { return 0; }
  const platform::Ref<VxRidIndex>& ridIndex() const { return index_; }
 private:
  std::string name_;
  platform::Ref<VxRidIndex> index_;
};
}  // namespace JVMB_QUILLA
#endif
#if __has_include("store/VxEntity.h")
#include "store/VxEntity.h"
#else
namespace JVMB_QUILLA {  // TODO(entity definition)
class VxEntity : public platform::Object {
 public:
  platform::Ref<VxFieldDef> fieldDefForField(const std::string&) const { return nullptr; }
};
}  // namespace JVMB_QUILLA
#endif
#if __has_include("store/VxModel.h")
#include "store/VxModel.h"
#else
namespace JVMB_QUILLA { class VxModel : public platform::Object {}; }  // TODO(model base)
#endif
#if __has_include("store/VxRidList.h")
#include "store/VxRidList.h"
#else
namespace JVMB_QUILLA {  // TODO(row-id lists)
class VxRidList : public platform::Object {
 public:
  bool isSet(uint64_t) const { return false; }
  std::string asCommaSeparatedString() const { return {}; }
};
}  // namespace JVMB_QUILLA
#endif
#if __has_include("sql/VxValueSelector.h")
#include "sql/VxValueSelector.h"
#else
namespace JVMB_QUILLA {  // TODO(selector helpers)
class VxValueSelector : public platform::Object {
 public:
  explicit VxValueSelector(std::string name) : name_(std::move(name)) {}
  platform::Value valueFromTarget(const platform::Object* target) const {
    return target ? platform::valueForGetter(*target, name_) : platform::Value();
  }
 private:
  std::string name_;
};
}  // namespace JVMB_QUILLA
#endif
