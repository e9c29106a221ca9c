#include "sql/VxLockedArray.h"

namespace JVMB_QUILLA {

// The element types the system uses most are built once here.
template class VxLockedArray<platform::Value>;
template class VxLockedArray<platform::Ref<platform::Object>>;
template class VxLockedArray<std::string>;
template class VxLockedArray<int64_t>;

}  // namespace JVMB_QUILLA
