#pragma once
// The interface of a plug-in module as the command-line host loads it: the module exports
// one factory, named by the bundle's info file ("factory"), of this type.
//
//   auto create = reinterpret_cast<QuillanPluginFactory>(dlsym(handle, *bundle->factoryName()));
//   platform::Ref<JVMediaManager> plugin = QuillanAdoptPlugin(create(bundle.get(), identifier.c_str()));
//
// The factory answers the new plug-in retained once for the caller (nil when it cannot make
// one); the bundle and the identifier are known to the plug-in before its own set-up runs.
#include "host/JVBundle.h"
#include "host/JVMediaManager.h"

extern "C" {
using QuillanPluginFactory = JVMediaManager* (*)(JVBundle* bundle, const char* identifier);
}

// The factory's answer as a Ref that takes over its one retain.
inline platform::Ref<JVMediaManager> QuillanAdoptPlugin(JVMediaManager* made) {
  platform::Ref<JVMediaManager> plugin(made);
  if (made) made->release();
  return plugin;
}

// The factory's name in the plug-in's info file.
inline constexpr const char* kQuillanPluginFactoryName = "QuillanCreatePlugin";
