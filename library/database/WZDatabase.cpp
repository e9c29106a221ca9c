// The library database.
#include "library/database/WZDatabase.h"

namespace QZN {

QUILLAN_DEFINE_CLASS(WZDatabase, JVMB_QUILLA::VxDatabase, nullptr, nullptr)

WZDatabase::WZDatabase(const std::string& libraryPath) : VxDatabase(libraryPath + "/Database") {}

WZDatabase::~WZDatabase() = default;

}  // namespace QZN
