// The database registry (the members the library database calls).
#include "library/database/WZDatabaseComponent.h"

#include "library/database/WZDatabase.h"

namespace QZN {

QUILLAN_DEFINE_CLASS(WZDatabaseComponent, platform::Object, nullptr, nullptr)

WZDatabaseComponent::WZDatabaseComponent() = default;

WZDatabaseComponent::~WZDatabaseComponent() = default;

// TODO(database registry): the shared instance, made once.
platform::Ref<WZDatabaseComponent> WZDatabaseComponent::sharedInstance() { return nullptr; }

// TODO(database registry): answer whether the shared instance was made.
bool WZDatabaseComponent::doesSharedInstanceExist() { return false; }

// TODO(database registry): the shared instance's saveDatabase.
void WZDatabaseComponent::classSaveDatabase() {}

// TODO(database registry): clear the current database and drop it from the open set.
void WZDatabaseComponent::removeFromOpenDatabases(WZDatabase* database) { (void)database; }

}  // namespace QZN
