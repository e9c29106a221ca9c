// The plug-in module: the photo-library plug-in and the layers below it, with platform and
// host shared with the host that loads it. Only the factory and the constants are exported.
#include "bundle/PluginModule.h"

#include <string>
#include <type_traits>

#include "plugin/JVQuillanPlugin.h"

#define QUILLAN_MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {

// The identifier of the plug-in's load lock (every plug-in using it loads one at a time).
QUILLAN_MODULE_EXPORT extern const char* const QuillanPluginLoadingLockIdentifier;
const char* const QuillanPluginLoadingLockIdentifier = JVQuillanTessarelLoadingLockIdentifier;
// What the plug-in's uniqueID answers.
QUILLAN_MODULE_EXPORT extern const char* const QuillanPluginUniqueID;
const char* const QuillanPluginUniqueID = JVQuillanPlugin::kUniqueID;

// A new plug-in for the bundle (may be nil) and identifier (nil: ""), retained once for the
// caller. Nil when making it failed.
QUILLAN_MODULE_EXPORT JVMediaManager* QuillanCreatePlugin(JVBundle* bundle, const char* identifier) {
  try {
    platform::Ref<JVQuillanPlugin> plugin =
        platform::makeRef<JVQuillanPlugin>(platform::Ref<JVBundle>(bundle), std::string(identifier ? identifier : ""));
    return plugin.leak();
  } catch (...) {
    return nullptr;
  }
}
}

static_assert(std::is_same_v<decltype(&QuillanCreatePlugin), QuillanPluginFactory>);
