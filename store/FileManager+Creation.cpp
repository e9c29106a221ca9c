#include "store/FileManager+Creation.h"

namespace JVMB_QUILLA {

bool ensureDirectoryExists(const std::string&) { return false; }  // TODO(code generator)

}  // namespace JVMB_QUILLA
