// The group tree of a load.
#include "host/JVMediaBrowserConstants.h"
#include "plugin/JVQuillanPlugin.h"

platform::Ref<JVMediaGroup> JVQuillanPlugin::rootGroup() {
  // TODO(group tree): the album XML's key lists, the folder walk, the Faces and Places
  // groups and the top-level order; answers a root without groups until then.
  unloadMasterImageList();
  masterImageList();
  return platform::makeRef<JVMediaGroup>(JVQuillaRootGroupTypeIdentifier);
}
