#pragma once
// JVQuillaMediaManager: the base class of the photo library's source plug-in. It adds
// nothing to JVMediaManager; the loading state it drives is the base class's.

#include "host/Export.h"
#include "host/JVMediaManager.h"

class QHOST_API JVQuillaMediaManager : public JVMediaManager {
  QUILLAN_CLASS
 public:
  using JVMediaManager::JVMediaManager;
};
