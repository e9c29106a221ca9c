// The group tree of a load.
#include "host/JVMediaBrowserConstants.h"
#include "plugin/JVQuillanPlugin.h"

platform::Ref<JVMediaGroup> JVQuillanPlugin::rootGroup() {
  // TODO(group tree): the album XML's key lists, the media objects, the folder walk, the
  // Faces and Places groups and the top-level order; answers an empty root until then.
  unloadMasterImageList();
  return platform::makeRef<JVMediaGroup>(JVQuillaRootGroupTypeIdentifier);
}
