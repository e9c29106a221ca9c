// The library database.
#include "library/database/WZDatabase.h"

namespace QZN {

QUILLAN_DEFINE_CLASS(WZDatabase, JVMB_QUILLA::VxDatabase, nullptr, nullptr)

WZDatabase::WZDatabase(const std::string& libraryPath) : VxDatabase(libraryPath + "/Database") {}

WZDatabase::~WZDatabase() = default;

int64_t WZDatabase::libraryVersionNumberForPath(const std::string&) { return 0; }

}  // namespace QZN
