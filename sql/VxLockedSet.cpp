#include "sql/VxLockedSet.h"

namespace JVMB_QUILLA {

// The element types the system uses most are built once here.
template class VxLockedSet<platform::Value>;
template class VxLockedSet<platform::Ref<platform::Object>>;
template class VxLockedSet<std::string>;
template class VxLockedSet<int64_t>;

}  // namespace JVMB_QUILLA
