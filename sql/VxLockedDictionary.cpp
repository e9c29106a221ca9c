#include "sql/VxLockedDictionary.h"

namespace JVMB_QUILLA {

// The key and value types the system uses most are built once here.
template class VxLockedDictionary<platform::Value, platform::Value>;
template class VxLockedDictionary<std::string, platform::Value>;
template class VxLockedDictionary<std::string, std::string>;
template class VxLockedDictionary<std::string, platform::Ref<platform::Object>>;
template class VxLockedDictionary<int64_t, platform::Ref<platform::Object>>;

}  // namespace JVMB_QUILLA
